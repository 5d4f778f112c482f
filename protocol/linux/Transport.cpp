// The connection to the server over its Unix socket.
#include "protocol/Transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/SocketPath.h"

namespace protocol {
namespace {

// Replies are read in chunks: the replies to several requests sent at once arrive together.
constexpr size_t kReadChunk = 4096;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Device levels and IR packets are this user's business: a socket that someone else planted
// where the server should be is not talked to.
bool ListensForThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

class SocketTransport final : public Transport {
 public:
  explicit SocketTransport(int fd) : fd_(fd) {}
  ~SocketTransport() override { close(fd_); }
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  bool Write(std::span<const uint8_t> bytes) override {
    ssize_t sent;
    do {
      sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
  }

  bool ReadAvailable(std::vector<uint8_t>& into) override {
    uint8_t chunk[kReadChunk];
    const ssize_t got = read(fd_, chunk, sizeof(chunk));
    if (got < 0) {
      return errno == EINTR || errno == EAGAIN;
    }
    into.insert(into.end(), chunk, chunk + got);
    return got > 0;
  }

  bool WaitReadable(Clock::time_point deadline) override {
    while (true) {
      pollfd entry{fd_, POLLIN, 0};
      const int ready = poll(&entry, 1, MillisecondsUntil(deadline));
      if (ready > 0) {
        return true;
      }
      if (ready == 0 || errno != EINTR) {
        return false;
      }
    }
  }

  bool Readable() const override {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) != 0;
  }

  WaitHandle wait_handle() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<Transport> Transport::Open(const std::string& address) {
  sockaddr_un socket_address;
  if (!FillAddress(address, socket_address)) {
    return nullptr;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  auto transport = std::make_unique<SocketTransport>(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&socket_address), sizeof(socket_address)) !=
          0 ||
      !ListensForThisUser(fd)) {
    return nullptr;
  }
  return transport;
}

}  // namespace protocol
