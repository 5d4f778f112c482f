#include "server/OlaOutput.h"

#include <algorithm>

#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>

namespace server {

OlaOutput::OlaOutput(uint32_t universe, uint16_t rpc_port, std::function<void()> status_changed)
    : universe_(universe),
      rpc_port_(rpc_port),
      status_changed_(std::move(status_changed)),
      sender_(&OlaOutput::Run, this) {}

OlaOutput::~OlaOutput() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  sender_.join();
}

void OlaOutput::Show(bool started, std::span<const uint8_t> levels) {
  DmxFrame frame{};
  std::copy_n(levels.begin(), std::min(levels.size(), frame.size()), frame.begin());
  {
    const std::lock_guard lock(mutex_);
    if (started == started_ && frame == frame_) {
      return;
    }
    started_ = started;
    frame_ = frame;
    unsent_ = true;
  }
  wake_.notify_one();
}

protocol::OutputStatus OlaOutput::Status() const {
  const std::lock_guard lock(mutex_);
  return {protocol::OutputKind::kOla, connected_, universe_, connections_, frames_sent_, sending_};
}

// The only thread that talks to olad. The socket libola opens is non-blocking, so a send never
// waits on olad. A failed send, a write olad cannot take whole among them, ends the connection;
// the current frame goes out again on the next one.
void OlaOutput::Run() {
  ola::client::StreamingClient::Options options;
  options.auto_start = false;
  options.server_port = rpc_port_;
  ola::client::StreamingClient client(options);
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!connected_) {
      ConnectAtAttemptTime(client, lock);
    } else if (!started_) {
      wake_.wait(lock);
    } else {
      SendAtFrameTime(client, lock);
    }
  }
}

// Tries once the reconnect period since the last attempt is over, else waits for that or a
// change.
void OlaOutput::ConnectAtAttemptTime(ola::client::StreamingClient& client,
                                     std::unique_lock<std::mutex>& lock) {
  const Clock::time_point now = Clock::now();
  if (now < next_attempt_) {
    wake_.wait_until(lock, next_attempt_);
    return;
  }
  next_attempt_ = now + kOlaReconnectPeriod;
  lock.unlock();
  const bool connected = client.Setup();
  lock.lock();
  if (connected) {
    connected_ = true;
    ++connections_;
    unsent_ = true;
    status_changed_();
  }
}

// Sends the frame one DMX frame period after the last when it changed, one refresh period after
// it when it did not; until then waits for that or a change.
void OlaOutput::SendAtFrameTime(ola::client::StreamingClient& client,
                                std::unique_lock<std::mutex>& lock) {
  const Clock::time_point now = Clock::now();
  const Clock::time_point send_at = last_sent_ + (unsent_ ? kDmxFramePeriod : kOlaRefreshPeriod);
  if (now < send_at) {
    wake_.wait_until(lock, send_at);
    return;
  }
  const ola::DmxBuffer buffer(frame_.data(), static_cast<unsigned int>(frame_.size()));
  unsent_ = false;
  sending_ = true;
  last_sent_ = now;
  status_changed_();
  lock.unlock();
  const bool sent = client.SendDmx(universe_, buffer);
  if (!sent) {
    client.Stop();
  }
  lock.lock();
  sending_ = false;
  if (sent) {
    ++frames_sent_;
  } else {
    connected_ = false;
    unsent_ = true;
  }
  status_changed_();
}

}  // namespace server
