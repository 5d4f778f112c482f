#include "server/windows/PipeSecurity.h"

// After windows.h, which it needs.
#include <sddl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "device/OwnedHandle.h"
#include "device/WindowsText.h"
#include "protocol/windows/UserIdentity.h"

namespace server {

PipeSecurity::PipeSecurity() {
  const std::optional<std::wstring> user = protocol::CurrentUserSid();
  if (!user) {
    throw std::runtime_error("cannot tell this process's user, for whom alone the pipe is");
  }
  // P: the DACL inherits nothing; one ACE allows the user everything, and nobody else anything.
  const std::wstring text = L"O:" + *user + L"D:P(A;;GA;;;" + *user + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                            &descriptor_, nullptr)) {
    const DWORD error = GetLastError();
    throw std::runtime_error("cannot make the pipe's security descriptor: " +
                             device::ErrorText(error));
  }
  attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
}

PipeSecurity::~PipeSecurity() { LocalFree(descriptor_); }

bool ClientIsOfThisUser(HANDLE instance) {
  // The client's own token, at the identification level it connected with, rather than its
  // process id, which a process that has ended leaves to the next.
  if (!ImpersonateNamedPipeClient(instance)) {
    return false;
  }
  HANDLE token = nullptr;
  const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
  if (!RevertToSelf()) {
    // The loop would go on as the client, whatever it answered.
    throw std::runtime_error("cannot stop acting as a client: " +
                             device::ErrorText(GetLastError()));
  }
  const device::OwnedHandle owned(opened ? token : nullptr);
  return opened && protocol::TokenOfCurrentUser(token);
}

}  // namespace server
