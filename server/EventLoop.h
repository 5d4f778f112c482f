// The server's single-threaded loop: accepts clients and answers them until a stop signal.
#pragma once

#include <ostream>

#include "server/DeviceState.h"
#include "server/Input.h"

namespace server {

// More clients than that are accepted and closed at once, so that they cannot use up the
// server's files.
inline constexpr size_t kClientLimit = 256;

// Serves every client of listen_fd until stop_fd becomes readable, and queues the packets that
// arrive from input. No client can stall the others, nor can the input: every socket is
// non-blocking, and a client that stops reading its replies is not read from until they drain.
// A client that subscribed is told each change of the device (server/Subscription.h).
void RunEventLoop(int listen_fd, int stop_fd, DeviceState& device, Input& input, std::ostream* log);

}  // namespace server
