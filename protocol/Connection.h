// One client connection to the device server: non-blocking, with every wait bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace protocol {

using Clock = std::chrono::steady_clock;

struct Received {
  enum class Kind { kFrame, kTimeout, kBroken };
  Kind kind;
  Frame frame;
  // With kBroken from a reply that arrived: what was wrong with it.
  std::string fault;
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
  // Takes one reply frame, waiting no later than deadline. Bytes read past it are kept for
  // the next call, so replies to requests sent together are read at once. A malformed reply
  // (ParseFrame's violations, and any field outside its range, see ReplyFault) or a closed
  // connection is kBroken.
  Received Receive(Clock::time_point deadline);
  // True when a reply is waiting or the server has hung up.
  bool HasInput() const;
  // For a caller that waits for replies and for something else at once.
  int fd() const { return fd_; }

  // Sends the version greeting; the answer is read with Receive and checked with IsHelloReply.
  bool SendHello(uint16_t version = kFirstVersion) { return Send(MakeHello(version)); }

 private:
  explicit Connection(int fd) : fd_(fd) {}
  // False when the connection is closed or failed.
  bool ReadAvailable();

  int fd_;
  std::vector<uint8_t> input_;
};

// True for the server's answer to a greeting of that protocol version.
bool IsHelloReply(const Frame& frame, uint16_t version = kFirstVersion);

struct Greeted {
  std::optional<Connection> connection;
  // The server does not speak the version asked for: it is of an older protocol.
  bool version_refused = false;
  // Why there is no connection, when there is none.
  std::string error;
};

// Opens a connection and greets the server with version, waiting no later than deadline for
// the answer.
Greeted OpenGreeted(const std::string& path, uint16_t version, Clock::time_point deadline);

// Opens, greets and sends one request, then returns the reply when it is of the expected type;
// nothing with a reason in error when the server cannot be reached, breaks the exchange, does
// not answer within timeout, refuses the request or answers with another type.
std::optional<Frame> RequestOnce(const std::string& path, const Frame& request, Type expected,
                                 Clock::duration timeout, std::string& error);

}  // namespace protocol
