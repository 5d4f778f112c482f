// The device's output sent to a universe of a running olad, the Open Lighting Architecture's
// daemon, which passes it on to DMX interfaces and network nodes.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "server/Output.h"

namespace ola::client {
class StreamingClient;
}

namespace server {

// One DMX512 frame: the level of every slot, slot 1 first.
using DmxFrame = std::array<uint8_t, protocol::kChannelCount>;

// A full DMX512 frame of 512 slots takes about 22.7 ms on the wire, so the line carries about 44
// frames a second; more would only load olad.
inline constexpr std::chrono::microseconds kDmxFramePeriod{22'700};
// A frame repeated this often while nothing changes, so that a vanished olad is noticed.
inline constexpr std::chrono::seconds kOlaRefreshPeriod{1};
inline constexpr std::chrono::seconds kOlaReconnectPeriod{1};

class OlaOutput final : public Output {
 public:
  // Sends to universe of the olad listening on 127.0.0.1:rpc_port, from a thread of its own;
  // never starts an olad. While olad is absent it tries again every kOlaReconnectPeriod.
  // status_changed is called from that thread whenever what Status() reports has changed.
  OlaOutput(uint32_t universe, uint16_t rpc_port, std::function<void()> status_changed);
  ~OlaOutput() override;
  OlaOutput(const OlaOutput&) = delete;
  OlaOutput& operator=(const OlaOutput&) = delete;

  // Keeps only the newest frame, the levels with the slots above them at 0: frames are coalesced
  // to at most one per kDmxFramePeriod, and the newest goes out within one period of the change.
  // Stopping ends sending; olad keeps the last frame it got.
  void Show(bool started, std::span<const uint8_t> levels) override;
  protocol::OutputStatus Status() const override;

 private:
  using Clock = std::chrono::steady_clock;

  void Run();
  // Both are called and return with lock held, and drop it while they talk to olad.
  void ConnectAtAttemptTime(ola::client::StreamingClient& client,
                            std::unique_lock<std::mutex>& lock);
  void SendAtFrameTime(ola::client::StreamingClient& client, std::unique_lock<std::mutex>& lock);

  const uint32_t universe_;
  const uint16_t rpc_port_;
  const std::function<void()> status_changed_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  bool started_ = false;
  DmxFrame frame_{};
  // Set when olad has not yet got the frame as it is now.
  bool unsent_ = false;
  bool connected_ = false;
  uint32_t connections_ = 0;
  uint32_t frames_sent_ = 0;
  // Set from taking a frame to counting it, so that a status can tell a final count from one
  // about to grow.
  bool sending_ = false;
  // The sender thread's alone.
  Clock::time_point next_attempt_{};
  Clock::time_point last_sent_{};
  std::thread sender_;
};

}  // namespace server
