// What other threads hand the serving loop: each wake carries its cause.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "server/Platform.h"

namespace server {

enum class LoopEvent : uint8_t {
  // What the output reports of itself changed (server/Output.h).
  kOutputChanged,
  kEventKinds
};

// As olad's threads post work to its loop: the event is noted, then the loop's wakeup is woken,
// and the loop takes what was noted. A wake with nothing noted changes nothing. Events of one
// kind posted before the loop takes them are taken once, as one change of what the output
// reports is all the loop needs to count however many it made meanwhile. Without a lock, as the
// MinGW C++ library has no threads of its own.
class LoopEvents {
 public:
  explicit LoopEvents(LoopWakeup& wakeup) : wakeup_(wakeup) {}

  // From any thread; never waits for the loop.
  void Post(LoopEvent event);
  // By the loop, once the wakeup was ready: the kinds posted since the last Take, in the order
  // of their kinds.
  std::vector<LoopEvent> Take();

 private:
  LoopWakeup& wakeup_;
  // A bit a kind.
  std::atomic<uint32_t> posted_{0};
};

}  // namespace server
