// A shared library opened by path or by bare name, with symbols looked up by name.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace device {

class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  // A bare file name is searched on the system's library path; a path (UTF-8) is opened as it
  // is.
  // Throws LibraryError naming the file and the system's reason.
  static std::unique_ptr<SharedLibrary> Open(const std::string& file);

  virtual ~SharedLibrary() = default;
  // The address of an exported symbol, or nullptr when the library has none by that name.
  virtual void* Symbol(const char* name) const = 0;
};

// The file name of the device library on this platform.
const char* DeviceLibraryFileName();

// The folder that holds the running program.
std::filesystem::path ProgramFolder();

// A path as UTF-8 text, whatever the system's code page.
inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// UTF-8 text as a path, whatever the system's code page.
inline std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace device
