// The library's path to the device server, shaped so that a dead or hung server never stalls
// the caller.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>

#include "protocol/Connection.h"
#include "protocol/Protocol.h"

namespace devicelib {

// The longest one call waits for the server.
inline constexpr std::chrono::milliseconds kCallBudget{200};
// After the server failed to answer, how long before the next attempt to reach it.
inline constexpr std::chrono::milliseconds kRetryInterval{500};
// How many posted requests may wait for their replies before a call waits for them. Small
// enough that the requests always fit the socket's buffer, so sending never blocks.
inline constexpr int kUnansweredLimit = 128;

// Not thread-safe: the caller holds one lock around every Exchange and Post. It keeps what its
// caller asked of the device, whether a server took it or not, and brings every server it
// (re)connects to to that state before the call at hand, so that a server restarted, or one that
// came up after the calls, drives the device as the caller set it.
class ServerLink {
 public:
  // One request and its reply, one of the types answers names, within kCallBudget. Nothing when
  // the server is missing, refuses, breaks the exchange, answers with another type or a value
  // out of range, or is known not to answer; then no time is spent waiting.
  std::optional<protocol::Frame> Exchange(const protocol::Frame& request,
                                          std::initializer_list<protocol::Type> answers);
  // Sends a request whose reply the caller does not need, without waiting for it: later calls
  // collect the reply. Waits, within kCallBudget, only when kUnansweredLimit replies are
  // outstanding. False when the request was not sent.
  bool Post(const protocol::Frame& request);

 private:
  enum class State { kIdle, kGreeting, kReady };
  // Which replies to posted requests a call reads: all that are owed, or those that have arrived.
  enum class Collect { kAll, kArrived };

  std::optional<protocol::Frame> ExchangeNow(const protocol::Frame& request,
                                             std::initializer_list<protocol::Type> answers);
  bool PostNow(const protocol::Frame& request);
  bool BecomeReady(protocol::Clock::time_point now, protocol::Clock::time_point deadline);
  bool Connect(protocol::Clock::time_point now, protocol::Clock::time_point deadline);
  bool FinishGreetingWithoutWaiting(protocol::Clock::time_point now);
  bool AcceptGreeting(const protocol::Received& hello, protocol::Clock::time_point now);
  bool RestoreSession();
  bool KeepUpWithAnswers(protocol::Clock::time_point now, protocol::Clock::time_point deadline);
  bool CollectAnswers(Collect which, protocol::Clock::time_point deadline);
  bool AcceptAnswer(const protocol::Received& answer);
  void MarkUnresponsive(protocol::Clock::time_point now);
  void Drop();

  State state_ = State::kIdle;
  std::optional<protocol::Connection> connection_;
  // Posted requests on this connection whose replies have not been read yet.
  int unanswered_ = 0;
  // Set when the server last failed to answer in time, until it answers a greeting again.
  bool unresponsive_ = false;
  protocol::Clock::time_point next_attempt_{};
  // The version to greet in: the one with Restore, until a server refuses it.
  uint16_t version_ = protocol::kRestoreVersion;
  protocol::Session session_;
};

// Notes in session what request asks of the device: Start and Stop, a count, a level or all of
// them. A value out of range asks nothing, as the server refuses it.
void Remember(protocol::Session& session, const protocol::Frame& request);

}  // namespace devicelib
