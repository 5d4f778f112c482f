#include "protocol/Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "protocol/SocketPath.h"

namespace protocol {
namespace {

// Replies are read in chunks: the replies to several requests sent at once arrive together.
constexpr size_t kReadChunk = 4096;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// True when fd became readable before the deadline; false on timeout or a failed poll.
bool WaitReadable(int fd, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, MillisecondsUntil(deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Device levels and IR packets are this user's business: a socket that someone else planted
// where the server should be is not talked to.
bool ListensForThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

}  // namespace

std::optional<Connection> Connection::Open(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    return std::nullopt;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::nullopt;
  }
  Connection connection(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      !ListensForThisUser(fd)) {
    return std::nullopt;
  }
  return connection;
}

Connection::Connection(Connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), input_(std::move(other.input_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(input_, other.input_);
  return *this;
}

Connection::~Connection() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool Connection::Send(const Frame& frame) {
  const std::vector<uint8_t> bytes = Encode(frame);
  ssize_t sent;
  do {
    sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

Received Connection::Receive(Clock::time_point deadline) {
  while (true) {
    const Parsed parsed = ParseFrame(input_, Direction::kReply);
    if (parsed.outcome == Outcome::kComplete) {
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
      if (std::optional<std::string> fault = ReplyFault(parsed.frame)) {
        return {Received::Kind::kBroken, {}, std::move(*fault)};
      }
      return {Received::Kind::kFrame, parsed.frame, {}};
    }
    if (parsed.outcome == Outcome::kViolation) {
      return {Received::Kind::kBroken, {}, std::string("a reply with ") + Describe(parsed.error)};
    }
    if (!WaitReadable(fd_, deadline)) {
      return {Received::Kind::kTimeout, {}, {}};
    }
    if (!ReadAvailable()) {
      return {Received::Kind::kBroken, {}, {}};
    }
  }
}

bool Connection::ReadAvailable() {
  uint8_t chunk[kReadChunk];
  const ssize_t got = read(fd_, chunk, sizeof(chunk));
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  input_.insert(input_.end(), chunk, chunk + got);
  return got > 0;
}

bool Connection::HasInput() const {
  pollfd entry{fd_, POLLIN, 0};
  return !input_.empty() || poll(&entry, 1, 0) != 0;
}

bool IsHelloReply(const Frame& frame, uint16_t version) {
  return frame.type == Type::kHelloReply && GetU16(frame.payload, 0) == version;
}

Greeted OpenGreeted(const std::string& path, uint16_t version, Clock::time_point deadline) {
  Greeted greeted;
  std::optional<Connection> connection = Connection::Open(path);
  if (!connection) {
    greeted.error = "no device server answers on " + path;
    return greeted;
  }
  if (!connection->SendHello(version)) {
    greeted.error = "the device server on " + path + " closed the connection";
    return greeted;
  }
  const Received hello = connection->Receive(deadline);
  if (hello.kind == Received::Kind::kFrame && IsHelloReply(hello.frame, version)) {
    greeted.connection = std::move(connection);
    return greeted;
  }
  greeted.version_refused = hello.kind == Received::Kind::kFrame &&
                            hello.frame.type == Type::kError &&
                            ErrorCodeOf(hello.frame) == ErrorCode::kBadVersion;
  greeted.error = "the device server on " + path + " did not accept the greeting";
  return greeted;
}

std::optional<Frame> RequestOnce(const std::string& path, const Frame& request, Type expected,
                                 Clock::duration timeout, std::string& error) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Greeted greeted = OpenGreeted(path, kFirstVersion, deadline);
  if (!greeted.connection) {
    error = greeted.error;
    return std::nullopt;
  }
  Connection& connection = *greeted.connection;
  if (!connection.Send(request)) {
    error = "the device server on " + path + " closed the connection";
    return std::nullopt;
  }
  const Received reply = connection.Receive(deadline);
  if (!reply.fault.empty()) {
    error = "the device server on " + path + " sent a malformed reply: " + reply.fault;
    return std::nullopt;
  }
  if (reply.kind != Received::Kind::kFrame) {
    error = "the device server on " + path + " did not answer the request";
    return std::nullopt;
  }
  if (reply.frame.type == Type::kError) {
    error = Describe(ErrorCodeOf(reply.frame));
    return std::nullopt;
  }
  if (reply.frame.type != expected) {
    error = "the device server on " + path + " answered with an unexpected message";
    return std::nullopt;
  }
  return reply.frame;
}

}  // namespace protocol
