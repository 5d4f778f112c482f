// Windows' listener: a named pipe of this user's alone, which the serving loop makes a new
// instance of for each client.
#pragma once

#include <string>

#include "device/OwnedHandle.h"
#include "server/Platform.h"
#include "server/windows/PipeSecurity.h"

namespace server {

using device::IsValid;
using device::OwnedHandle;

struct Listener::State {
  std::string address;
  std::wstring name;
  PipeSecurity security;
  // Made by Listener::Open, so that nobody can take the name before the loop runs; the loop
  // takes it for its first listening instance.
  OwnedHandle first;
};

// A new instance of the listener's pipe: overlapped, in byte mode, for local clients only and
// with the listener's security. Throws std::runtime_error naming the pipe.
OwnedHandle CreateInstance(Listener::State& listener);

}  // namespace server
