#include "protocol/windows/UserIdentity.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <vector>

namespace protocol {
namespace {

// The token's user, as GetTokenInformation gives it; empty when it cannot be read.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
    user.clear();
  }
  CloseHandle(token);
  return user;
}

PSID SidOf(std::vector<unsigned char>& token_user) {
  return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

}  // namespace

std::optional<std::wstring> CurrentUserSid() {
  std::vector<unsigned char> user = TokenUserOf(GetCurrentProcess());
  wchar_t* text = nullptr;
  if (user.empty() || !ConvertSidToStringSidW(SidOf(user), &text)) {
    return std::nullopt;
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

bool ProcessOfCurrentUser(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    return false;
  }
  std::vector<unsigned char> theirs = TokenUserOf(process);
  CloseHandle(process);
  std::vector<unsigned char> ours = TokenUserOf(GetCurrentProcess());
  return !theirs.empty() && !ours.empty() && EqualSid(SidOf(theirs), SidOf(ours)) != 0;
}

}  // namespace protocol
