#include "server/windows/PipeSecurity.h"

// After windows.h, which it needs.
#include <sddl.h>

#include <optional>
#include <stdexcept>
#include <string>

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
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(instance, &pid)) {
    return false;
  }
  // Wine answers 0 for every client: there the descriptor, which lets in this user alone, is
  // all that keeps others out.
  return pid == 0 || protocol::ProcessOfCurrentUser(pid);
}

}  // namespace server
