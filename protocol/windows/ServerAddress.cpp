#include "protocol/ServerAddress.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "device/WindowsText.h"
#include "protocol/windows/UserIdentity.h"

namespace protocol {
namespace {

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";
// What the system takes for a pipe's name, the prefix included.
constexpr size_t kLongestPipeName = 256;

std::optional<std::wstring> NonEmptyEnvironment(const wchar_t* name) {
  std::vector<wchar_t> value(256);
  while (true) {
    const DWORD size =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      return std::nullopt;
    }
    if (size < value.size()) {
      return std::wstring(value.data(), size);
    }
    value.resize(size);
  }
}

bool IsNameCharacter(wchar_t character) {
  return (character >= L'a' && character <= L'z') || (character >= L'A' && character <= L'Z') ||
         (character >= L'0' && character <= L'9') || character == L'-' || character == L'_' ||
         character == L'.';
}

}  // namespace

std::string DefaultServerAddress() {
  if (std::optional<std::wstring> pipe = NonEmptyEnvironment(L"Z7315D_PIPE")) {
    return device::Utf8(*pipe);
  }
  // The library asks on every call while no server answers; the user never changes. Without a
  // SID to name it by, the name still differs from every user's own, and the check of the
  // server's user keeps out a server of another user all the same.
  static const std::string kOwnPipe =
      "\\\\.\\pipe\\z7315d-" + device::Utf8(CurrentUserSid().value_or(L"unknown-user"));
  return kOwnPipe;
}

bool IsPipeName(std::wstring_view name) {
  if (name.size() <= kPipePrefix.size() || name.size() > kLongestPipeName ||
      name.substr(0, kPipePrefix.size()) != kPipePrefix) {
    return false;
  }
  const std::wstring_view own = name.substr(kPipePrefix.size());
  // The system folds "." and ".." out of a path before it looks for the pipe, so either would
  // lead out of the pipes' folder; a slash counts as a backslash there.
  return own != L"." && own.find(L"..") == std::wstring_view::npos &&
         std::all_of(own.begin(), own.end(), IsNameCharacter);
}

}  // namespace protocol
