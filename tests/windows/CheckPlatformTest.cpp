// device-check's Windows side (check/PlatformWindows.cpp), under Wine: this program starts
// itself as the child, with a first argument "child" and what the child is to do. The other
// width's test DLL, given as the one argument, shows that either width's export table is read.
#include <windows.h>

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

// ---- The child's side ----

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Stops the compiler from seeing the fault coming and leaving it out.
volatile int* volatile nowhere = nullptr;
volatile int deepest = 1 << 30;

// Each frame hands its own to the next, so none can be folded into a loop.
int Recurse(volatile char* caller, int depth) {
  volatile char frame[512];
  frame[0] = caller[0];
  return (depth == deepest ? 0 : Recurse(frame, depth + 1)) + frame[0];
}

int RunChild(const std::vector<std::string>& arguments) {
  const std::string& what = arguments.at(0);
  if (what == "echo") {
    for (size_t i = 1; i < arguments.size(); ++i) {
      Say("[" + arguments[i] + "]");
    }
    return 0;
  }
  Say("ready");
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

// ---- The checks ----

std::unique_ptr<check::ChildProcess> Start(Checks& checks, const std::vector<std::string>& args) {
  std::vector<std::string> arguments = {"child"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  try {
    return check::ChildProcess::StartSelf(arguments);
  } catch (const std::exception& error) {
    checks.Expect(false, std::string("starts the child: ") + error.what());
    return nullptr;
  }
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
    const auto line = child->ReadLine(kAnswerLimit);
    checks.Expect(line == "[" + argument + "]",
                  "the argument [" + argument + "] arrives as " + line.value_or("(nothing)"));
  }
  const auto after = child->ReadLine(kAnswerLimit);
  checks.Expect(!after && !child->timed_out(), "after the last line the output has ended");
  const check::ChildEnd end = child->Wait();
  checks.Expect(end.how == check::ChildEnd::How::kExited && end.code == 0 &&
                    end.description == "exit status 0",
                "an echoing child exits with " + end.description);
}

void CheckExitStatusIsKept(Checks& checks) {
  const auto child = Start(checks, {"exit", "7"});
  if (!child) {
    return;
  }
  checks.Expect(child->ReadLine(kAnswerLimit) == "ready", "a child's line arrives without its CR");
  const check::ChildEnd end = child->Wait();
  checks.Expect(end.how == check::ChildEnd::How::kExited && end.code == 7 &&
                    end.description == "exit status 7",
                "a child's own exit status is kept: " + end.description);
}

// A hung child gives no line within the limit, is killed, and says so.
void CheckHangIsKilled(Checks& checks) {
  const auto child = Start(checks, {"hang"});
  if (!child) {
    return;
  }
  checks.Expect(child->ReadLine(kAnswerLimit) == "ready", "the hanging child answers first");
  const auto line = child->ReadLine(300ms);
  checks.Expect(!line && child->timed_out(), "a hung child gives no line, and it timed out");
  child->Kill();
  child->Kill();
  const check::ChildEnd end = child->Wait();
  checks.Expect(end.how == check::ChildEnd::How::kKilled && end.description == "killed",
                "Kill ends a hung child, twice is harmless: " + end.description);
  checks.Expect(!child->ReadLine(kAnswerLimit) && !child->timed_out(),
                "a killed child's output has ended");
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
    const auto first = child->ReadLine(kAnswerLimit);
    const auto second = child->ReadLine(kAnswerLimit);
    const check::ChildEnd end = child->Wait();
    checks.Expect(first == "ready" && !second && !child->timed_out() &&
                      end.how == check::ChildEnd::How::kCrashed && end.code == crash.code &&
                      end.description == crash.description,
                  std::string(crash.what) + " ends the child with " + end.description);
  }
}

// Says it runs, then waits to be woken.
DWORD WINAPI Idle(void* events) {
  SetEvent(static_cast<HANDLE*>(events)[0]);
  return WaitForSingleObject(static_cast<HANDLE*>(events)[1], INFINITE);
}

void CheckResourcesAreCounted(Checks& checks) {
  const check::ResourceCounts before = check::CountResources();
  checks.Expect(before.handles > 0 && before.threads >= 1 && before.memory_bytes > 0,
                "counts " + std::to_string(before.handles) + " handles, " +
                    std::to_string(before.threads) + " threads, " +
                    std::to_string(before.memory_bytes) + " private bytes");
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(device::Utf8(argv[i]));
  }
  if (!arguments.empty() && arguments.front() == "child") {
    return RunChild({arguments.begin() + 1, arguments.end()});
  }
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: check_platform_test OTHER-WIDTH-DLL\n");
    return 2;
  }
  Checks checks;
  CheckArgumentsArriveUnchanged(checks);
  CheckExitStatusIsKept(checks);
  CheckHangIsKilled(checks);
  CheckCrashesAreNamed(checks);
  CheckResourcesAreCounted(checks);
  const std::filesystem::path scratch = MakeScratch();
  CheckLibraryIsIdentified(checks, scratch);
  CheckExportsAreRead(checks, scratch, argv[1]);
  CheckLoadedFileIsFound(checks, scratch);
  CheckStackIsMeasured(checks);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return checks.Finish();
}
