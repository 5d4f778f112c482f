#include "trace/Platform.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "device/WindowsText.h"

namespace trace::platform {
namespace {

HMODULE ThisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisLibrary), &module);
  return module;
}

int64_t Frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

}  // namespace

int64_t ClockNs() {
  static const int64_t frequency = Frequency();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // In two parts, so that the product does not overflow after days of uptime.
  return now.QuadPart / frequency * 1'000'000'000 +
         now.QuadPart % frequency * 1'000'000'000 / frequency;
}

int64_t WallNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const int64_t ticks =
      static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
  // 100 ns ticks since 1601.
  constexpr int64_t kTicksTo1970 = 116'444'736'000'000'000;
  return (ticks - kTicksTo1970) * 100;
}

uint64_t ThreadId() { return GetCurrentThreadId(); }
uint32_t ProcessId() { return GetCurrentProcessId(); }

std::string LibraryFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (GetModuleFileNameW(ThisLibrary(), buffer.data(), static_cast<DWORD>(buffer.size())) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  std::wstring path(buffer.data());
  path.erase(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/"));
  return device::Utf8(path);
}

std::optional<std::string> Environment(const char* name) {
  const std::wstring wide_name = device::Utf16(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size <= 1) {
    return std::nullopt;
  }
  std::vector<wchar_t> value(size);
  GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  return device::Utf8(value.data());
}

// Unloaded while its writer runs, the writer's code would go from under it; and the loader's
// lock, held while a library unloads, keeps the writer from ending. Pinned, it goes with the
// process, whose other threads are gone by then.
void PinLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&ThisLibrary), &module);
}

void Warn(std::string_view text) {
  const std::string line = "Z7315d.dll (trace): " + std::string(text) + "\r\n";
  OutputDebugStringA(line.c_str());
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void AtFork(void (*)(), void (*)(), void (*)()) {}

OutputFile::OutputFile(const std::string& path)
    : handle_(reinterpret_cast<intptr_t>(
          CreateFileW(device::Utf16(path).c_str(), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path + ": " + device::ErrorText(GetLastError()));
  }
}

OutputFile::~OutputFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void OutputFile::Write(std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

namespace {

struct Start {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI RunStart(void* data) {
  const Start begin = *static_cast<Start*>(data);
  delete static_cast<Start*>(data);
  begin.run(begin.argument);
  return 0;
}

}  // namespace

Thread::Thread(void (*run)(void*), void* argument) {
  auto* start = new Start{run, argument};
  const HANDLE thread = CreateThread(nullptr, 0, RunStart, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    throw std::runtime_error("cannot start the trace's writer: " +
                             device::ErrorText(GetLastError()));
  }
  handle_ = reinterpret_cast<intptr_t>(thread);
}

void Thread::Join() {
  if (handle_ != 0) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = 0;
  }
}

Thread::~Thread() { Join(); }

}  // namespace trace::platform
