/*
 * Implements SharedLibrary over dlopen, and finds the program's folder through /proc. Open()
 * either throws with the loader's reason or returns an object that closes the handle when it is
 * destroyed.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <system_error>

#include "device/SharedLibrary.h"

namespace device {
namespace {

// Sole owner of a handle that Open() has found not null; a copy would close it twice.
class PosixLibrary final : public SharedLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { dlclose(handle_); }
  PosixLibrary(const PosixLibrary&) = delete;
  PosixLibrary& operator=(const PosixLibrary&) = delete;

  void* Symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& file) {
  // RTLD_NOW brings unresolved functions to light here rather than at a first call.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, which must not be added to a string.
    const char* reason = dlerror();
    throw LibraryError("cannot load " + file + ": " + (reason ? reason : "unknown error"));
  }
  return std::make_unique<PosixLibrary>(handle);
}

const char* DeviceLibraryFileName() { return "libZ7315d.so"; }

std::filesystem::path ProgramFolder() {
  std::error_code error;
  // The link leads to the running executable, however it was started; if it cannot be read, the
  // current folder is returned.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : program.parent_path();
}

}  // namespace device
