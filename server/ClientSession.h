// What the serving loops of both systems do with their clients, whatever carries the bytes: each
// client's conversation and unsent replies, the updates its subscription is due, and the input's
// packets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "server/Conversation.h"
#include "server/DeviceState.h"
#include "server/Input.h"

namespace server {

// Beyond kClientLimit, as many more are kept until their greeting, to be told the limit; any
// beyond those are closed at once, so that clients that never greet cannot use up the server's
// files or pipe instances either.
using protocol::kClientLimit;
inline constexpr size_t kToldOfLimit = 16;
// Replies to a client that does not read them are held up to this much, then reading pauses.
inline constexpr size_t kOutputLimit = size_t{64} * 1024;

using LoopClock = std::chrono::steady_clock;

class ClientSession {
 public:
  // A client beyond the limit has its greeting answered with Error TooManyClients, and closes.
  ClientSession(DeviceState& device, int id, std::ostream* log, bool beyond_limit = false)
      : conversation_(device, id, log, beyond_limit) {}

  // Answers the requests in bytes into out(). Each change a request makes is told to the
  // subscribers before the next request is answered.
  void Take(std::span<const uint8_t> bytes, const std::function<void()>& tell_subscribers);
  // The client has finished sending: it still gets its replies, then the connection closes.
  void EndOfInput() { closing_ = true; }
  // Whether to read from the client: not once the conversation is over, nor while its unsent
  // replies, in_flight bytes of them already handed to the system, reach kOutputLimit.
  bool WantsInput(size_t in_flight = 0) const {
    return !closing_ && out_.size() + in_flight < kOutputLimit;
  }
  // The conversation is over and every reply was sent: the connection is to close.
  bool Done(size_t in_flight = 0) const { return closing_ && out_.empty() && in_flight == 0; }

  bool closing() const { return closing_; }
  bool beyond_limit() const { return conversation_.beyond_limit(); }
  bool ends_server() const { return conversation_.ends_server(); }
  // The replies and updates not yet handed to the system.
  std::vector<uint8_t>& out() { return out_; }
  const std::vector<uint8_t>& out() const { return out_; }
  const Subscription& subscription() const { return conversation_.subscription(); }
  Subscription& subscription() { return conversation_.subscription(); }

 private:
  Conversation conversation_;
  std::vector<uint8_t> out_;
  // Set once the conversation is over: the rest of out is sent, then the connection closes.
  bool closing_ = false;
};

// Tells each subscriber that is due an update, with one snapshot of the device for all of them,
// taken only when one is due. One a pass: the time and the snapshot are those of its start.
class SubscriberTelling {
 public:
  explicit SubscriberTelling(const DeviceState& device) : device_(device), now_(LoopClock::now()) {}

  // A client whose earlier bytes are still on their way (everything_sent false) waits.
  void Tell(ClientSession& session, bool everything_sent = true);

 private:
  const DeviceState& device_;
  LoopClock::time_point now_;
  std::optional<protocol::Status> status_;
};

// When the loop is to wake even though nothing arrived: when the input is due, or when an update
// waits for its interval to end and its subscriber has taken everything sent. The loop starts
// with the input's and adds each client's with KeepEarlierUpdate.
void KeepEarlierUpdate(std::optional<LoopClock::time_point>& due, const ClientSession& session,
                       const DeviceState& device, bool everything_sent);

// How long the loop may sleep until due: nothing for as long as it takes.
std::optional<std::chrono::milliseconds> WaitUntil(const std::optional<LoopClock::time_point>& due);

bool IsDue(const Input& input);

// A packet the full queue cannot take is dropped, as one from `device-server ir` is refused. A
// change of what the input reports of itself, such as its daemon coming or going, is a change of
// the device's state.
void QueueFrom(Input& input, DeviceState& device, std::ostream* log);

}  // namespace server
