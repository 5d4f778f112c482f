// Who this process runs as, and whether another process runs as the same user.
#pragma once

#include <optional>
#include <string>

namespace protocol {

// The string SID of the process's user ("S-1-5-21-..."); nothing when it cannot be told.
std::optional<std::wstring> CurrentUserSid();
// Whether process pid runs as this process's user; false when it cannot be told.
bool ProcessOfCurrentUser(unsigned long pid);

}  // namespace protocol
