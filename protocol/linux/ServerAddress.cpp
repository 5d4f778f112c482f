/*
 * Finds the server's socket path, environment first, and packs a path into a socket address.
 */
#include "protocol/ServerAddress.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "protocol/SocketPath.h"

namespace protocol {
namespace {

const char* NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset; an empty XDG_RUNTIME_DIR would otherwise give
  // /z7315d.sock.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string DefaultServerAddress() {
  if (const char* socket = NonEmptyEnvironment("Z7315D_SOCKET")) {
    return socket;
  }
  if (const char* runtime = NonEmptyEnvironment("XDG_RUNTIME_DIR")) {
    return std::string(runtime) + "/z7315d.sock";
  }
  return "/tmp/z7315d-" + std::to_string(getuid()) + "/z7315d.sock";
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the NUL that memcpy copies with the path.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace protocol
