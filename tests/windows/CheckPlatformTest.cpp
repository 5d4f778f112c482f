// device-check's Windows side (check/windows/), under Wine: this program starts itself as the
// child, which finds its channel through "--channel HANDLE" and then a word "child" and what the
// child is to do. The other width's test DLL, given as the one argument, shows that either
// width's export table is read. With "interrupt DEVICE-CHECK LIBRARY CLOSING" it presses Ctrl+C
// in device-check.exe's run instead.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check/Platform.h"
#include "device/SharedLibrary.h"
#include "device/WindowsText.h"
#include "tests/windows/Checks.h"

namespace {

using namespace std::chrono_literals;

// Only a hang waits this long; every other answer comes at once.
constexpr auto kAnswerLimit = 20s;

check::Deadline In(std::chrono::milliseconds limit) {
  return check::Deadline::clock::now() + limit;
}
check::Deadline Soon() { return In(kAnswerLimit); }

// As device-check's own wmain: an exception ends the process with its code, at once.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* /*exception*/) {
  return EXCEPTION_EXECUTE_HANDLER;
}

bool HandleIsOpen(uintptr_t number) {
  DWORD flags = 0;
  return number != 0 && GetHandleInformation(reinterpret_cast<HANDLE>(number), &flags);
}

// ---- The child's side ----

void Say(const std::string& line) { check::SendToParent(line + "\n"); }

// Stops the compiler from seeing the fault coming and leaving it out.
volatile int* volatile nowhere = nullptr;
volatile int deepest = 1 << 30;

// Each frame hands its own to the next, so none can be folded into a loop. Small frames touch
// the stack's guard page near its top: Wine raises the overflow on what is left below, and with
// less than it needs ends the thread with status 0 instead.
int Recurse(volatile char* caller, int depth) {
  volatile char frame[64];
  frame[0] = caller[0];
  return (depth == deepest ? 0 : Recurse(frame, depth + 1)) + frame[0];
}

// 32 MiB without a line break on standard output, then a line on each stream.
void Flood() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const std::string chunk(1 << 16, '#');
  for (int i = 0; i < 512; ++i) {
    DWORD written = 0;
    WriteFile(output, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
  }
  std::printf("\nlast on stdout\n");
  std::fflush(stdout);
  std::fprintf(stderr, "last on stderr\n");
}

// A process of the library's that outlives the child, on the child's standard handles: it says
// on its standard output whether it got the child's channel, then waits to be ended.
DWORD StartHelper(const std::string& channel) {
  const std::filesystem::path self = device::ProgramFolder() / "check_platform_test.exe";
  std::wstring line = L"\"" + self.wstring() + L"\" helper " + device::Utf16(channel);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return 0;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return started.dwProcessId;
}

int RunChild(const std::string& channel, const std::vector<std::string>& arguments) {
  check::OpenParentChannel(channel);
  const std::string& what = arguments.at(0);
  if (what == "echo") {
    for (size_t i = 1; i < arguments.size(); ++i) {
      Say("[" + arguments[i] + "]");
    }
    return 0;
  }
  if (what == "helper") {
    // A handle of the parent's that was inheritable, but not handed to the child.
    const auto probe = static_cast<uintptr_t>(std::stoull(arguments.at(1)));
    Say(std::string("probe ") + (HandleIsOpen(probe) ? "inherited" : "not inherited"));
    Say("helper " + std::to_string(StartHelper(channel)));
    return 0;
  }
  Say("ready");
  if (what == "flood") {
    Flood();
    Say("after the flood");
    return 0;
  }
  if (what == "exit") {
    return std::atoi(arguments.at(1).c_str());
  }
  if (what == "hang") {
    Sleep(INFINITE);
  }
  if (what == "access-violation") {
    *nowhere = 1;
  }
  if (what == "stack-overflow") {
    volatile char first = 1;
    return Recurse(&first, 0);
  }
  if (what == "illegal-instruction") {
    __builtin_trap();
  }
  return 99;
}

int RunHelper(const std::string& channel) {
  std::printf("channel %s\n", HandleIsOpen(static_cast<uintptr_t>(std::stoull(channel)))
                                  ? "inherited"
                                  : "not inherited");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

// ---- The checks ----

std::unique_ptr<check::ChildProcess> Start(Checks& checks, const std::vector<std::string>& args) {
  std::vector<std::string> arguments = {"child"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  try {
    // Far more than a test child holds.
    constexpr uint64_t kMemoryBound = uint64_t{1} << 30;
    return check::ChildProcess::StartSelf(arguments, kMemoryBound);
  } catch (const std::exception& error) {
    checks.Expect(false, std::string("starts the child: ") + error.what());
    return nullptr;
  }
}

std::string Line(const check::ChildEvent& event) {
  switch (event.kind) {
    case check::ChildEvent::Kind::kMessage:
      return event.line;
    case check::ChildEvent::Kind::kEnded:
      return "(ended)";
    case check::ChildEvent::Kind::kDeadline:
      return "(deadline)";
    case check::ChildEvent::Kind::kInterrupted:
      return "(interrupted)";
    case check::ChildEvent::Kind::kMemory:
      return "(memory " + event.line + ")";
    case check::ChildEvent::Kind::kChannelLost:
      return "(channel lost: " + event.line + ")";
    case check::ChildEvent::Kind::kSecondProcess:
      return "(second process: " + event.line + ")";
  }
  return "?";
}

std::string Described(const std::optional<check::ChildEnd>& end) {
  return end ? end->description : "(still running)";
}

// What a command line must carry unchanged: spaces, quotes, backslashes before and away from
// quotes, an empty argument and text outside the ANSI code page.
void CheckArgumentsArriveUnchanged(Checks& checks) {
  const std::vector<std::string> sent = {
      "plain",     "two words",          "",          R"(a"b)",    R"(a\"b)",   R"(ends\)",
      R"(ends\\)", R"(\\server\share\)", "tab\there", "канал 512", "\"quoted\""};
  std::vector<std::string> arguments = {"echo"};
  arguments.insert(arguments.end(), sent.begin(), sent.end());
  const auto child = Start(checks, arguments);
  if (!child) {
    return;
  }
  for (const std::string& argument : sent) {
    const std::string line = Line(child->Next(Soon()));
    checks.Expect(line == "[" + argument + "]",
                  "the argument [" + argument + "] arrives as " + line);
  }
  const check::ChildEvent after = child->Next(Soon());
  checks.Expect(after.kind == check::ChildEvent::Kind::kEnded,
                "after the last line the child has ended: " + Line(after));
  const auto end = child->Wait(Soon());
  checks.Expect(end && end->how == check::ChildEnd::How::kExited && end->code == 0 &&
                    end->description == "exit status 0",
                "an echoing child exits with " + Described(end));
}

void CheckExitStatusIsKept(Checks& checks) {
  const auto child = Start(checks, {"exit", "7"});
  if (!child) {
    return;
  }
  checks.Expect(Line(child->Next(Soon())) == "ready", "the exiting child's line arrives");
  const check::ChildEvent ended = child->Next(Soon());
  const auto end = child->Wait(Soon());
  checks.Expect(ended.kind == check::ChildEvent::Kind::kEnded && end &&
                    end->how == check::ChildEnd::How::kExited && end->code == 7 &&
                    end->description == "exit status 7",
                "a child's own exit status is kept: " + Line(ended) + ", " + Described(end));
}

// A hung child gives no line by the deadline, is killed, and says so.
void CheckHangIsKilled(Checks& checks) {
  const auto child = Start(checks, {"hang"});
  if (!child) {
    return;
  }
  checks.Expect(Line(child->Next(Soon())) == "ready", "the hanging child answers first");
  const check::ChildEvent nothing = child->Next(In(300ms));
  checks.Expect(nothing.kind == check::ChildEvent::Kind::kDeadline,
                "a hung child gives nothing by the deadline: " + Line(nothing));
  checks.Expect(!child->Wait(In(0ms)), "a hung child still runs at its deadline");
  child->KillAll();
  child->KillAll();
  const auto end = child->Wait(Soon());
  checks.Expect(end && end->how == check::ChildEnd::How::kKilled && end->description == "killed",
                "KillAll ends a hung child, twice is harmless: " + Described(end));
  const check::ChildEvent after = child->Next(Soon());
  checks.Expect(after.kind == check::ChildEvent::Kind::kEnded,
                "a killed child has ended: " + Line(after));
}

struct CrashCase {
  const char* what;
  uint32_t code;
  const char* description;
};

void CheckCrashesAreNamed(Checks& checks) {
  const CrashCase cases[] = {
      {"access-violation", 0xC0000005, "exception 0xC0000005 (access violation)"},
      {"illegal-instruction", 0xC000001D, "exception 0xC000001D (illegal instruction)"},
#ifdef __i386__
      // 64-bit Wine 8 finds no room on the stack to raise the overflow and ends the thread
      // instead, with status 0; Windows raises it.
      {"stack-overflow", 0xC00000FD, "exception 0xC00000FD (stack overflow)"},
#endif
  };
  for (const CrashCase& crash : cases) {
    const auto child = Start(checks, {crash.what});
    if (!child) {
      continue;
    }
    const std::string first = Line(child->Next(Soon()));
    const std::string second = Line(child->Next(Soon()));
    const auto end = child->Wait(Soon());
    checks.Expect(first == "ready" && second == "(ended)" && end &&
                      end->how == check::ChildEnd::How::kCrashed && end->code == crash.code &&
                      end->description == crash.description,
                  std::string(crash.what) + " ends the child with " + Described(end));
  }
}

// The library's output never holds up the channel, and only its last bytes are kept, with
// standard error's beside standard output's and the line breaks as LF.
void CheckOutputIsKeptApart(Checks& checks) {
  const auto child = Start(checks, {"flood"});
  if (!child) {
    return;
  }
  const std::string ready = Line(child->Next(Soon()));
  const std::string after = Line(child->Next(Soon()));
  checks.Expect(ready == "ready" && after == "after the flood",
                "32 MiB of output do not hold up the channel: " + ready + ", " + after);
  checks.Expect(child->Next(Soon()).kind == check::ChildEvent::Kind::kEnded,
                "the flooding child ends");
  const std::string tail = child->OutputTail();
  const std::string last = "#\nlast on stdout\nlast on stderr\n";
  checks.Expect(
      tail.size() <= 8192 && tail.size() > 8000 &&
          tail.compare(tail.size() - std::min(tail.size(), last.size()), last.size(), last) == 0,
      "the output's tail is its last " + std::to_string(tail.size()) +
          " bytes, ending: " + tail.substr(tail.size() - std::min<size_t>(tail.size(), 40)));
}

// A process the child started outlives it and holds its output open: the child's end is still
// seen at once, the process is named among the helpers, and KillAll ends it. Neither the
// channel nor another inheritable handle of the parent's reaches it.
void CheckHelpersAreFoundAndEnded(Checks& checks) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE probe = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  const auto child = Start(checks, {"helper", std::to_string(reinterpret_cast<uintptr_t>(probe))});
  if (!child) {
    CloseHandle(probe);
    return;
  }
  const std::string probed = Line(child->Next(Soon()));
  checks.Expect(probed == "probe not inherited",
                "an inheritable handle of the parent's, not handed over: " + probed);
  const std::string started = Line(child->Next(Soon()));
  const DWORD helper = started.rfind("helper ", 0) == 0 ? std::stoul(started.substr(7)) : 0;
  checks.Expect(helper != 0, "the child starts a helper: " + started);
  const check::ChildEvent ended = child->Next(Soon());
  const auto end = child->Wait(Soon());
  checks.Expect(ended.kind == check::ChildEvent::Kind::kEnded && end && end->code == 0,
                "the child's end is seen while its helper holds the output: " + Line(ended) + ", " +
                    Described(end));
  const std::vector<std::string> helpers = child->Helpers();
  checks.Expect(helpers == std::vector<std::string>{"check_platform_test.exe"},
                "the helper is named: " + std::to_string(helpers.size()) + " helpers");
  std::string tail;
  for (int i = 0; i < 400 && tail.find('\n') == std::string::npos; ++i) {
    Sleep(50);
    tail = child->OutputTail();
  }
  checks.Expect(tail == "channel not inherited\n", "the helper says: " + tail);
  child->KillAll();
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, helper);
  const bool gone = process == nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  if (process != nullptr) {
    CloseHandle(process);
  }
  checks.Expect(gone && child->Helpers().empty(), "KillAll ends the helper");
  CloseHandle(probe);
}

// Ctrl+C ends the wait for the child, and leaves the child to device-check to end.
void CheckInterruptEndsTheWait(Checks& checks) {
  // Under Wine a program that wine-run started without a terminal has a console in which
  // Ctrl+C cannot be sent (invalid access); one of its own, shared with the child started
  // after it, takes it.
  FreeConsole();
  AllocConsole();
  check::CatchInterrupts();
  const auto child = Start(checks, {"hang"});
  if (!child) {
    return;
  }
  checks.Expect(Line(child->Next(Soon())) == "ready", "the child to interrupt answers first");
  const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  const DWORD error = GetLastError();
  checks.Expect(sent, "Ctrl+C is sent to the console" +
                          (sent ? std::string() : ": " + device::ErrorText(error)));
  const check::ChildEvent event = child->Next(Soon());
  checks.Expect(event.kind == check::ChildEvent::Kind::kInterrupted && check::Interrupted(),
                "Ctrl+C ends the wait: " + Line(event));
  checks.Expect(!child->Wait(In(200ms)), "the child, in a group of its own, still runs");
  child->KillAll();
  const auto end = child->Wait(Soon());
  checks.Expect(end && end->how == check::ChildEnd::How::kKilled,
                "then it is ended: " + Described(end));
}

// Says it runs, then waits to be woken.
DWORD WINAPI Idle(void* events) {
  SetEvent(static_cast<HANDLE*>(events)[0]);
  return WaitForSingleObject(static_cast<HANDLE*>(events)[1], INFINITE);
}

void CheckResourcesAreCounted(Checks& checks) {
  const check::ResourceCounts before = check::CountResources();
  checks.Expect(before.handles > 0 && before.threads >= 1 && before.memory_bytes > 0 &&
                    before.heap_bytes > 0 && before.child_processes == 0,
                "counts " + std::to_string(before.handles) + " handles, " +
                    std::to_string(before.threads) + " threads, " +
                    std::to_string(before.memory_bytes) + " private bytes, " +
                    std::to_string(before.heap_bytes) + " heap bytes, " +
                    std::to_string(before.child_processes) + " child processes");
  std::vector<HANDLE> events;
  for (int i = 0; i < 10; ++i) {
    events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  HANDLE thread = CreateThread(nullptr, 0, Idle, events.data(), 0, nullptr);
  // Wine lists a thread only once it runs.
  WaitForSingleObject(events[0], INFINITE);
  constexpr int64_t kAllocated = 8 << 20;
  std::vector<char> memory(kAllocated, 1);
  const check::ResourceCounts during = check::CountResources();
  checks.Expect(during.handles - before.handles == 11 && during.threads - before.threads == 1 &&
                    during.memory_bytes - before.memory_bytes >= kAllocated,
                "ten more events, a thread and 8 MiB written count as " +
                    std::to_string(during.handles - before.handles) + " handles, " +
                    std::to_string(during.threads - before.threads) + " thread and " +
                    std::to_string(during.memory_bytes - before.memory_bytes) + " bytes");
  SetEvent(events[1]);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  for (HANDLE event : events) {
    CloseHandle(event);
  }
}

// A thousand blocks of 100 bytes from malloc show to within a few allocator's pages, and are
// gone again once freed.
void CheckHeapBytesAreCounted(Checks& checks) {
  std::vector<void*> blocks(1000);
  const int64_t before = check::CountResources().heap_bytes;
  for (void*& block : blocks) {
    block = std::malloc(100);
  }
  const int64_t during = check::CountResources().heap_bytes;
  for (void* block : blocks) {
    std::free(block);
  }
  const int64_t after = check::CountResources().heap_bytes;
  constexpr int64_t kSlack = 16384;
  checks.Expect(during - before >= 100'000 && during - before <= 100'000 + kSlack &&
                    std::abs(after - before) <= kSlack,
                "1000 blocks of 100 bytes count as heap bytes +" + std::to_string(during - before) +
                    ", and once freed " + std::to_string(after - before));
}

// A process this one started counts while it runs, not once it has ended, though its handle is
// still open.
void CheckChildProcessesAreCounted(Checks& checks) {
  const int64_t before = check::CountResources().child_processes;
  const std::filesystem::path self = device::ProgramFolder() / "check_platform_test.exe";
  std::wstring line = L"\"" + self.wstring() + L"\" sleeper";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!checks.Expect(CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &startup, &started) != 0,
                     "starts a sleeping process")) {
    return;
  }
  const int64_t running = check::CountResources().child_processes;
  TerminateProcess(started.hProcess, 1);
  WaitForSingleObject(started.hProcess, INFINITE);
  const int64_t ended = check::CountResources().child_processes;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  checks.Expect(running - before == 1 && ended == before,
                "a running child process counts " + std::to_string(running - before) + ", ended " +
                    std::to_string(ended - before));
}

struct NamedThread {
  HANDLE started;
  HANDLE stop;
};

DWORD WINAPI NameItselfAndIdle(void* data) {
  auto* thread = static_cast<NamedThread*>(data);
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (const FARPROC found =
          GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "SetThreadDescription")) {
    reinterpret_cast<SetDescription>(reinterpret_cast<void*>(found))(GetCurrentThread(),
                                                                     L"проба-thread");
  }
  SetEvent(thread->started);
  return WaitForSingleObject(thread->stop, INFINITE);
}

// Every thread but the caller's, each with the name it gave itself.
void CheckOtherThreadsAreNamed(Checks& checks) {
  NamedThread named{CreateEventW(nullptr, TRUE, FALSE, nullptr),
                    CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, NameItselfAndIdle, &named, 0, &id);
  WaitForSingleObject(named.started, INFINITE);
  const std::vector<check::ThreadInfo> threads = check::OtherThreads();
  const auto found = std::find_if(threads.begin(), threads.end(),
                                  [id](const check::ThreadInfo& info) { return info.id == id; });
  const bool self_listed =
      std::any_of(threads.begin(), threads.end(),
                  [](const check::ThreadInfo& info) { return info.id == GetCurrentThreadId(); });
  checks.Expect(found != threads.end() && found->name == "проба-thread" && !self_listed,
                "the other threads hold the named one as " +
                    (found == threads.end() ? std::string("(none)") : "\"" + found->name + "\"") +
                    (self_listed ? ", and the caller's" : ", not the caller's"));
  SetEvent(named.stop);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(named.started);
  CloseHandle(named.stop);
}

struct ChannelCase {
  const char* name;
  std::string handle;
};

// The child's side of the channel: only a pipe's handle number is one, and it is kept from the
// processes the child starts.
void CheckParentChannel(Checks& checks) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const ChannelCase refused[] = {
      {"a word", "pipe"},
      {"a number with more after it", "12x"},
      {"no handle", "0"},
      {"a handle that is no pipe", std::to_string(reinterpret_cast<uintptr_t>(event))},
  };
  for (const ChannelCase& refusal : refused) {
    try {
      check::OpenParentChannel(refusal.handle);
      checks.Expect(false, std::string("refuses ") + refusal.name);
    } catch (const std::runtime_error& error) {
      checks.Expect(std::string(error.what()) == "the channel " + refusal.handle + " is no pipe",
                    std::string("refuses ") + refusal.name + ": " + error.what());
    }
  }
  CloseHandle(event);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  CreatePipe(&read_end, &write_end, &inheritable, 0);
  check::OpenParentChannel(std::to_string(reinterpret_cast<uintptr_t>(write_end)));
  DWORD flags = 0;
  GetHandleInformation(write_end, &flags);
  check::SendToParent("over the channel\n");
  std::string received(64, '\0');
  DWORD count = 0;
  ReadFile(read_end, received.data(), static_cast<DWORD>(received.size()), &count, nullptr);
  received.resize(count);
  checks.Expect((flags & HANDLE_FLAG_INHERIT) == 0 && received == "over the channel\n",
                "a pipe is taken, no longer inheritable, and carries " + received);
  CloseHandle(read_end);
  CloseHandle(write_end);
}

std::filesystem::path TestDll() { return device::ProgramFolder() / "Z7315d.dll"; }

// A DLL, this file and its truncated copy in a folder named in Cyrillic.
std::filesystem::path MakeScratch() {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      (L"проверка-" + std::to_wstring(GetProcessId(GetCurrentProcess())));
  std::filesystem::create_directories(scratch);
  std::filesystem::copy_file(TestDll(), scratch / "Z7315d.dll",
                             std::filesystem::copy_options::overwrite_existing);
  if (FILE* file = _wfopen((scratch / "abc.dll").c_str(), L"wb")) {
    std::fputs("abc", file);
    std::fclose(file);
  }
  std::filesystem::resize_file(scratch / "abc.dll", 3);
  std::filesystem::copy_file(TestDll(), scratch / "truncated.dll",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(scratch / "truncated.dll", 400);
  return scratch;
}

void CheckLibraryIsIdentified(Checks& checks, const std::filesystem::path& scratch) {
  const check::LibraryIdentity abc = check::IdentifyLibrary(scratch / "abc.dll");
  checks.Expect(
      abc.size == 3 &&
          abc.sha256 == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" &&
          !abc.version,
      "a file of \"abc\": size " + std::to_string(abc.size) + ", SHA-256 " + abc.sha256 +
          ", no version");
  const check::LibraryIdentity dll = check::IdentifyLibrary(scratch / "Z7315d.dll");
  checks.Expect(dll.path == scratch / "Z7315d.dll" && dll.path.is_absolute() &&
                    dll.size == std::filesystem::file_size(TestDll()) &&
                    dll.version ==
                        "file version 1.2.3.4, product device-panel test library, "
                        "company device-panel tests",
                "the test DLL in a Cyrillic folder: " + device::PathText(dll.path) + ", " +
                    dll.version.value_or("(no version)"));
  try {
    check::IdentifyLibrary(scratch / "absent.dll");
    checks.Expect(false, "a missing file is refused");
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    checks.Expect(message.find("absent.dll") != std::string::npos,
                  "a missing file is refused by name: " + message);
  }
}

bool Exports(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void CheckExportsAreRead(Checks& checks, const std::filesystem::path& scratch,
                         const std::filesystem::path& other_width) {
  for (const auto& dll : {scratch / "Z7315d.dll", other_width}) {
    try {
      const std::vector<std::string> names = check::ExportedNames(dll);
      checks.Expect(
          names.size() == 10 && Exports(names, "GetMaxChanel") && Exports(names, "TestJournal"),
          "reads the ten exports of " + device::PathText(dll));
    } catch (const std::runtime_error& error) {
      checks.Expect(false, std::string("reads the exports: ") + error.what());
    }
  }
  for (const char* broken : {"abc.dll", "truncated.dll"}) {
    try {
      check::ExportedNames(scratch / broken);
      checks.Expect(false, std::string("refuses ") + broken);
    } catch (const std::runtime_error& error) {
      checks.Expect(true, std::string("refuses ") + broken + ": " + error.what());
    }
  }
}

void CheckLoadedFileIsFound(Checks& checks, const std::filesystem::path& scratch) {
  const auto library = device::SharedLibrary::Open(device::PathText(scratch / "Z7315d.dll"));
  const std::filesystem::path loaded = check::LoadedFileOf(library->Symbol("StartDevice"));
  checks.Expect(std::filesystem::equivalent(loaded, scratch / "Z7315d.dll"),
                "finds the loaded file through StartDevice: " + device::PathText(loaded));
}

void CheckStackIsMeasured(Checks& checks) {
  const auto stdcall = device::SharedLibrary::Open(device::PathText(TestDll()));
  const std::vector<uint32_t> arguments = {3, 128};
  const auto left = check::BytesLeftOnStack(stdcall->Symbol("SetData"), arguments);
#ifdef __i386__
  const auto cdecl_library = device::SharedLibrary::Open(
      device::PathText(device::ProgramFolder() / "cdecl" / "Z7315d.dll"));
  const auto cdecl_left = check::BytesLeftOnStack(cdecl_library->Symbol("SetData"), arguments);
  checks.Expect(left == 0u && cdecl_left == 8u,
                "SetData leaves " + std::to_string(left.value_or(99)) + " bytes as stdcall, " +
                    std::to_string(cdecl_left.value_or(99)) + " as cdecl");
#else
  checks.Expect(!left, "64-bit Windows has one convention: nothing is called");
#endif
}

// ---- device-check.exe itself, interrupted ----

// Appends what the pipe brings to text, without CRs, until text holds wanted or the pipe ends;
// false then.
bool ReadUntil(HANDLE pipe, std::string& text, const std::string& wanted) {
  std::string chunk(4096, '\0');
  while (text.find(wanted) == std::string::npos) {
    DWORD count = 0;
    if (!ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr) ||
        count == 0) {
      return false;
    }
    // device-check's C runtime writes its line breaks as CR LF.
    for (DWORD i = 0; i < count; ++i) {
      if (chunk[i] != '\r') {
        text += chunk[i];
      }
    }
  }
  return true;
}

DWORD WINAPI ReadRest(void* data) {
  auto* reading = static_cast<std::pair<HANDLE, std::string*>*>(data);
  ReadUntil(reading->first, *reading->second, std::string(1, '\0'));
  return 0;
}

// The processes that name process as their parent and still run.
int RunningChildrenOf(DWORD process) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == process) {
      const HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
      count += child != nullptr && WaitForSingleObject(child, 0) == WAIT_TIMEOUT ? 1 : 0;
      if (child != nullptr) {
        CloseHandle(child);
      }
    }
  }
  CloseHandle(snapshot);
  return count;
}

// True once a process that names process as its parent runs, within twenty seconds.
bool AwaitRunningChild(DWORD process) {
  const ULONGLONG until = GetTickCount64() + 20'000;
  while (RunningChildrenOf(process) == 0) {
    if (GetTickCount64() > until) {
      return false;
    }
    Sleep(10);
  }
  return true;
}

// How many children of process still run once they have had twenty seconds to end: a job's
// processes end a moment after the job is ended, under Wine as on Windows, and on a loaded
// machine that moment has been longer than five seconds.
int ChildrenLeftAfterTheirEnd(DWORD process) {
  const ULONGLONG until = GetTickCount64() + 20'000;
  int left = RunningChildrenOf(process);
  while (left > 0 && GetTickCount64() < until) {
    Sleep(10);
    left = RunningChildrenOf(process);
  }
  return left;
}

BOOL WINAPI TakeCtrlC(DWORD /*type*/) { return TRUE; }

// Ctrl+C while device-check's check of EnterBootBlock hangs: the checks finished so far are
// printed, with the closing result, the exit status is 130, and no check's process is left.
int CheckDeviceCheckInterrupted(const std::wstring& program, const std::wstring& library,
                                const std::string& closing) {
  Checks checks;
  // A console of its own, shared with device-check, as a person's would be (see
  // CheckInterruptEndsTheWait); this program ignores the Ctrl+C it sends.
  FreeConsole();
  AllocConsole();
  // Not by ignoring Ctrl+C outright, which device-check would inherit.
  SetConsoleCtrlHandler(TakeCtrlC, TRUE);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  CreatePipe(&read_end, &write_end, &inheritable, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = L"\"" + program + L"\" --timeout 60 --library \"" + library + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION started{};
  if (!checks.Expect(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                    nullptr, nullptr, &startup, &started) != 0,
                     "starts device-check.exe")) {
    return checks.Finish();
  }
  CloseHandle(write_end);
  CloseHandle(started.hThread);
  std::string output;
  // The line before the hang's; the hanging check comes next.
  const bool reached = ReadUntil(read_end, output, "\ntruth               Connected ") &&
                       ReadUntil(read_end, output, "true\n");
  checks.Expect(reached, "device-check reaches the hanging check: " + output);
  // The check before has ended with its verdict, so a child that runs now is the hanging one's.
  checks.Expect(AwaitRunningChild(started.dwProcessId), "the hanging check's process runs");
  checks.Expect(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0, "Ctrl+C is sent");
  std::pair<HANDLE, std::string*> reading{read_end, &output};
  const HANDLE reader = CreateThread(nullptr, 0, ReadRest, &reading, 0, nullptr);
  const bool ended = WaitForSingleObject(started.hProcess, 60'000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  const int left = ChildrenLeftAfterTheirEnd(started.dwProcessId);
  if (!ended) {
    TerminateProcess(started.hProcess, 1);
  }
  // Its output ends with it; when it does not, the reader still owns the text.
  const bool output_ended = WaitForSingleObject(reader, 20'000) == WAIT_OBJECT_0;
  checks.Expect(ended && code == 130, "device-check ends with exit status " + std::to_string(code));
  checks.Expect(output_ended && output.find("\nresult   " + closing + "\n") != std::string::npos,
                "the report ends in \"result   " + closing +
                    "\": " + (output_ended ? output : std::string("(its output has not ended)")));
  checks.Expect(left == 0, std::to_string(left) + " of its processes still run");
  CloseHandle(reader);
  CloseHandle(read_end);
  CloseHandle(started.hProcess);
  return checks.Finish();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(EndWithExceptionCode);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(device::Utf8(argv[i]));
  }
  if (arguments.size() >= 3 && arguments[0] == "--channel" && arguments[2] == "child") {
    return RunChild(arguments[1], {arguments.begin() + 3, arguments.end()});
  }
  if (arguments.size() == 2 && arguments[0] == "helper") {
    return RunHelper(arguments[1]);
  }
  if (arguments.size() == 1 && arguments[0] == "sleeper") {
    Sleep(INFINITE);
  }
  if (arguments.size() == 4 && arguments[0] == "interrupt") {
    return CheckDeviceCheckInterrupted(device::Utf16(arguments[1]), device::Utf16(arguments[2]),
                                       arguments[3]);
  }
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: check_platform_test OTHER-WIDTH-DLL\n");
    return 2;
  }
  Checks checks;
  // Counted first, while no child's reading threads are about.
  CheckResourcesAreCounted(checks);
  CheckHeapBytesAreCounted(checks);
  CheckChildProcessesAreCounted(checks);
  CheckOtherThreadsAreNamed(checks);
  CheckArgumentsArriveUnchanged(checks);
  CheckExitStatusIsKept(checks);
  CheckHangIsKilled(checks);
  CheckCrashesAreNamed(checks);
  CheckOutputIsKeptApart(checks);
  CheckHelpersAreFoundAndEnded(checks);
  // Last of the children: from an interrupt on, every wait ends at once.
  CheckInterruptEndsTheWait(checks);
  const std::filesystem::path scratch = MakeScratch();
  CheckLibraryIsIdentified(checks, scratch);
  CheckExportsAreRead(checks, scratch, argv[1]);
  CheckLoadedFileIsFound(checks, scratch);
  CheckStackIsMeasured(checks);
  CheckParentChannel(checks);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return checks.Finish();
}
