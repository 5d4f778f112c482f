// Where the device's levels go while it is started: the simulated device keeps them to itself,
// a DMX output sends them on.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/Protocol.h"

namespace server {

class Output {
 public:
  virtual ~Output() = default;

  // Told after every change of the started flag, the channel count or a level, from the serving
  // thread, with the levels of channels 1..count; returns without waiting for any device.
  virtual void Show(bool started, std::span<const uint8_t> levels) = 0;
  virtual protocol::OutputStatus Status() const = 0;
};

// The simulated device: its state is all there is, so nothing goes further.
class SimulatedOutput final : public Output {
 public:
  void Show(bool, std::span<const uint8_t>) override {}
  protocol::OutputStatus Status() const override { return {}; }
};

}  // namespace server
