/*
 * Connects to a server's Unix stream socket and exchanges protocol frames or raw bytes with it.
 * The constructor opens the one descriptor that the other methods share, and Close gives it up.
 * Replies are gathered a byte at a time until the parser finds a whole frame, and most failures
 * are thrown as std::runtime_error so that a test stops there.
 */
#include "support/RawClient.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "protocol/SocketPath.h"

namespace test_support {

RawClient::RawClient(const std::string& socket) {
  sockaddr_un address;
  if (!protocol::FillAddress(socket, address)) {
    throw std::runtime_error("unusable socket path " + socket);
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is released here.
    Close();
    throw std::runtime_error("cannot connect to " + socket);
  }
}

RawClient::~RawClient() { Close(); }

void RawClient::Close() {
  if (fd_ >= 0) {
    close(fd_);
    // Makes a second Close, such as the destructor's, do nothing.
    fd_ = -1;
  }
}

void RawClient::Send(const std::vector<uint8_t>& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end the
  // test program.
  if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot send to the server");
  }
}

size_t RawClient::Unread() const {
  int bytes = 0;
  if (ioctl(fd_, SIOCOUTQ, &bytes) != 0) {
    throw std::runtime_error("cannot tell what the server has not read");
  }
  return static_cast<size_t>(bytes);
}

size_t RawClient::SendUntilBlocked(const protocol::Frame& frame) {
  const std::vector<uint8_t> bytes = protocol::Encode(frame);
  size_t frames = 0;
  // A short send also ends the loop: part of a last, uncounted frame may then be in the stream, so
  // a frame sent afterwards would not start on a frame boundary.
  while (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(bytes.size())) {
    ++frames;
  }
  return frames;
}

std::optional<protocol::Frame> RawClient::Receive() {
  std::vector<uint8_t> buffer;
  while (true) {
    const protocol::Parsed parsed = protocol::ParseFrame(buffer, protocol::Direction::kReply);
    if (parsed.outcome == protocol::Outcome::kComplete) {
      return parsed.frame;
    }
    if (parsed.outcome == protocol::Outcome::kViolation) {
      throw std::runtime_error("the server sent a malformed reply");
    }
    pollfd entry{fd_, POLLIN, 0};
    // The five seconds start afresh for each byte.
    if (poll(&entry, 1, 5000) != 1) {
      throw std::runtime_error("the server did not answer within five seconds");
    }
    uint8_t byte;
    // Reading one byte at a time leaves the next reply in the socket for the next Receive, as
    // buffer is lost on return.
    const ssize_t got = read(fd_, &byte, 1);
    if (got <= 0) {
      if (!buffer.empty()) {
        throw std::runtime_error("the server closed the connection mid-reply");
      }
      return std::nullopt;
    }
    buffer.push_back(byte);
  }
}

// Must come before other requests whose replies are unread, since it takes the next reply as its
// own.
void RawClient::Greet() {
  Send(protocol::MakeHello());
  const std::optional<protocol::Frame> reply = Receive();
  if (!reply || reply->type != protocol::Type::kHelloReply) {
    throw std::runtime_error("the server did not accept the greeting");
  }
}

}  // namespace test_support
