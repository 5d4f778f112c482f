// Who may use the server's pipe: its user alone, by the pipe's security descriptor and by a look
// at each client's process.
#pragma once

#include <windows.h>

namespace server {

class PipeSecurity {
 public:
  // The descriptor: this user owns the pipe, and its protected DACL holds one ACE, which lets in
  // this user. Throws std::runtime_error when the user or the descriptor cannot be had.
  PipeSecurity();
  ~PipeSecurity();
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;

  // For CreateNamedPipeW; not inherited.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Whether the client connected to the pipe instance runs as this user at no lower integrity, by
// its token: false for another user's, a lower integrity's, and one whose token cannot be had
// (an anonymous client). The system lends the token only once the client's first bytes were
// read. Throws std::runtime_error when the thread cannot be given back its own.
bool ClientIsOfThisUser(HANDLE instance);

}  // namespace server
