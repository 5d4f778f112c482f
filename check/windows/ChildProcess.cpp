// The child process on Windows: this program started again, suspended, put in a job object that
// ends every process in it once device-check lets go of it, and only then let run. It reports
// over an anonymous pipe of its own; its standard output and error go to a second pipe, read all
// the time into a tail. A thread reads each pipe, so that neither can ever fill up and stop the
// child; the child's end is its process handle, never a pipe's end, which a helper process of
// the library's may hold open.
#include <windows.h>
// After windows.h, which it needs.
#include <process.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "check/ChildMessages.h"
#include "check/ChildRequest.h"
#include "check/Platform.h"
#include "check/windows/WindowsCalls.h"
#include "device/WindowsText.h"

namespace check {
namespace {

constexpr size_t kTailBytes = 8192;
// How long the ending of a job's processes may take before device-check gives up on it.
constexpr auto kKillingTime = std::chrono::seconds(2);
// Once the child has ended, what it wrote is in its pipes: reading it takes no longer than this.
constexpr auto kDrainTime = std::chrono::seconds(2);
// The library's output after the child's end: read until this long passes with nothing new.
constexpr DWORD kOutputQuietMs = 50;
constexpr UINT kKilledStatus = 1;
// Room enough that a library printing without pause seldom waits for the reading thread.
constexpr DWORD kOutputPipeBytes = 1 << 20;

// ---- Interrupts: an event that every wait of the parent's includes ----

std::atomic<bool> interrupted{false};
HANDLE interrupt_event = nullptr;

BOOL WINAPI NoteInterrupt(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  interrupted = true;
  SetEvent(interrupt_event);
  if (type == CTRL_CLOSE_EVENT) {
    // The process is ended once this returns: the report has this long to be printed.
    Sleep(4000);
  }
  return TRUE;
}

// ---- How a child ended ----

struct ExceptionName {
  uint32_t code;
  const char* name;
};

// The exceptions a library is likely to end a process with, as Windows names them.
constexpr ExceptionName kExceptionNames[] = {
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
    {0xC0000005, "access violation"},
    {0xC0000006, "in-page error"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008E, "floating-point division by zero"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000135, "DLL not found"},
    {0xC0000139, "entry point not found"},
    {0xC0000142, "DLL initialization failed"},
    {0xC000013A, "Ctrl+C"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun or fast fail"},
    {0xE06D7363, "unhandled Visual C++ exception"},
};

// A process ended by an exception exits with its NTSTATUS code, whose two top bits say "error";
// no program returns such a status on purpose.
ChildEnd EndFromExitCode(uint32_t code) {
  const auto known =
      std::find_if(std::begin(kExceptionNames), std::end(kExceptionNames),
                   [code](const ExceptionName& entry) { return entry.code == code; });
  if (known == std::end(kExceptionNames) && (code & 0xC0000000) != 0xC0000000) {
    return {ChildEnd::How::kExited, code, "exit status " + std::to_string(code)};
  }
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "0x%08X", static_cast<unsigned>(code));
  std::string description = std::string("exception ") + hex.data();
  if (known != std::end(kExceptionNames)) {
    description += std::string(" (") + known->name + ")";
  }
  return {ChildEnd::How::kCrashed, code, description};
}

// ---- The command line ----

// One argument quoted so that CommandLineToArgvW, and the C runtime's own parser, give it back
// unchanged: backslashes count only before a quote, where each is doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += character;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

std::wstring CommandLine(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments) {
  // The program's name is read up to its closing quote, without escapes; a path holds no quote.
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, device::Utf16(argument));
  }
  return line;
}

// ---- The pipes, each read by a thread of its own ----

// What a pipe has brought, shared between its reading thread and the ChildProcess, so that
// either may go first.
struct Stream {
  Stream(OwnedHandle read_end, size_t keep_)
      : pipe(std::move(read_end)),
        arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        keep(keep_) {}

  OwnedHandle pipe;
  OwnedHandle arrived;  // set after each read, and at the end
  size_t keep;          // the last bytes kept; 0 keeps all
  SRWLOCK lock = SRWLOCK_INIT;
  std::string text;    // under lock
  bool ended = false;  // under lock
};

// The library's C runtime writes its line breaks as CR LF; the tail keeps them as LF. A CR at
// the end waits for what follows it.
void AppendOutput(std::string& text, const char* bytes, DWORD count) {
  const size_t from = text.empty() ? 0 : text.size() - 1;
  text.append(bytes, count);
  size_t kept = from;
  for (size_t i = from; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      text[kept++] = text[i];
    }
  }
  text.resize(kept);
}

unsigned __stdcall ReadUntilEnd(void* parameter) {
  const std::unique_ptr<std::shared_ptr<Stream>> owner(
      static_cast<std::shared_ptr<Stream>*>(parameter));
  Stream& stream = **owner;
  std::vector<char> chunk(65536);
  DWORD count = 0;
  while (ReadFile(stream.pipe.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count,
                  nullptr) &&
         count > 0) {
    AcquireSRWLockExclusive(&stream.lock);
    if (stream.keep == 0) {
      stream.text.append(chunk.data(), count);
    } else {
      AppendOutput(stream.text, chunk.data(), count);
      if (stream.text.size() > stream.keep) {
        stream.text.erase(0, stream.text.size() - stream.keep);
      }
    }
    ReleaseSRWLockExclusive(&stream.lock);
    SetEvent(stream.arrived.get());
  }
  AcquireSRWLockExclusive(&stream.lock);
  stream.ended = true;
  ReleaseSRWLockExclusive(&stream.lock);
  SetEvent(stream.arrived.get());
  return 0;
}

OwnedHandle StartReader(const std::shared_ptr<Stream>& stream) {
  auto* share = new std::shared_ptr<Stream>(stream);
  const uintptr_t thread = _beginthreadex(nullptr, 0, ReadUntilEnd, share, 0, nullptr);
  if (thread == 0) {
    delete share;
    throw std::runtime_error("cannot start a thread to read the child's pipes");
  }
  return OwnedHandle(reinterpret_cast<HANDLE>(thread));
}

// A copy of handle that a child inherits where it is let to.
OwnedHandle InheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot pass a pipe to the child", error);
  }
  return OwnedHandle(copy);
}

DWORD MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
  return static_cast<DWORD>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

// The processes the job holds now, running or just ended.
std::vector<DWORD> JobProcesses(HANDLE job) {
  constexpr DWORD kRoom = 1024;
  std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + kRoom * sizeof(ULONG_PTR));
  auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                 static_cast<DWORD>(buffer.size()), nullptr)) {
    return {};
  }
  std::vector<DWORD> ids;
  for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
    ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
  }
  return ids;
}

bool Running(DWORD id) {
  const OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  return IsValid(process.get()) && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::map<DWORD, std::string> ProcessNames() {
  std::map<DWORD, std::string> names;
  const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W process{};
  process.dwSize = sizeof(process);
  for (BOOL more = IsValid(snapshot.get()) && Process32FirstW(snapshot.get(), &process); more;
       more = Process32NextW(snapshot.get(), &process)) {
    names[process.th32ProcessID] = device::Utf8(process.szExeFile);
  }
  return names;
}

class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(OwnedHandle process, DWORD id, OwnedHandle job, std::shared_ptr<Stream> channel,
               std::shared_ptr<Stream> output)
      : process_(std::move(process)),
        id_(id),
        job_(std::move(job)),
        channel_(std::move(channel)),
        output_(std::move(output)) {}

  // The readers end once the job's processes have gone, which closes every write end.
  ~WindowsChild() override {
    KillAll();
    for (const OwnedHandle& reader : readers_) {
      if (IsValid(reader.get())) {
        WaitForSingleObject(reader.get(), static_cast<DWORD>(kDrainTime.count() * 1000));
      }
    }
  }
  WindowsChild(const WindowsChild&) = delete;
  WindowsChild& operator=(const WindowsChild&) = delete;

  void StartReaders() {
    readers_[0] = StartReader(channel_);
    readers_[1] = StartReader(output_);
  }

  ChildEvent Next(Deadline deadline) override {
    for (;;) {
      if (std::optional<std::string> line = TakeLine()) {
        NoteOwnProcesses();
        return {ChildEvent::Kind::kMessage, std::move(*line)};
      }
      if (exited_) {
        return {ChildEvent::Kind::kEnded, {}};
      }
      if (interrupted) {
        return {ChildEvent::Kind::kInterrupted, {}};
      }
      std::array<HANDLE, 3> waits{process_.get(), channel_->arrived.get(), interrupt_event};
      const DWORD count = interrupt_event != nullptr ? 3 : 2;
      const DWORD woken =
          WaitForMultipleObjects(count, waits.data(), FALSE, MillisecondsUntil(deadline));
      if (woken == WAIT_FAILED) {
        const DWORD error = GetLastError();
        ThrowSystemError("cannot wait for the child", error);
      }
      if (woken == WAIT_TIMEOUT && Deadline::clock::now() >= deadline) {
        return {ChildEvent::Kind::kDeadline, {}};
      }
      if (woken == WAIT_OBJECT_0) {
        // All the child wrote is in the channel now; only it held the write end.
        DrainChannel();
        exited_ = true;
      }
    }
  }

  std::string OutputTail() override {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
      while (!OutputEnded() &&
             WaitForSingleObject(output_->arrived.get(), kOutputQuietMs) == WAIT_OBJECT_0) {
      }
    }
    AcquireSRWLockExclusive(&output_->lock);
    std::string tail = output_->text;
    ReleaseSRWLockExclusive(&output_->lock);
    return tail;
  }

  std::vector<std::string> Helpers() override {
    std::vector<DWORD> running;
    for (const DWORD id : JobProcesses(job_.get())) {
      if (id != id_ && !own_processes_.contains(id) && Running(id)) {
        running.push_back(id);
      }
    }
    std::vector<std::string> names;
    if (!running.empty()) {
      const std::map<DWORD, std::string> known = ProcessNames();
      for (const DWORD id : running) {
        const auto found = known.find(id);
        names.push_back(found != known.end() ? found->second : "process " + std::to_string(id));
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The job keeps the child's processes whether the child waits or not.
  void Release() override {}

  void KillAll() override {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      killed_ = true;
    }
    TerminateJobObject(job_.get(), kKilledStatus);
    TerminateProcess(process_.get(), kKilledStatus);
    const auto give_up = std::chrono::steady_clock::now() + kKillingTime;
    while (std::chrono::steady_clock::now() < give_up) {
      const std::vector<DWORD> left = JobProcesses(job_.get());
      if (std::none_of(left.begin(), left.end(), Running) &&
          WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
        return;
      }
      Sleep(5);
    }
  }

  std::optional<ChildEnd> Wait(Deadline deadline) override {
    for (;;) {
      const DWORD woken = WaitForSingleObject(process_.get(), MillisecondsUntil(deadline));
      if (woken == WAIT_OBJECT_0) {
        break;
      }
      if (woken == WAIT_FAILED) {
        const DWORD error = GetLastError();
        ThrowSystemError("cannot wait for the child process", error);
      }
      if (Deadline::clock::now() >= deadline) {
        return std::nullopt;
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    if (killed_) {
      return ChildEnd{ChildEnd::How::kKilled, code, "killed"};
    }
    return EndFromExitCode(code);
  }

 private:
  std::optional<std::string> TakeLine() {
    AcquireSRWLockExclusive(&channel_->lock);
    std::optional<std::string> line = TakeMessageLine(channel_->text);
    ReleaseSRWLockExclusive(&channel_->lock);
    return line;
  }

  // A console host in the job when the child first speaks, before it loads the library, is
  // device-check's doing: the system starts one for a child of a program that has no console. It
  // is never the library's. Only a console host: this is read as the parent takes the message,
  // when a helper the library started since may be in the job too.
  void NoteOwnProcesses() {
    if (own_processes_noted_) {
      return;
    }
    own_processes_noted_ = true;
    const std::map<DWORD, std::string> names = ProcessNames();
    for (const DWORD id : JobProcesses(job_.get())) {
      const auto found = names.find(id);
      if (id != id_ && found != names.end() &&
          _stricmp(found->second.c_str(), "conhost.exe") == 0) {
        own_processes_.insert(id);
      }
    }
  }

  bool ChannelEnded() {
    AcquireSRWLockExclusive(&channel_->lock);
    const bool ended = channel_->ended;
    ReleaseSRWLockExclusive(&channel_->lock);
    return ended;
  }

  bool OutputEnded() {
    AcquireSRWLockExclusive(&output_->lock);
    const bool ended = output_->ended;
    ReleaseSRWLockExclusive(&output_->lock);
    return ended;
  }

  void DrainChannel() {
    const Deadline give_up = Deadline::clock::now() + kDrainTime;
    while (!ChannelEnded() && Deadline::clock::now() < give_up) {
      WaitForSingleObject(channel_->arrived.get(), MillisecondsUntil(give_up));
    }
  }

  OwnedHandle process_;
  DWORD id_;
  OwnedHandle job_;
  std::shared_ptr<Stream> channel_;
  std::shared_ptr<Stream> output_;
  std::array<OwnedHandle, 2> readers_;
  bool exited_ = false;
  bool killed_ = false;
  bool own_processes_noted_ = false;
  std::set<DWORD> own_processes_;
};

// Puts the process in a job of its own that ends everything in it when its last handle goes,
// device-check's own end among the ways; nothing in it may leave.
OwnedHandle JobFor(HANDLE process, uint64_t memory_bound) {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!IsValid(job.get())) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot make a job object for the child", error);
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (memory_bound != 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // A 32-bit process's bound of 4 GiB or more is no bound at all, not a truncated one.
    limits.ProcessMemoryLimit =
        static_cast<SIZE_T>(std::min<uint64_t>(memory_bound, std::numeric_limits<SIZE_T>::max()));
  }
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits)) ||
      !AssignProcessToJobObject(job.get(), process)) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot put the child in a job object", error);
  }
  return job;
}

// The list of the handles a child inherits, so that no other inheritable handle of this
// process's reaches it; empty where the system has none.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return;
    }
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritedHandles() {
    if (list_ != nullptr) {
      DeleteProcThreadAttributeList(list_);
    }
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// An anonymous pipe; neither end is inheritable.
std::pair<OwnedHandle, OwnedHandle> MakePipe(const char* what, DWORD buffer_size) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, buffer_size)) {
    const DWORD error = GetLastError();
    ThrowSystemError(std::string("cannot make a pipe for ") + what, error);
  }
  return {OwnedHandle(read_end), OwnedHandle(write_end)};
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::StartSelf(const std::vector<std::string>& arguments,
                                                      uint64_t memory_bound) {
  auto [channel_read, channel_write] = MakePipe("the child's channel", 0);
  auto [output_read, output_write] = MakePipe("the child's output", kOutputPipeBytes);
  // Only these copies are inheritable, and only while the child is made; this process's own
  // ends are not, so each pipe ends when the child's ends close. Standard output and error are
  // two handles, so that a library that closes one still has the other.
  const OwnedHandle child_channel = InheritableCopy(channel_write.get());
  const OwnedHandle child_output = InheritableCopy(output_write.get());
  const OwnedHandle child_errors = InheritableCopy(output_write.get());
  channel_write.reset();
  output_write.reset();
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const OwnedHandle child_input(CreateFileW(L"NUL", GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                            OPEN_EXISTING, 0, nullptr));
  if (!IsValid(child_input.get())) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot open NUL for the child", error);
  }
  const InheritedHandles handle_list(
      {child_channel.get(), child_output.get(), child_errors.get(), child_input.get()});

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_input.get();
  startup.StartupInfo.hStdOutput = child_output.get();
  startup.StartupInfo.hStdError = child_errors.get();
  startup.lpAttributeList = handle_list.list();
  // Its own process group keeps a console's Ctrl+C for device-check, which ends the child itself.
  DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
  if (handle_list.list() != nullptr) {
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  }

  const std::filesystem::path program = ModuleFile(nullptr);
  std::vector<std::string> child_arguments{
      std::string(kChannelOption),
      std::to_string(reinterpret_cast<uintptr_t>(child_channel.get()))};
  child_arguments.insert(child_arguments.end(), arguments.begin(), arguments.end());
  std::wstring command_line = CommandLine(program, child_arguments);
  PROCESS_INFORMATION started{};
  // Wine's server, busy with many processes starting at once, now and then refuses one with an
  // internal error that the next attempt does not meet; a lasting refusal costs 0.2 s more.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &startup.StartupInfo, &started)) {
      break;
    }
    const DWORD error = GetLastError();
    if (attempt == kAttempts) {
      ThrowSystemError("cannot start " + device::Utf8(program.wstring()), error);
    }
    Sleep(100);
  }
  OwnedHandle process(started.hProcess);
  const OwnedHandle thread(started.hThread);
  std::unique_ptr<WindowsChild> child;
  try {
    OwnedHandle job = JobFor(process.get(), memory_bound);
    child = std::make_unique<WindowsChild>(
        std::move(process), started.dwProcessId, std::move(job),
        std::make_shared<Stream>(std::move(channel_read), 0),
        std::make_shared<Stream>(std::move(output_read), kTailBytes));
    child->StartReaders();
  } catch (...) {
    // A child not yet handed over is ended here; one that was, by its destructor.
    if (IsValid(process.get())) {
      TerminateProcess(process.get(), kKilledStatus);
    }
    throw;
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot let the child run", error);
  }
  return child;
}

void CatchInterrupts() {
  if (interrupt_event != nullptr) {
    return;
  }
  interrupt_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (interrupt_event == nullptr) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot make an event for Ctrl+C", error);
  }
  SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

bool Interrupted() { return interrupted; }

std::string_view ThreadExitName() { return "ExitThread"; }

}  // namespace check
