// Where the device's levels go while it is started: the simulated device keeps them to itself,
// a DMX output sends them on.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/Protocol.h"

namespace server {

// One DMX512 frame: the level of every slot, slot 1 first.
using DmxFrame = std::array<uint8_t, protocol::kChannelCount>;

class Output {
 public:
  virtual ~Output() = default;

  // Told after every change of the started flag or of the frame, from the serving thread; returns
  // without waiting for any device.
  virtual void Show(bool started, const DmxFrame& frame) = 0;
  virtual protocol::OutputStatus Status() const = 0;
};

// The simulated device: its state is all there is, so nothing goes further.
class SimulatedOutput final : public Output {
 public:
  void Show(bool, const DmxFrame&) override {}
  protocol::OutputStatus Status() const override { return {}; }
};

}  // namespace server
