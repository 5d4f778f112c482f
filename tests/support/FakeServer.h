// A device server played by the test, to answer what the real one never would: out-of-range
// values, the wrong reply, or a request of a newer protocol refused as an older server does.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"

namespace test_support {

class FakeServer {
 public:
  // The bytes to answer a request with; nothing for a request of a type the server does not
  // know, which it answers with UnknownType and then closes the connection, as the real one
  // does. Called on the server's own thread.
  using Answer = std::function<std::optional<std::vector<uint8_t>>(const protocol::Frame&)>;

  // Listens on socket, greets every client as the real server does (HelloReply in the client's
  // version, BadVersion and a closed connection for a version above newest_version), and
  // answers each later request with answer. Throws std::runtime_error when it cannot listen
  // there.
  FakeServer(const std::string& socket, Answer answer,
             uint16_t newest_version = protocol::kVersion);
  // Closes every connection and the socket.
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // The connections accepted so far.
  int connections() const { return connections_; }
  // The requests answered so far, Hello among them: each answer is sent by then.
  int answered() const { return answered_; }

 private:
  void Run();

  Answer answer_;
  uint16_t newest_version_;
  int listen_fd_ = -1;
  int stop_fds_[2] = {-1, -1};
  std::atomic<int> connections_ = 0;
  std::atomic<int> answered_ = 0;
  std::thread thread_;
};

// The bytes of a frame, to answer with.
inline std::vector<uint8_t> Bytes(const protocol::Frame& frame) { return protocol::Encode(frame); }

}  // namespace test_support
