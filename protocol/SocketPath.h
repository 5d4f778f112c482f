// The Unix socket address of a path, for the server, its clients and the tests' peers.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace protocol {

// Fills a socket address for path; false when the path is empty or too long to fit, since a
// truncated path would name a different socket.
bool FillAddress(const std::string& path, sockaddr_un& address);

}  // namespace protocol
