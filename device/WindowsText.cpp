/*
 * Converts between UTF-8 and Windows' UTF-16, and builds error messages and an argument list on
 * top of that. Both conversions call the system twice, first to measure and then to fill a string
 * of that length.
 */
#include "device/WindowsText.h"

#include <windows.h>

namespace device {

// Empty text returns early because the system call treats a length of zero as an error. The
// explicit size means the view needs no terminator and none is counted.
std::wstring Utf16(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// Windows allocates the text, so it is copied before LocalFree(). For a code without a text the
// pointer stays null and the result is like "error 12345".
std::string ErrorText(unsigned long code) {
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

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
  for (int i = 0; i < argc; ++i) {
    arguments_.push_back(Utf8(argv[i]));
  }
  // Pointers are taken only once all strings are in place, since a growing vector may move them.
  for (std::string& argument : arguments_) {
    pointers_.push_back(argument.data());
  }
  // Keeps the C convention that argv[argc] is null.
  pointers_.push_back(nullptr);
}

}  // namespace device
