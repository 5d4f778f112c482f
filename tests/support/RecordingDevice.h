// A device that records every call into a shared trace and answers from settable results.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "device/Device.h"

namespace test_support {

// One ordered list of everything that happened: library calls, log lines, captions, states.
using Trace = std::vector<std::string>;

// Each override first records its call with the arguments as text, then answers from the public
// fields, which a test may change between calls. SetData(3, 128) adds "call SetData(3, 128)".
// Calls do not influence each other: Connected returns its field whether or not StartDevice came
// first.
class RecordingDevice final : public device::Device {
 public:
  // Keeps a reference, so the trace must outlive the device.
  explicit RecordingDevice(Trace& trace) : trace_(trace) {}

  void StartDevice() override { Record("StartDevice()"); }
  void StopDevice() override { Record("StopDevice()"); }
  void SetChannelCount(int32_t count) override {
    Record("SetChannelCount(" + std::to_string(count) + ")");
  }
  void SetData(int32_t channel, int32_t level) override {
    Record("SetData(" + std::to_string(channel) + ", " + std::to_string(level) + ")");
  }
  void SetAllData(int32_t level) override { Record("SetAllData(" + std::to_string(level) + ")"); }
  bool Connected() override {
    Record("Connected()");
    return connected;
  }
  bool EnterBootBlock() override {
    Record("EnterBootBlock()");
    return boot_block_sent;
  }
  int32_t GetMaxChanel() override {
    Record("GetMaxChanel()");
    return max_channels;
  }
  bool GetIrCode(device::IrPacket& bytes) override {
    Record("GetIrCode()");
    // An empty queue leaves bytes untouched, though the call is already recorded. Packets come out
    // in the order they were queued, each once.
    if (ir_packets.empty()) {
      return false;
    }
    bytes = ir_packets.front();
    ir_packets.pop_front();
    return true;
  }

  bool connected = true;
  bool boot_block_sent = true;
  int32_t max_channels = 512;
  std::deque<device::IrPacket> ir_packets;

 private:
  // The prefix tells library calls from other entries in the shared trace.
  void Record(const std::string& call) { trace_.push_back("call " + call); }

  Trace& trace_;
};

}  // namespace test_support
