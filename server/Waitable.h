// What the serving loop can wait on, named without the system's type.
#pragma once

#include <cstdint>

namespace server {

// A descriptor on Linux, a HANDLE on Windows: the system's part makes it and reads it, and the
// core only hands it on.
enum class Waitable : std::intptr_t {};

}  // namespace server
