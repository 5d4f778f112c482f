#include "protocol/ServerAddress.h"

#include <windows.h>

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
  return name.size() > kPipePrefix.size() && name.size() <= kLongestPipeName &&
         name.substr(0, kPipePrefix.size()) == kPipePrefix &&
         name.find(L'\\', kPipePrefix.size()) == std::wstring_view::npos;
}

}  // namespace protocol
