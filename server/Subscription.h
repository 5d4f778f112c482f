// What one client that subscribed is told of the device's changes, and when.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"
#include "server/DeviceState.h"

namespace server {

// A subscriber gets one update per this interval at most.
inline constexpr std::chrono::milliseconds kUpdateInterval{50};

// The first change after a quiet interval goes out at once, with the state it made; the changes
// within kUpdateInterval of an update are folded into the next one, sent when the interval is
// over. Nothing is queued while the client has not taken everything sent to it before: once it
// has, it gets the state as it is then, counting every change it missed, so a client that does
// not read costs the server one update at most. The changes are the device's own count.
class Subscription {
 public:
  using Clock = std::chrono::steady_clock;

  // From now on the device's changes after the state the client was just sent are told, and
  // with tells_restores each update that follows a restore is led by a Restored notice.
  void Start(const DeviceState& device, bool tells_restores) {
    told_ = device.changes();
    restores_told_ = tells_restores ? std::optional(device.restores().restores) : std::nullopt;
  }
  bool active() const { return told_.has_value(); }

  // Whether an update is to go out now: the device changed since the client was last told, its
  // interval is over, and it has taken everything sent to it (out is empty).
  bool UpdateReady(const DeviceState& device, Clock::time_point now,
                   const std::vector<uint8_t>& out) const;
  // Appends an update with status, the device's state now, to the client's unsent bytes out;
  // for when UpdateReady.
  void Tell(const DeviceState& device, const protocol::Status& status, Clock::time_point now,
            std::vector<uint8_t>& out);
  // When an update is to go out, provided out is empty by then; nothing while no change waits.
  std::optional<Clock::time_point> NextUpdateAt(const DeviceState& device) const;

 private:
  // The device's count of changes when the client was last told, nothing before Start.
  std::optional<uint64_t> told_;
  // The device's count of restores when the client was last told; nothing for a client of a
  // version before the notice.
  std::optional<uint32_t> restores_told_;
  Clock::time_point quiet_until_{};
};

}  // namespace server
