// What device-check needs of Windows (Platform.h), through the wide API only: text is UTF-8
// inside the program and UTF-16 where it meets the system.
#include <windows.h>
// After windows.h, which these need.
#include <bcrypt.h>
#include <process.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "check/Platform.h"
#include "check/Text.h"
#include "device/WindowsText.h"
#ifdef __i386__
#include "check/StackCheck.h"
#endif

namespace check {
namespace {

// Closes a handle when it goes; the null and the invalid handle are both "none".
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  void Close() {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

  HANDLE handle_ = nullptr;
};

// The caller reads error right after the call that failed: building what may overwrite it.
[[noreturn]] void ThrowSystemError(const std::string& what, DWORD error) {
  throw std::runtime_error(what + ": " + device::ErrorText(error));
}

// The full path of a module of this process, however long.
std::filesystem::path ModuleFile(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      const DWORD error = GetLastError();
      ThrowSystemError("cannot name a loaded module", error);
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Hands the whole file to use, a chunk at a time.
void ReadEachChunk(const std::filesystem::path& file,
                   const std::function<void(const char* bytes, DWORD count)>& use) {
  const std::string name = device::Utf8(file.wstring());
  const OwnedHandle opened(CreateFileW(file.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!opened.valid()) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot read " + name, error);
  }
  std::vector<char> chunk(1 << 16);
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(opened.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr)) {
      const DWORD error = GetLastError();
      ThrowSystemError("cannot read " + name, error);
    }
    if (count == 0) {
      return;
    }
    use(chunk.data(), count);
  }
}

// ---- The child process ----

// A process that an exception would end goes at once with the exception's code as its exit
// status, which is how its parent learns what happened: neither Windows' error report nor
// Wine's debugger is started to wait for a person.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* /*exception*/) {
  return EXCEPTION_EXECUTE_HANDLER;
}

// Every process of a program that links this file, parent and child alike, is set so before
// main; the C runtime has set its own filter by then, which this one replaces.
const bool kEndsWithExceptionCode = [] {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithExceptionCode);
  return true;
}();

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

// The child's output as it arrives, shared between the reading thread and the ChildProcess, so
// that either may go first: a library's helper process that inherited the pipe can keep it open
// after the child has ended.
struct OutputPipe {
  explicit OutputPipe(OwnedHandle read_end) : pipe(std::move(read_end)) {}

  OwnedHandle pipe;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE arrived = CONDITION_VARIABLE_INIT;
  std::string text;  // read and not yet taken, under lock
  bool ended = false;
};

unsigned __stdcall ReadUntilEnd(void* parameter) {
  const std::unique_ptr<std::shared_ptr<OutputPipe>> owner(
      static_cast<std::shared_ptr<OutputPipe>*>(parameter));
  OutputPipe& output = **owner;
  std::array<char, 4096> chunk{};
  DWORD count = 0;
  while (ReadFile(output.pipe.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count,
                  nullptr) &&
         count > 0) {
    AcquireSRWLockExclusive(&output.lock);
    output.text.append(chunk.data(), count);
    ReleaseSRWLockExclusive(&output.lock);
    WakeAllConditionVariable(&output.arrived);
  }
  AcquireSRWLockExclusive(&output.lock);
  output.ended = true;
  ReleaseSRWLockExclusive(&output.lock);
  WakeAllConditionVariable(&output.arrived);
  return 0;
}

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

// A handle of this process the child inherits: the pipe's write end, the standard error.
OwnedHandle InheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return OwnedHandle(copy);
}

class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(OwnedHandle process, std::shared_ptr<OutputPipe> output, OwnedHandle reader)
      : process_(std::move(process)), output_(std::move(output)), reader_(std::move(reader)) {}

  // The reader ends by itself when the last writer closes the pipe; it is not waited for, since
  // a process that the library started may hold the pipe open.
  ~WindowsChild() override { Kill(); }
  WindowsChild(const WindowsChild&) = delete;
  WindowsChild& operator=(const WindowsChild&) = delete;

  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) override {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    timed_out_ = false;
    AcquireSRWLockExclusive(&output_->lock);
    std::optional<std::string> line = TakeLine(deadline);
    ReleaseSRWLockExclusive(&output_->lock);
    return line;
  }

  bool timed_out() const override { return timed_out_; }

  void Kill() override {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT &&
        TerminateProcess(process_.get(), kKilledStatus)) {
      killed_ = true;
    }
  }

  ChildEnd Wait() override {
    WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    if (killed_) {
      return {ChildEnd::How::kKilled, code, "killed"};
    }
    return EndFromExitCode(code);
  }

 private:
  static constexpr UINT kKilledStatus = 1;

  // Under output_->lock.
  std::optional<std::string> TakeLine(ULONGLONG deadline) {
    for (;;) {
      std::string& text = output_->text;
      const size_t end = text.find('\n');
      if (end != std::string::npos || (output_->ended && !text.empty())) {
        std::string line = text.substr(0, end);
        text.erase(0, end == std::string::npos ? end : end + 1);
        // The child's C runtime writes its line breaks as CR LF.
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
        }
        return line;
      }
      if (output_->ended) {
        return std::nullopt;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) {
        timed_out_ = true;
        return std::nullopt;
      }
      SleepConditionVariableSRW(&output_->arrived, &output_->lock,
                                static_cast<DWORD>(deadline - now), 0);
    }
  }

  OwnedHandle process_;
  std::shared_ptr<OutputPipe> output_;
  OwnedHandle reader_;
  bool timed_out_ = false;
  bool killed_ = false;
};

// ---- What the process holds ----

// This process's handles, asked after one number at a time: handle numbers are multiples of
// four, given out from the lowest free one, so a long run of numbers that name none ends them.
int64_t HandlesByNumber() {
  constexpr uintptr_t kStep = 4;
  constexpr int kEmptyRun = 4096;
  int64_t count = 0;
  int empty = 0;
  for (uintptr_t value = kStep; empty < kEmptyRun; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      empty = 0;
    } else {
      ++empty;
    }
  }
  return count;
}

int64_t HandleCount() {
  DWORD count = 0;
  // Wine answers 0, a count no process has. Its table of every process's handles would have the
  // true one, but reading it can crash Wine's server while a process ends.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
    return count;
  }
  return HandlesByNumber();
}

int64_t ThreadCount() {
  const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 thread{};
  thread.dwSize = sizeof(thread);
  const DWORD self = GetCurrentProcessId();
  int64_t count = 0;
  for (BOOL more = snapshot.valid() && Thread32First(snapshot.get(), &thread); more;
       more = Thread32Next(snapshot.get(), &thread)) {
    count += thread.th32OwnerProcessID == self ? 1 : 0;
  }
  return count;
}

// The private memory committed in the whole address space: the heaps' and the stacks' pages.
// Not the working set, which also counts each page of a DLL's code the process happens to touch
// for the first time; nor GetProcessMemoryInfo's private bytes, which Wine answers with 0.
int64_t PrivateBytes() {
  int64_t total = 0;
  MEMORY_BASIC_INFORMATION region{};
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += static_cast<int64_t>(region.RegionSize);
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) {
      break;  // the top of the address space
    }
    address = next;
  }
  return total;
}

// ---- The library's identity ----

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};

void CheckStatus(NTSTATUS status, const char* what) {
  if (status < 0) {
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("SHA-256 through bcrypt.dll: ") + what + " failed with " +
                             hex.data());
  }
}

// SHA-256 through Windows' own CNG, fed from the file; the file's size is counted on the way.
std::string Sha256Of(const std::filesystem::path& file, uint64_t& size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  CheckStatus(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
              "opening the algorithm");
  const std::unique_ptr<void, AlgorithmCloser> algorithm_owner(algorithm);
  BCRYPT_HASH_HANDLE hash = nullptr;
  CheckStatus(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "creating the hash");
  const std::unique_ptr<void, HashCloser> hash_owner(hash);
  size = 0;
  ReadEachChunk(file, [&](const char* bytes, DWORD count) {
    size += count;
    // CNG takes its input as unsigned bytes, without writing to them.
    CheckStatus(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)), count, 0),
                "hashing");
  });
  std::array<UCHAR, 32> digest{};
  CheckStatus(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
              "finishing the hash");
  return HexText(digest);
}

// One string of the version resource's first language, or empty.
std::string VersionString(const std::vector<BYTE>& block, const std::wstring& language,
                          const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\" + language + L"\\" + key;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
    return {};
  }
  std::wstring_view text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') {
    text.remove_suffix(1);
  }
  return device::Utf8(text);
}

// The language and code page of the resource's strings, as the query spells them: "041904E3".
std::wstring VersionLanguage(const std::vector<BYTE>& block) {
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* value = nullptr;
  UINT length = 0;
  std::array<wchar_t, 9> text{};
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
      length >= sizeof(Translation)) {
    const auto* first = static_cast<const Translation*>(value);
    std::swprintf(text.data(), text.size(), L"%04X%04X", first->language, first->code_page);
    return text.data();
  }
  return L"040904B0";  // US English in UTF-16, the resource compilers' default
}

std::optional<std::string> VersionOf(const std::filesystem::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    parts.push_back("file version " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionLS)));
  }
  const std::wstring language = VersionLanguage(block);
  for (const auto& [key, label] :
       {std::pair{L"ProductName", "product "}, std::pair{L"CompanyName", "company "}}) {
    const std::string text = VersionString(block, language, key);
    if (!text.empty()) {
      parts.push_back(label + text);
    }
  }
  if (parts.empty()) {
    return std::nullopt;
  }
  std::string joined = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    joined += ", " + parts[i];
  }
  return joined;
}

// ---- The export table ----

// A PE file's bytes, read with every offset checked, since the file comes from outside.
class PeFile {
 public:
  PeFile(std::vector<char> bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}

  uint32_t U16(uint64_t offset) const {
    return static_cast<uint32_t>(Byte(offset) | Byte(offset + 1) << 8);
  }
  uint32_t U32(uint64_t offset) const { return U16(offset) | U16(offset + 2) << 16; }

  // The NUL-terminated text at offset.
  std::string Text(uint64_t offset) const {
    const size_t start = Index(offset);
    const char* begin = bytes_.data() + start;
    const void* end = std::memchr(begin, '\0', bytes_.size() - start);
    if (end == nullptr) {
      Fail("a name runs past the end of the file");
    }
    return {begin, static_cast<const char*>(end)};
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(name_ + " is not a Windows DLL that can be read: " + what);
  }

 private:
  size_t Index(uint64_t offset) const {
    if (offset >= bytes_.size()) {
      Fail("it ends too early");
    }
    return static_cast<size_t>(offset);
  }
  uint32_t Byte(uint64_t offset) const { return static_cast<unsigned char>(bytes_[Index(offset)]); }

  std::vector<char> bytes_;
  std::string name_;
};

// The file offset of an address relative to the image, through the section that holds it.
uint64_t FileOffset(const PeFile& pe, uint64_t sections, uint32_t section_count, uint32_t rva) {
  constexpr uint32_t kSectionSize = 40;
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint64_t section = sections + uint64_t{i} * kSectionSize;
    const uint32_t start = pe.U32(section + 12);
    const uint32_t raw_size = pe.U32(section + 16);
    if (rva >= start && rva - start < raw_size) {
      return uint64_t{pe.U32(section + 20)} + (rva - start);
    }
  }
  pe.Fail("an export lies outside every section");
}

std::vector<std::string> NamesOf(const PeFile& pe) {
  if (pe.U16(0) != 0x5A4D) {  // "MZ"
    pe.Fail("no MZ header");
  }
  const uint64_t header = pe.U32(0x3C);
  if (pe.U32(header) != 0x00004550) {  // "PE\0\0"
    pe.Fail("no PE header");
  }
  const uint32_t section_count = pe.U16(header + 6);
  const uint64_t optional = header + 24;
  const uint64_t sections = optional + pe.U16(header + 20);
  // The two widths differ only in where the data directories begin.
  uint64_t directories = 0;
  switch (pe.U16(optional)) {
    case 0x10B:
      directories = optional + 96;
      break;
    case 0x20B:
      directories = optional + 112;
      break;
    default:
      pe.Fail("an optional header of neither width");
  }
  if (pe.U32(directories - 4) == 0 || pe.U32(directories) == 0) {
    return {};  // no export directory: nothing exported
  }
  const uint64_t exports = FileOffset(pe, sections, section_count, pe.U32(directories));
  const uint32_t name_count = pe.U32(exports + 24);
  const uint32_t names_rva = pe.U32(exports + 32);
  std::vector<std::string> names;
  if (name_count == 0) {
    return names;
  }
  const uint64_t name_table = FileOffset(pe, sections, section_count, names_rva);
  pe.U32(name_table + 4 * uint64_t{name_count} - 4);  // the whole table lies in the file
  names.reserve(name_count);
  for (uint32_t i = 0; i < name_count; ++i) {
    names.push_back(
        pe.Text(FileOffset(pe, sections, section_count, pe.U32(name_table + 4 * uint64_t{i}))));
  }
  return names;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::StartSelf(const std::vector<std::string>& arguments) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot make a pipe for the child's output", error);
  }
  OwnedHandle pipe_reader(read_end);
  const OwnedHandle pipe_writer(write_end);
  const OwnedHandle child_output = InheritableCopy(write_end);
  if (!child_output.valid()) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot pass the pipe to the child", error);
  }
  const OwnedHandle child_errors = InheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const OwnedHandle child_input(CreateFileW(L"NUL", GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                            OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input.get();
  startup.hStdOutput = child_output.get();
  startup.hStdError = child_errors.get();
  const std::filesystem::path program = ModuleFile(nullptr);
  std::wstring command_line = CommandLine(program, arguments);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &started)) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot start " + device::Utf8(program.wstring()), error);
  }
  OwnedHandle process(started.hProcess);
  CloseHandle(started.hThread);

  auto output = std::make_shared<OutputPipe>(std::move(pipe_reader));
  auto* thread_share = new std::shared_ptr<OutputPipe>(output);
  const uintptr_t reader = _beginthreadex(nullptr, 0, ReadUntilEnd, thread_share, 0, nullptr);
  if (reader == 0) {
    delete thread_share;
    TerminateProcess(process.get(), 1);
    throw std::runtime_error("cannot start a thread to read the child's output");
  }
  return std::make_unique<WindowsChild>(std::move(process), std::move(output),
                                        OwnedHandle(reinterpret_cast<HANDLE>(reader)));
}

ResourceCounts CountResources() {
  ResourceCounts counts;
  counts.handles = HandleCount();
  counts.threads = ThreadCount();
  counts.memory_bytes = PrivateBytes();
  return counts;
}

LibraryIdentity IdentifyLibrary(const std::filesystem::path& file) {
  LibraryIdentity identity;
  identity.path = std::filesystem::absolute(file).lexically_normal();
  identity.sha256 = Sha256Of(identity.path, identity.size);
  identity.version = VersionOf(identity.path);
  return identity;
}

std::filesystem::path LoadedFileOf(const void* exported_symbol) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(exported_symbol), &module)) {
    const DWORD error = GetLastError();
    ThrowSystemError("no loaded module holds the address", error);
  }
  return ModuleFile(module);
}

std::vector<std::string> ExportedNames(const std::filesystem::path& file) {
  std::vector<char> bytes;
  ReadEachChunk(file, [&bytes](const char* chunk, DWORD count) {
    bytes.insert(bytes.end(), chunk, chunk + count);
  });
  return NamesOf(PeFile(std::move(bytes), device::Utf8(file.wstring())));
}

std::optional<uint32_t> BytesLeftOnStack([[maybe_unused]] const void* function,
                                         [[maybe_unused]] std::span<const uint32_t> arguments) {
#ifdef __i386__
  uint32_t bytes_left = 0;
  CallCountingStack(function, arguments.data(), static_cast<uint32_t>(arguments.size()),
                    &bytes_left);
  return bytes_left;
#else
  return std::nullopt;
#endif
}

}  // namespace check
