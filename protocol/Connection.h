// One client connection to the device server: non-blocking, with every wait bounded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "protocol/Transport.h"

namespace protocol {

struct Received {
  enum class Kind { kFrame, kTimeout, kBroken };
  Kind kind;
  Frame frame;
  // With kBroken from a reply that arrived: what was wrong with it.
  std::string fault;
  // With kFrame of a Status or an Update: the device's state, decoded once, and for an Update the
  // changes it stands for.
  std::optional<Status> status;
  uint32_t changes = 0;
  // With kFrame of a Restored notice: its values.
  std::optional<Restored> restored;
};

class Connection {
 public:
  // Connects without waiting: nothing when the address (a socket's path, a pipe's name) is
  // unusable, missing, refused, the server cannot take another client or runs as another user.
  static std::optional<Connection> Open(const std::string& address);

  // Writes the whole frame at once; false when the connection is broken or cannot take it.
  bool Send(const Frame& frame);
  // Takes one reply frame, waiting no later than deadline. Bytes read past it are kept for
  // the next call, so replies to requests sent together are read at once. A malformed reply
  // (ParseFrame's violations, and any field outside its range, see CheckReply) or a closed
  // connection is kBroken.
  Received Receive(Clock::time_point deadline);
  // True when a reply is waiting or the server has hung up.
  bool HasInput() const;
  // For a caller that waits for replies and for something else at once; it asks HasInput
  // first, since replies already read are not signalled.
  WaitHandle wait_handle() const { return transport_->wait_handle(); }

  // Sends the version greeting; the answer is read with Receive and checked with IsHelloReply.
  bool SendHello(uint16_t version = kFirstVersion) { return Send(MakeHello(version)); }

 private:
  explicit Connection(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {}

  std::unique_ptr<Transport> transport_;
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
Greeted OpenGreeted(const std::string& address, uint16_t version, Clock::time_point deadline);

// Opens, greets and sends one request, then returns the reply when it is of the expected type;
// nothing with a reason in error when the server cannot be reached, breaks the exchange, does
// not answer within timeout, refuses the request or answers with another type.
std::optional<Received> RequestOnce(const std::string& address, const Frame& request, Type expected,
                                    Clock::duration timeout, std::string& error);

}  // namespace protocol
