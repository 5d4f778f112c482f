/*
 * Implements SharedLibrary over the Windows loader, taking UTF-8 names and calling the wide
 * functions. Open() either throws with the system's reason or returns an object that frees the
 * module when it is destroyed.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "device/SharedLibrary.h"
#include "device/WindowsText.h"

namespace device {
namespace {

// Holds one reference to the module, so copying is ruled out: a copy would release it twice.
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
    // Read at once, before building the message makes other calls that could overwrite it.
    const DWORD error = GetLastError();
    throw LibraryError("cannot load " + file + ": " + ErrorText(error));
  }
  return std::make_unique<WindowsLibrary>(module);
}

const char* DeviceLibraryFileName() { return "Z7315d.dll"; }

std::filesystem::path ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  // A result equal to the buffer's size means the path was cut, so the buffer doubles, from 260 to
  // 520 and on, until the path and its terminator fit.
  while (GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer.data()).parent_path();
}

}  // namespace device
