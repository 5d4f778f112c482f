#include "server/DeviceState.h"

#include <algorithm>

namespace server {
namespace {

bool IsChannel(int32_t value) { return value >= 1 && value <= protocol::kChannelCount; }
bool IsLevel(int32_t value) { return value >= 0 && value <= 255; }

}  // namespace

void DeviceState::Start() {
  started_ = true;
  ShowOutput();
}

void DeviceState::Stop() {
  started_ = false;
  ShowOutput();
}

void DeviceState::EnterBootBlock() {
  boot_block_ = true;
  Changed();
}

bool DeviceState::SetChannelCount(int32_t count) {
  if (!IsChannel(count)) {
    return false;
  }
  channel_count_ = count;
  ShowOutput();
  return true;
}

bool DeviceState::SetData(int32_t channel, int32_t level) {
  if (!IsChannel(channel) || !IsLevel(level)) {
    return false;
  }
  levels_[static_cast<size_t>(channel - 1)] = static_cast<uint8_t>(level);
  ShowOutput();
  return true;
}

bool DeviceState::SetAllData(int32_t level) {
  if (!IsLevel(level)) {
    return false;
  }
  levels_.fill(static_cast<uint8_t>(level));
  ShowOutput();
  return true;
}

bool DeviceState::QueueIr(const IrPacket& packet) {
  if (ir_queue_.size() >= kIrQueueLimit) {
    return false;
  }
  ir_queue_.push_back(packet);
  Changed();
  return true;
}

std::optional<IrPacket> DeviceState::TakeIr() {
  if (ir_queue_.empty()) {
    return std::nullopt;
  }
  const IrPacket packet = ir_queue_.front();
  ir_queue_.pop_front();
  Changed();
  return packet;
}

protocol::Status DeviceState::Snapshot() const {
  protocol::Status status;
  status.started = started_;
  status.boot_block = boot_block_;
  status.channel_count = static_cast<uint16_t>(channel_count_);
  status.max_channels = static_cast<uint16_t>(max_channels_);
  status.ir_queued = static_cast<uint32_t>(ir_queue_.size());
  status.levels = levels_;
  status.output = output_.Status();
  status.input = input_.Status();
  status.socket_from_systemd = socket_from_systemd_;
  return status;
}

}  // namespace server
