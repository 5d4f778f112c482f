/*
 * Drives one client's part of a serving pass: its bytes become replies, due updates join them in
 * the same buffer, and the time of the next update bounds the loop's sleep.
 */
#include "server/ClientSession.h"

#include <algorithm>

namespace server {

void ClientSession::Take(std::span<const uint8_t> bytes,
                         const std::function<void()>& tell_subscribers) {
  bool talking = conversation_.Receive(bytes, out_);
  // Each round answers up to the next change, so subscribers are told of every change that has
  // requests behind it; the last one is left to the caller.
  while (talking && conversation_.waiting()) {
    tell_subscribers();
    talking = conversation_.Continue(out_);
  }
  closing_ = closing_ || !talking;
}

void SubscriberTelling::Tell(ClientSession& session, bool everything_sent) {
  Subscription& subscription = session.subscription();
  // A client whose conversation is over is told nothing more.
  if (session.closing() || !everything_sent || !subscription.DueNow(device_, now_, session.out())) {
    return;
  }
  if (!status_) {
    status_ = device_.Snapshot();
  }
  subscription.Tell(device_, *status_, now_, session.out());
}

void KeepEarlierUpdate(std::optional<LoopClock::time_point>& due, const ClientSession& session,
                       const DeviceState& device, bool everything_sent) {
  const std::optional<LoopClock::time_point> update = session.subscription().Due(device);
  // An update behind unsent bytes sets no wake-up: it could not be told yet, and the loop would
  // wake for nothing.
  if (update && everything_sent && session.out().empty() && (!due || *update < *due)) {
    due = update;
  }
}

std::optional<std::chrono::milliseconds> WaitUntil(
    const std::optional<LoopClock::time_point>& due) {
  if (!due) {
    return std::nullopt;
  }
  // Rounded up, so that 0.4 ms left sleeps 1 ms instead of spinning at 0; a time already past
  // gives zero.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - LoopClock::now());
  return std::max(wait, std::chrono::milliseconds::zero());
}

bool IsDue(const Input& input) {
  const std::optional<Input::Clock::time_point> due = input.Due();
  return due && *due <= Input::Clock::now();
}

void QueueFrom(Input& input, DeviceState& device, std::ostream* log) {
  const protocol::InputStatus before = input.Status();
  for (const IrPacket& packet : input.ReadPackets()) {
    if (!device.QueueIr(packet) && log != nullptr) {
      *log << "input: packet dropped: " << protocol::Describe(protocol::ErrorCode::kQueueFull)
           << '\n';
    }
  }
  if (input.Status() != before) {
    device.CountChange();
  }
}

}  // namespace server
