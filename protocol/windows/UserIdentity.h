// Who the process's user is, and whether another process or a kernel object is theirs: the
// Windows form of the Unix socket's peer credentials, for both ends of the server's pipe.
#pragma once

#include <optional>
#include <string>

namespace protocol {

// The string form of the process's user SID ("S-1-5-21-..."), nothing when it cannot be read.
std::optional<std::wstring> CurrentUserSid();
// True when the process with that id runs as the process's own user; false when it does not or
// when that cannot be told.
bool ProcessOfCurrentUser(unsigned long pid);
// True when the kernel object's owner is the process's own user.
bool OwnedByCurrentUser(void* object);

}  // namespace protocol
