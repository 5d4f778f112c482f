// Where the device server listens, as both the library and the server find it.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// On Linux a Unix socket's path: $Z7315D_SOCKET when set, else $XDG_RUNTIME_DIR/z7315d.sock,
// else z7315d.sock in a per-user folder under /tmp that the server creates for its user alone.
// On Windows a named pipe's name: %Z7315D_PIPE% when set, else \\.\pipe\z7315d- and the user's
// SID, so that every user has a pipe of their own.
std::string DefaultServerAddress();

#ifdef _WIN32
// What a pipe's name must be for the server to make it and the library to open it: the local
// pipes' folder (\\.\pipe\ NAME) and one name of letters, digits, '-', '_' and '.' without "..",
// 256 characters at most in all. Anything else could name a file, a device or a remote
// machine's pipe.
bool IsPipeName(std::wstring_view name);
// That rule, for the errors that refuse a name.
inline constexpr const char* kPipeNameRule =
    "\\\\.\\pipe\\ and one name of letters, digits, '-', '_' and '.' without \"..\", at most 256 "
    "characters in all";
#endif

}  // namespace protocol
