// One client connection to the device server: non-blocking, with every wait bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "protocol/Protocol.h"

namespace protocol {

using Clock = std::chrono::steady_clock;

struct Received {
  enum class Kind { kFrame, kTimeout, kBroken };
  Kind kind;
  Frame frame;
};

class Connection {
 public:
  // Connects without waiting: nothing when the path is unusable, missing, refused, the
  // server's backlog is full or the listener runs as another user.
  static std::optional<Connection> Open(const std::string& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Writes the whole frame at once; false when the connection is broken or cannot take it.
  bool Send(const Frame& frame);
  // Reads exactly one reply frame, waiting no later than deadline. A malformed reply or a
  // closed connection is kBroken.
  Received Receive(Clock::time_point deadline);
  // True when the server has sent something or hung up: there is no unasked-for reply, so the
  // connection is then no longer usable.
  bool HasUnexpectedInput() const;

  // Sends the version greeting; the answer is read with Receive and checked with IsHelloReply.
  bool SendHello() { return Send(MakeHello()); }

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_;
};

// True for the server's answer to a greeting of this protocol version.
bool IsHelloReply(const Frame& frame);

// Opens, greets and sends one request, then returns the reply when it is of the expected type;
// nothing with a reason in error when the server cannot be reached, breaks the exchange, does
// not answer within timeout, refuses the request or answers with another type.
std::optional<Frame> RequestOnce(const std::string& path, const Frame& request, Type expected,
                                 Clock::duration timeout, std::string& error);

}  // namespace protocol
