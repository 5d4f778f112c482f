/*
 * Compares the user SID and integrity level of a token, process, kernel object or pipe with those
 * of this process. The pipe check starts from the pipe's own owner and label, then goes through
 * its server's process id to that process's token. Whatever the system does not tell becomes an
 * empty buffer, a null SID or an empty optional, and the comparisons take each of these as a no.
 * No state is kept between calls.
 */
#include "protocol/windows/UserIdentity.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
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
  DWORD size = 0;
  // Called without a buffer to learn the size needed; size stays 0 when the token cannot be
  // queried at all.
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  return buffer;
}

// The last sub-authority of an integrity label's SID: its level (SECURITY_MANDATORY_*_RID).
DWORD LevelOf(PSID label) {
  // Sub-authorities count from 0: S-1-16-8192, the Medium label, has one, so index 0 gives 8192.
  return *GetSidSubAuthority(label, *GetSidSubAuthorityCount(label) - 1);
}

std::optional<DWORD> IntegrityOf(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  return LevelOf(reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid);
}

// This process's token, opened once per question.
device::OwnedHandle OwnToken() {
  HANDLE token = nullptr;
  return device::OwnedHandle(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ? token
                                                                                        : nullptr);
}

// The SID points into token_user, so that buffer must outlive it unchanged.
PSID SidIn(std::vector<BYTE>& token_user) {
  return token_user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

// Two SIDs that could not be read are not the same user: null on either side gives false before
// EqualSid sees it.
bool SameSid(PSID first, PSID second) {
  return first != nullptr && second != nullptr && EqualSid(first, second) != FALSE;
}

// The level of the object's integrity label; an object without one is taken as Medium, as the
// system takes it.
std::optional<DWORD> LabelOf(HANDLE object) {
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, &sacl, &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // sacl points into the descriptor, so the entries must be read before this frees it.
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  DWORD level = SECURITY_MANDATORY_MEDIUM_RID;
  for (DWORD i = 0; sacl != nullptr && i < sacl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(sacl, i, &ace) &&
        static_cast<ACE_HEADER*>(ace)->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
      level = LevelOf(&static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart);
    }
  }
  return level;
}

}  // namespace

std::optional<std::wstring> CurrentUserSid() {
  const device::OwnedHandle own = OwnToken();
  std::vector<BYTE> user = own ? TokenUser(own.get()) : std::vector<BYTE>{};
  wchar_t* text = nullptr;
  if (SidIn(user) == nullptr || !ConvertSidToStringSidW(SidIn(user), &text)) {
    return std::nullopt;
  }
  // The system allocated the text; the returned string is a copy made before it is freed.
  const std::unique_ptr<wchar_t, LocalFreer> owned(text);
  return std::wstring(text);
}

bool TokenOfCurrentUser(void* token) {
  const device::OwnedHandle own = OwnToken();
  if (!own) {
    return false;
  }
  std::vector<BYTE> theirs = TokenUser(token);
  std::vector<BYTE> ours = TokenUser(own.get());
  const std::optional<DWORD> their_level = IntegrityOf(token);
  const std::optional<DWORD> our_level = IntegrityOf(own.get());
  // A Medium process (8192) accepts a High token (12288) and refuses a Low one (4096).
  return SameSid(SidIn(theirs), SidIn(ours)) && their_level && our_level &&
         *their_level >= *our_level;
}

bool ProcessOfCurrentUser(unsigned long pid) {
  if (pid == 0) {
    return false;
  }
  const device::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE token = nullptr;
  if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token)) {
    return false;
  }
  const device::OwnedHandle owned(token);
  return TokenOfCurrentUser(token);
}

bool OwnedByCurrentUser(void* object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner points into the descriptor, which must therefore live until SameSid has compared it.
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  const device::OwnedHandle own = OwnToken();
  std::vector<BYTE> ours = own ? TokenUser(own.get()) : std::vector<BYTE>{};
  const std::optional<DWORD> label = LabelOf(object);
  const std::optional<DWORD> our_level = own ? IntegrityOf(own.get()) : std::nullopt;
  // The cap at Medium lets a High process accept an unlabelled object, which counts as Medium; a
  // Low process still accepts a Low label.
  return SameSid(owner, SidIn(ours)) && label && our_level &&
         *label >= std::min<DWORD>(*our_level, SECURITY_MANDATORY_MEDIUM_RID);
}

bool PipeServedForCurrentUser(void* pipe) {
  ULONG server = 0;
  // The order matters: server holds an id only once GetNamedPipeServerProcessId has succeeded, and
  // a 0 is accepted only after the owner and label have passed.
  return GetFileType(pipe) == FILE_TYPE_PIPE && OwnedByCurrentUser(pipe) &&
         GetNamedPipeServerProcessId(pipe, &server) &&
         (server == 0 || ProcessOfCurrentUser(server));
}

}  // namespace protocol
