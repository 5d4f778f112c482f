/*
 * Applies requests to the simulated device and counts the changes. Requests for the power, the
 * channel count or a level end in ShowOutput, which presents the state to the output even when
 * nothing changed but raises changes_ only for a real difference. The boot flag and the IR queue
 * are not part of the output, so they raise the counter directly.
 */
#include "server/DeviceState.h"

#include <algorithm>
#include <utility>

namespace server {
// exchange returns the previous flag, so starting a stopped device counts as a change and starting
// it again does not.
void DeviceState::Start() { ShowOutput(!std::exchange(started_, true)); }

void DeviceState::Stop() { ShowOutput(std::exchange(started_, false)); }

void DeviceState::EnterBootBlock() {
  if (!std::exchange(boot_block_, true)) {
    ++changes_;
  }
}

bool DeviceState::SetChannelCount(int32_t count) {
  // A count of 0 is refused, so the initial 0 cannot be set again once a count was accepted.
  if (!protocol::IsChannel(count)) {
    return false;
  }
  ShowOutput(std::exchange(channel_count_, count) != count);
  return true;
}

bool DeviceState::SetData(int32_t channel, int32_t level) {
  if (!protocol::IsChannel(channel) || !protocol::IsLevel(level)) {
    return false;
  }
  // Channels count from 1 and the array from 0: channel 512 is stored at index 511.
  uint8_t& stored = levels_[static_cast<size_t>(channel - 1)];
  ShowOutput(std::exchange(stored, static_cast<uint8_t>(level)) != level);
  return true;
}

bool DeviceState::SetAllData(int32_t level) {
  if (!protocol::IsLevel(level)) {
    return false;
  }
  // Must be worked out before fill overwrites the old levels.
  const bool changed = std::any_of(levels_.begin(), levels_.end(),
                                   [level](uint8_t stored) { return stored != level; });
  levels_.fill(static_cast<uint8_t>(level));
  ShowOutput(changed);
  return true;
}

void DeviceState::Restore(const protocol::Session& session, uint32_t client) {
  if (session.power != protocol::Session::Power::kUnasked) {
    started_ = session.power == protocol::Session::Power::kStarted;
  }
  // 0 stands for a count the client did not ask for.
  if (session.channel_count != 0) {
    channel_count_ = session.channel_count;
  }
  for (size_t i = 0; i < levels_.size(); ++i) {
    levels_[i] = session.levels[i].value_or(levels_[i]);
  }
  restores_ = {restores_.restores + 1, client};
  ShowOutput(true);
}

bool DeviceState::QueueIr(const IrPacket& packet) {
  if (ir_queue_.size() >= kIrQueueLimit) {
    return false;
  }
  ir_queue_.push_back(packet);
  ++changes_;
  return true;
}

std::optional<IrPacket> DeviceState::TakeIr() {
  if (ir_queue_.empty()) {
    return std::nullopt;
  }
  const IrPacket packet = ir_queue_.front();
  ir_queue_.pop_front();
  // The queue's length is part of the snapshot, so taking a packet is a change too.
  ++changes_;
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
