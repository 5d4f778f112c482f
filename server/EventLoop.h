// The server's single-threaded loop: accepts clients and answers them until a stop signal.
#pragma once

#include <ostream>

#include "server/DeviceState.h"
#include "server/Input.h"
#include "server/LoopWakeup.h"

namespace server {

// More clients than that are accepted and closed at once, so that they cannot use up the
// server's files.
inline constexpr size_t kClientLimit = 256;

struct LoopDescriptors {
  int listen;  // the listening socket
  int stop;    // readable once the server is to stop
};

// Serves every client of the listening socket until the stop descriptor becomes readable, and
// queues the packets that arrive from input. No client can stall the others, nor can the input:
// every socket is non-blocking, and a client that stops reading its replies is not read from
// until they drain. A client that subscribed is told the device's changes
// (server/Subscription.h). The loop sleeps until a descriptor is ready, an update or the input is
// due, or wakeup is woken, which the output's thread does when what it reports of itself changes.
void RunEventLoop(const LoopDescriptors& descriptors, DeviceState& device, Input& input,
                  LoopWakeup& wakeup, std::ostream* log);

}  // namespace server
