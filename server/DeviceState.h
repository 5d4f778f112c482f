// The simulated device that the server holds for every client.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

#include "protocol/Protocol.h"
#include "server/Input.h"
#include "server/Output.h"

namespace server {

// More packets than a panel polling every 150 ms would ever leave waiting.
inline constexpr size_t kIrQueueLimit = protocol::kIrQueueLimit;

class DeviceState {
 public:
  // Every change of the output is shown to output; a snapshot includes the input's status.
  // Both must outlive the device. socket_from_systemd only goes into the status, for a person
  // to see how the server started.
  DeviceState(int32_t max_channels, Output& output, const Input& input,
              bool socket_from_systemd = false)
      : max_channels_(max_channels),
        output_(output),
        input_(input),
        socket_from_systemd_(socket_from_systemd) {}

  // How many times the state has changed: a request that changed nothing counts nothing. What
  // subscribers are told is decided from it.
  uint64_t changes() const { return changes_; }
  // A change of what the output or the input report of themselves, which the serving loop
  // learns of.
  void CountChange() { ++changes_; }

  void Start();
  void Stop();
  void EnterBootBlock();
  int32_t MaxChannels() const { return max_channels_; }

  // Each setter returns false and changes nothing when a value is out of range: a count outside
  // 1..512, a channel outside 1..512 or a level outside 0..255. A channel above the current
  // count is stored, because a lower count may follow it at once.
  bool SetChannelCount(int32_t count);
  bool SetData(int32_t channel, int32_t level);
  bool SetAllData(int32_t level);

  // Takes again what one client asked, in one change, whatever it changed, so that subscribers
  // hear of the restore: the power, the count and each level that the session holds; the rest
  // stays as it is, so that what other clients set is kept.
  void Restore(const protocol::Session& session, uint32_t client);
  // The sessions restored so far, and by which client the last.
  protocol::Restored restores() const { return restores_; }

  // False when the queue is full; the packet is then dropped.
  bool QueueIr(const IrPacket& packet);
  // The oldest packet not yet handed out.
  std::optional<IrPacket> TakeIr();

  protocol::Status Snapshot() const;

 private:
  // After a request for the started flag, the count or a level: the output is shown the state
  // either way, and a change is counted when there was one.
  void ShowOutput(bool changed) {
    output_.Show(started_, std::span(levels_).first(static_cast<size_t>(channel_count_)));
    if (changed) {
      ++changes_;
    }
  }

  int32_t max_channels_;
  Output& output_;
  const Input& input_;
  bool socket_from_systemd_;
  bool started_ = false;
  bool boot_block_ = false;
  int32_t channel_count_ = 0;
  std::array<uint8_t, protocol::kChannelCount> levels_{};
  std::deque<IrPacket> ir_queue_;
  uint64_t changes_ = 0;
  protocol::Restored restores_{0, 0};
};

}  // namespace server
