#include "devicelib/ServerLink.h"

#include <algorithm>

#include "protocol/ServerAddress.h"

namespace devicelib {

using protocol::Clock;
using protocol::Received;

namespace {

// How many replies may be owed before a posted call reads those that have arrived.
constexpr int kCollectThreshold = kUnansweredLimit / 2;

// The posted requests carry values alone, so the one refusal they can get is OutOfRange.
bool IsAnswerToPosted(const protocol::Frame& reply) {
  if (reply.type == protocol::Type::kOk) {
    return true;
  }
  if (reply.type != protocol::Type::kError) {
    return false;
  }
  const auto refused = static_cast<protocol::Type>(protocol::GetU16(reply.payload, 2));
  return protocol::ErrorCodeOf(reply) == protocol::ErrorCode::kOutOfRange &&
         (refused == protocol::Type::kSetChannelCount || refused == protocol::Type::kSetData ||
          refused == protocol::Type::kSetAllData || refused == protocol::Type::kRestore);
}

bool IsVersionRefused(const Received& hello) {
  return hello.kind == Received::Kind::kFrame && hello.frame.type == protocol::Type::kError &&
         protocol::ErrorCodeOf(hello.frame) == protocol::ErrorCode::kBadVersion;
}

}  // namespace

void Remember(protocol::Session& session, const protocol::Frame& request) {
  switch (request.type) {
    case protocol::Type::kStart:
      session.power = protocol::Session::Power::kStarted;
      break;
    case protocol::Type::kStop:
      session.power = protocol::Session::Power::kStopped;
      break;
    case protocol::Type::kSetChannelCount:
      if (const int32_t count = protocol::GetI32(request.payload, 0); protocol::IsChannel(count)) {
        session.channel_count = static_cast<uint16_t>(count);
      }
      break;
    case protocol::Type::kSetData:
      if (const int32_t channel = protocol::GetI32(request.payload, 0),
          level = protocol::GetI32(request.payload, 4);
          protocol::IsChannel(channel) && protocol::IsLevel(level)) {
        session.levels[static_cast<size_t>(channel - 1)] = static_cast<uint8_t>(level);
      }
      break;
    case protocol::Type::kSetAllData:
      if (const int32_t level = protocol::GetI32(request.payload, 0); protocol::IsLevel(level)) {
        session.levels.fill(static_cast<uint8_t>(level));
      }
      break;
    default:
      break;
  }
}

// What a call asks is kept whether the server took it or not, after the call, so that a restore
// on its way brings the server to the state before it.
std::optional<protocol::Frame> ServerLink::Exchange(const protocol::Frame& request,
                                                    std::initializer_list<protocol::Type> answers) {
  std::optional<protocol::Frame> reply = ExchangeNow(request, answers);
  Remember(session_, request);
  return reply;
}

bool ServerLink::Post(const protocol::Frame& request) {
  const bool sent = PostNow(request);
  Remember(session_, request);
  return sent;
}

std::optional<protocol::Frame> ServerLink::ExchangeNow(
    const protocol::Frame& request, std::initializer_list<protocol::Type> answers) {
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline = now + kCallBudget;
  if (!BecomeReady(now, deadline)) {
    return std::nullopt;
  }
  if (!connection_->Send(request)) {
    Drop();
    return std::nullopt;
  }
  if (!CollectAnswers(Collect::kAll, deadline)) {
    return std::nullopt;
  }
  const Received reply = connection_->Receive(deadline);
  // Any other answer puts the conversation out of step: the connection is not used again.
  if (reply.kind == Received::Kind::kFrame &&
      std::find(answers.begin(), answers.end(), reply.frame.type) != answers.end()) {
    return reply.frame;
  }
  if (reply.kind == Received::Kind::kTimeout) {
    MarkUnresponsive(Clock::now());
  } else {
    Drop();
  }
  return std::nullopt;
}

bool ServerLink::PostNow(const protocol::Frame& request) {
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline = now + kCallBudget;
  const bool on_open_connection = state_ == State::kReady && KeepUpWithAnswers(now, deadline);
  if (!on_open_connection && !BecomeReady(now, deadline)) {
    return false;
  }
  if (!connection_->Send(request)) {
    Drop();
    // The send itself tells that the server has hung up, a restarted one perhaps: the request
    // then goes over a new connection, as after a hang-up noticed before the request.
    if (!on_open_connection || !BecomeReady(now, deadline) || !connection_->Send(request)) {
      Drop();
      return false;
    }
  }
  ++unanswered_;
  return true;
}

// Posted calls read the replies in batches rather than with one system call more each: those
// that have arrived once kCollectThreshold are owed, all of them once kUnansweredLimit are. False
// when the connection is gone or the server did not answer in time.
bool ServerLink::KeepUpWithAnswers(Clock::time_point now, Clock::time_point deadline) {
  if (unanswered_ >= kUnansweredLimit) {
    return CollectAnswers(Collect::kAll, deadline);
  }
  if (unanswered_ >= kCollectThreshold) {
    return CollectAnswers(Collect::kArrived, now);
  }
  return true;
}

// Reads replies to posted requests, waiting no later than deadline; false when the connection is
// gone. Running out of time ends the call as an unanswered server only when every owed reply was
// wanted: otherwise it merely means that no more have arrived.
bool ServerLink::CollectAnswers(Collect which, Clock::time_point deadline) {
  while (unanswered_ > 0) {
    const Received answer = connection_->Receive(deadline);
    if (answer.kind == Received::Kind::kTimeout) {
      if (which == Collect::kArrived) {
        return true;
      }
      MarkUnresponsive(Clock::now());
      return false;
    }
    if (!AcceptAnswer(answer)) {
      return false;
    }
  }
  return true;
}

// A posted request is answered with Ok, or with Error when the server refused its values: the
// contract's calls that return nothing have no way to tell the caller, so either ends it.
bool ServerLink::AcceptAnswer(const Received& answer) {
  if (answer.kind != Received::Kind::kFrame || !IsAnswerToPosted(answer.frame)) {
    Drop();
    return false;
  }
  --unanswered_;
  return true;
}

bool ServerLink::BecomeReady(Clock::time_point now, Clock::time_point deadline) {
  // A server that restarted since the last call has closed this connection; a new one may be
  // listening already. Input beyond the replies still owed means the same.
  if (state_ == State::kReady &&
      (!CollectAnswers(Collect::kArrived, now) || (unanswered_ == 0 && connection_->HasInput()))) {
    Drop();
  }
  if (state_ == State::kReady) {
    return true;
  }
  if (state_ == State::kGreeting) {
    return FinishGreetingWithoutWaiting(now);
  }
  if (unresponsive_ && now < next_attempt_) {
    return false;
  }
  return Connect(now, deadline);
}

bool ServerLink::Connect(Clock::time_point now, Clock::time_point deadline) {
  next_attempt_ = now + kRetryInterval;
  connection_ = protocol::Connection::Open(protocol::DefaultServerAddress());
  if (!connection_ || !connection_->SendHello(version_)) {
    Drop();
    return false;
  }
  if (unresponsive_) {
    // The answer is picked up by a later call, so that a server still hung costs nothing.
    state_ = State::kGreeting;
    return false;
  }
  const uint16_t greeted_in = version_;
  if (AcceptGreeting(connection_->Receive(deadline), Clock::now())) {
    return true;
  }
  // A server of an earlier release is greeted again at once, in the version every server speaks.
  return version_ != greeted_in && Connect(Clock::now(), deadline);
}

bool ServerLink::FinishGreetingWithoutWaiting(Clock::time_point now) {
  if (connection_->HasInput()) {
    return AcceptGreeting(connection_->Receive(now), now);
  }
  if (now >= next_attempt_) {
    Drop();
    Connect(now, now);
  }
  return false;
}

bool ServerLink::AcceptGreeting(const Received& hello, Clock::time_point now) {
  if (hello.kind == Received::Kind::kFrame && protocol::IsHelloReply(hello.frame, version_)) {
    state_ = State::kReady;
    unresponsive_ = false;
    return RestoreSession();
  }
  if (IsVersionRefused(hello)) {
    // Such a server knows no Restore: it gets the calls alone.
    version_ = protocol::kFirstVersion;
  }
  if (hello.kind == Received::Kind::kTimeout) {
    MarkUnresponsive(now);
  } else {
    Drop();
  }
  return false;
}

// A new connection may reach a server that never had this caller's session, or lost it: the
// session goes first, posted like a level, so that it costs the call no wait.
bool ServerLink::RestoreSession() {
  if (version_ < protocol::kRestoreVersion || session_.empty()) {
    return true;
  }
  if (!connection_->Send(protocol::EncodeRestore(session_))) {
    Drop();
    return false;
  }
  ++unanswered_;
  return true;
}

void ServerLink::MarkUnresponsive(Clock::time_point now) {
  Drop();
  unresponsive_ = true;
  next_attempt_ = now + kRetryInterval;
}

void ServerLink::Drop() {
  connection_.reset();
  state_ = State::kIdle;
  unanswered_ = 0;
}

}  // namespace devicelib
