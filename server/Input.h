// Where the device's IR packets come from besides `device-server ir`: nowhere else, or a
// daemon's socket that the serving loop reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"

namespace server {

using device::IrPacket;

class Input {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Input() = default;

  // The descriptor for the serving loop to poll for reading, or -1 while there is none.
  virtual int fd() const = 0;
  // When the serving loop is to call ReadPackets even though fd() has nothing to read, if ever.
  virtual std::optional<Clock::time_point> Due() const = 0;
  // Called from the serving loop once fd() is readable or Due() has come; never waits. Returns
  // the packets that arrived, oldest first.
  virtual std::vector<IrPacket> ReadPackets() = 0;
  virtual protocol::InputStatus Status() const = 0;
};

// The simulated device alone: what `device-server ir` queues is all that arrives.
class SimulatedInput final : public Input {
 public:
  int fd() const override { return -1; }
  std::optional<Clock::time_point> Due() const override { return std::nullopt; }
  std::vector<IrPacket> ReadPackets() override { return {}; }
  protocol::InputStatus Status() const override { return {}; }
};

}  // namespace server
