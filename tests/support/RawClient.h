// A test client that speaks raw bytes to the server, to send what the library never would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace test_support {

class RawClient {
 public:
  // Connects to socket; throws std::runtime_error when nothing listens there.
  explicit RawClient(const std::string& socket);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void Send(const std::vector<uint8_t>& bytes);
  void Send(const protocol::Frame& frame) { Send(protocol::Encode(frame)); }
  // Sends the frame over and over without reading any reply, until the connection takes no
  // more; returns how many whole frames went out.
  size_t SendUntilBlocked(const protocol::Frame& frame);
  // How many of the bytes sent the server has not read yet.
  size_t Unread() const;
  // The next reply frame, or nothing when the server closed the connection first. Throws
  // std::runtime_error when nothing arrives within five seconds, so a wedged server fails the
  // test instead of hanging it.
  std::optional<protocol::Frame> Receive();
  // Greets the server and checks its answer.
  void Greet();
  void Close();

 private:
  int fd_;
};

}  // namespace test_support
