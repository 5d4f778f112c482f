// What one client that subscribed is told of the device's changes, and when.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"

namespace server {

// A subscriber gets one update per this interval at most.
inline constexpr std::chrono::milliseconds kUpdateInterval{50};

// The first change after a quiet interval goes out at once, with the state it made; the changes
// within kUpdateInterval of an update are folded into the next one, sent when the interval is
// over. Nothing is queued while the client has not taken everything sent to it before: once it
// has, it gets the state as it is then, counting every change it missed, so a client that does
// not read costs the server one update at most.
class Subscription {
 public:
  using Clock = std::chrono::steady_clock;

  // From now on the changes from status, which the client was sent, are told.
  void Start(const protocol::Status& status) {
    last_ = status;
    unsent_changes_ = 0;
  }
  bool active() const { return last_.has_value(); }

  // Takes the device's state now, after a change or to look for one, and appends an update to
  // the client's unsent bytes out when one is due.
  void Note(const protocol::Status& status, Clock::time_point now, std::vector<uint8_t>& out);
  // When an update is to go out, provided out is empty by then; nothing while no change waits.
  std::optional<Clock::time_point> Due() const;

 private:
  // The state last noted, nothing before Start.
  std::optional<protocol::Status> last_;
  // The changes noted since the last update.
  uint32_t unsent_changes_ = 0;
  Clock::time_point quiet_until_{};
};

}  // namespace server
