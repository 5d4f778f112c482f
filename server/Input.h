// Where the device's IR packets come from besides `device-server ir`: nowhere else, or a
// daemon's socket that the serving loop reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"
#include "server/Waitable.h"

namespace server {

using device::IrPacket;

// What one read of the input brought.
struct InputReading {
  // Oldest first.
  std::vector<IrPacket> packets;
  // What Status() reports changed with the read, such as the daemon coming or going.
  bool status_changed = false;
};

class Input {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Input() = default;

  // What the serving loop waits on for the input to be readable, nothing while there is none.
  virtual std::optional<Waitable> waitable() const = 0;
  // When the serving loop is to call Read even though nothing became readable, if ever.
  virtual std::optional<Clock::time_point> TimedReadAt() const = 0;
  // Called from the serving loop once waitable() is ready or TimedReadAt() has come; never
  // waits.
  virtual InputReading Read() = 0;
  virtual protocol::InputStatus Status() const = 0;
};

// The simulated device alone: what `device-server ir` queues is all that arrives.
class SimulatedInput final : public Input {
 public:
  std::optional<Waitable> waitable() const override { return std::nullopt; }
  std::optional<Clock::time_point> TimedReadAt() const override { return std::nullopt; }
  InputReading Read() override { return {}; }
  protocol::InputStatus Status() const override { return {}; }
};

}  // namespace server
