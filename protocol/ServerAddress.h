// Where the device server listens, as both the library and the server find it.
#pragma once

#include <string>

namespace protocol {

// On Linux a Unix socket's path: $Z7315D_SOCKET when set, else $XDG_RUNTIME_DIR/z7315d.sock,
// else z7315d.sock in a per-user folder under /tmp that the server creates for its user alone.
// On Windows a named pipe's name: %Z7315D_PIPE% when set, else \\.\pipe\z7315d- and the user's
// SID, so that every user has a pipe of their own.
std::string DefaultServerAddress();

}  // namespace protocol
