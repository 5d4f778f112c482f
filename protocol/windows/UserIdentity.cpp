/*
 * Decides whether a process or a kernel object belongs to the current user by comparing user SIDs.
 * The SIDs of processes come from their access tokens, an object's from its owner entry. A query
 * that fails yields an empty buffer or a null SID, and neither ever compares equal, so an identity
 * that cannot be read counts as someone else's.
 */
#include "protocol/windows/UserIdentity.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <vector>

#include "device/OwnedHandle.h"

namespace protocol {
namespace {

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The token's user, in the buffer that holds it.
std::vector<BYTE> TokenUser(HANDLE token) {
  // The first call passes no buffer and only reports the size needed, because the length of a SID
  // varies.
  DWORD size = 0;
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  return buffer;
}

std::vector<BYTE> UserOfProcess(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return {};
  }
  const device::OwnedHandle owned(token);
  return TokenUser(token);
}

// The result points into token_user, so that buffer must outlive it and stay unchanged.
PSID SidIn(std::vector<BYTE>& token_user) {
  return token_user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

bool SameSid(PSID first, PSID second) {
  return first != nullptr && second != nullptr && EqualSid(first, second) != FALSE;
}

}  // namespace

std::optional<std::wstring> CurrentUserSid() {
  std::vector<BYTE> user = UserOfProcess(GetCurrentProcess());
  wchar_t* text = nullptr;
  if (SidIn(user) == nullptr || !ConvertSidToStringSidW(SidIn(user), &text)) {
    return std::nullopt;
  }
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return std::wstring(text);
}

bool ProcessOfCurrentUser(unsigned long pid) {
  const device::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    return false;
  }
  std::vector<BYTE> theirs = UserOfProcess(process.get());
  std::vector<BYTE> ours = UserOfProcess(GetCurrentProcess());
  return SameSid(SidIn(theirs), SidIn(ours));
}

bool OwnedByCurrentUser(void* object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner points into the descriptor, which is therefore freed only after the comparison.
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  std::vector<BYTE> ours = UserOfProcess(GetCurrentProcess());
  return SameSid(owner, SidIn(ours));
}

}  // namespace protocol
