#include <windows.h>

#include <string>
#include <vector>

#include "device/SharedLibrary.h"
#include "device/WindowsText.h"

namespace device {
namespace {

// The system's text for an error code, which the caller read right after the call that failed:
// whatever runs after it, building a message too, may overwrite the last error.
std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = text ? Utf8(text) : "error " + std::to_string(code);
  LocalFree(text);
  // The system's text ends in a full stop and a line break, which would split the message that
  // quotes it.
  reason.erase(reason.find_last_not_of(" \r\n.") + 1);
  return reason;
}

class WindowsLibrary final : public SharedLibrary {
 public:
  explicit WindowsLibrary(HMODULE module) : module_(module) {}
  ~WindowsLibrary() override { FreeLibrary(module_); }
  WindowsLibrary(const WindowsLibrary&) = delete;
  WindowsLibrary& operator=(const WindowsLibrary&) = delete;

  void* Symbol(const char* name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& file) {
  // Wide, so that a folder named outside the system's ANSI code page loads too.
  HMODULE module = LoadLibraryW(Utf16(file).c_str());
  if (module == nullptr) {
    const DWORD error = GetLastError();
    throw LibraryError("cannot load " + file + ": " + ErrorText(error));
  }
  return std::make_unique<WindowsLibrary>(module);
}

const char* DeviceLibraryFileName() { return "Z7315d.dll"; }

std::filesystem::path ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer.data()).parent_path();
}

}  // namespace device
