// Where the device server listens, as both the library and the server find it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace protocol {

// $Z7315D_SOCKET when set, else $XDG_RUNTIME_DIR/z7315d.sock, else z7315d.sock in a per-user
// folder under /tmp that the server creates for its user alone.
std::string DefaultSocketPath();

// Fills a socket address for path; false when the path is empty or too long to fit, since a
// truncated path would name a different socket.
bool FillAddress(const std::string& path, sockaddr_un& address);

}  // namespace protocol
