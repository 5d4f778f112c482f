// The conversions between the program's UTF-8 text and the Windows API's UTF-16, in one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace device {

// Invalid UTF-8 becomes U+FFFD, so a bad byte never loses the rest of the text.
std::wstring Utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8(std::wstring_view utf16);

// The system's text for an error code, in UTF-8, without its closing full stop. The caller reads
// the code right after the call that failed: whatever runs after it may overwrite the last error.
std::string ErrorText(unsigned long code);

// The program's wide arguments as UTF-8, with the array of pointers to them that a command line
// parser of narrow arguments takes, ending in a null pointer.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, const wchar_t* const* argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

}  // namespace device
