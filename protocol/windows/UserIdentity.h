// Who the process's user is, and whether another process, a token or a kernel object is theirs:
// the Windows form of the Unix socket's peer credentials, for both ends of the server's pipe.
// Another's is taken as this user's only when it is of the same user and of an integrity level
// not below this process's own, so that a sandboxed or low-integrity process of the user is not.
#pragma once

#include <optional>
#include <string>

namespace protocol {

// The string form of the process's user SID ("S-1-5-21-..."), nothing when it cannot be read.
std::optional<std::wstring> CurrentUserSid();
// Whether the token (an access token's HANDLE) is this user's, as above; false when that cannot
// be told.
bool TokenOfCurrentUser(void* token);
// The same for the process with that id; false for an id of 0, which names no process.
bool ProcessOfCurrentUser(unsigned long pid);
// True when the kernel object's owner is this user and its integrity label, Medium when it has
// none, is not below the lower of this process's level and Medium: a low-integrity process's
// objects are labelled Low.
bool OwnedByCurrentUser(void* object);

// Device levels and IR packets are this user's business: a pipe that someone else, or a
// sandboxed process of the user, created where the server should be is not talked to. The pipe
// itself tells first: its owner, which its maker can set to no other user, and its integrity
// label. Then the server's process, by the id the system names, must be this user's at no lower
// integrity. Wine names no process for a pipe (it answers 0): there the pipe alone decides.
bool PipeServedForCurrentUser(void* pipe);

}  // namespace protocol
