// One client as the serving pass holds it, whatever carries its bytes: its conversation and
// unsent replies, and the updates its subscription is to be told.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "server/Conversation.h"
#include "server/DeviceState.h"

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

  // Answers the requests in bytes into out(), up to the first that changes the device. True when
  // requests wait after it: the subscribers are to be told of its change, then Continue.
  bool Take(std::span<const uint8_t> bytes);
  // Answers the requests that waited, as Take does.
  bool Continue();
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
  // Ends the session once the conversation stopped talking; whether requests wait for Continue.
  bool RequestsWait(bool talking);

  Conversation conversation_;
  std::vector<uint8_t> out_;
  // Set once the conversation is over: the rest of out is sent, then the connection closes.
  bool closing_ = false;
};

// Tells each subscriber whose update is ready, with one snapshot of the device for all of them,
// taken only when one is ready. One a pass: the time and the snapshot are those of its start.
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

}  // namespace server
