// The conversions between the program's UTF-8 text and the Windows API's UTF-16, in one place.
#pragma once

#include <string>
#include <string_view>

namespace device {

// Invalid UTF-8 becomes U+FFFD, so a bad byte never loses the rest of the text.
std::wstring Utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8(std::wstring_view utf16);

// The system's text for an error code, in UTF-8, without its closing full stop. The caller reads
// the code right after the call that failed: whatever runs after it may overwrite the last error.
std::string ErrorText(unsigned long code);

}  // namespace device
