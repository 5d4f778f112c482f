/*
 * Runs a small Unix-domain stream server on a thread of its own inside the test process. The
 * constructor binds and listens before it starts the thread, so a client can connect as soon as it
 * returns. Run then polls a stop pipe, the listening socket and its clients, cuts frames out of
 * their buffered input and sends back a hello reply, the bytes from the test's callback or a
 * refusal. The client list belongs to Run alone, the counters read from outside are atomic, and
 * the destructor ends the loop through the pipe.
 */
#include "support/FakeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>
#include <stdexcept>

#include "protocol/SocketPath.h"

namespace test_support {
namespace {

// The answer in the client's version, as the real server gives it; nothing for a version the
// server does not speak.
std::optional<std::vector<uint8_t>> HelloReply(const protocol::Frame& hello,
                                               uint16_t newest_version) {
  const uint16_t version = protocol::GetU16(hello.payload, 0);
  if (version < protocol::kFirstVersion || version > newest_version) {
    return std::nullopt;
  }
  return Bytes(protocol::MakeHelloReply(version));
}

// Owns its descriptor and closes it on destruction; copying is deleted so that it is closed only
// once. The input holds bytes received but not yet parsed.
struct FakeClient {
  explicit FakeClient(int socket) : fd(socket) {}
  ~FakeClient() { close(fd); }
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  int fd;
  std::vector<uint8_t> input;
};

// Sends bytes whole: the tests' answers are small enough for the socket to take at once.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
  // the test process.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

FakeServer::FakeServer(const std::string& socket, Answer answer, uint16_t newest_version)
    : answer_(std::move(answer)), newest_version_(newest_version) {
  sockaddr_un address;
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // pipe2 comes last, so a failure at any step leaves no pipe to close. The destructor doesn't run
  // when a constructor throws, hence the close by hand.
  if (!protocol::FillAddress(socket, address) || listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, SOMAXCONN) != 0 || pipe2(stop_fds_, O_CLOEXEC) != 0) {
    if (listen_fd_ >= 0) {
      close(listen_fd_);
    }
    throw std::runtime_error("the fake server cannot listen on " + socket);
  }
  thread_ = std::thread(&FakeServer::Run, this);
}

FakeServer::~FakeServer() {
  // Closing the write end makes poll report a hangup on the read end, which ends Run. The other
  // descriptors stay open until the join because the thread may still be using them.
  close(stop_fds_[1]);
  thread_.join();
  close(stop_fds_[0]);
  close(listen_fd_);
}

// Answers whole frames as they arrive; a frame that can never be one ends its connection.
void FakeServer::Run() {
  std::list<FakeClient> clients;
  while (true) {
    std::vector<pollfd> entries = {{stop_fds_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const FakeClient& client : clients) {
      entries.push_back({client.fd, POLLIN, 0});
    }
    if (poll(entries.data(), entries.size(), -1) < 0 || entries[0].revents != 0) {
      return;
    }
    auto entry = entries.begin() + 2;
    // The client at list position i has entry i + 2. The entry advances even when a client is
    // erased, which keeps the pairs aligned, and new clients are accepted only after this loop.
    for (auto client = clients.begin(); client != clients.end(); ++entry) {
      bool open = true;
      if (entry->revents != 0) {
        uint8_t chunk[4096];
        const ssize_t got = read(client->fd, chunk, sizeof(chunk));
        open = got > 0;
        client->input.insert(client->input.end(), chunk, chunk + std::max<ssize_t>(got, 0));
      }
      // One read may bring several frames: two and a half give two answers and leave the half in
      // input for the next read.
      while (open) {
        const protocol::Parsed parsed =
            protocol::ParseFrame(client->input, protocol::Direction::kRequest);
        if (parsed.outcome != protocol::Outcome::kComplete) {
          open = parsed.outcome == protocol::Outcome::kIncomplete;
          break;
        }
        client->input.erase(client->input.begin(),
                            client->input.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
        const protocol::Frame& request = parsed.frame;
        const bool greeting = request.type == protocol::Type::kHello;
        const std::optional<std::vector<uint8_t>> reply =
            greeting ? HelloReply(request, newest_version_) : answer_(request);
        const std::vector<uint8_t> refusal = Bytes(protocol::MakeError(
            greeting ? protocol::ErrorCode::kBadVersion : protocol::ErrorCode::kUnknownType,
            static_cast<uint16_t>(request.type)));
        // A refusal is sent first, and then the missing reply makes open false, which closes the
        // connection.
        open = SendAll(client->fd, reply.value_or(refusal)) && reply.has_value();
        ++answered_;
      }
      client = open ? std::next(client) : clients.erase(client);
    }
    if (entries[1].revents != 0) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients.emplace_back(fd);
        ++connections_;
      }
    }
  }
}

}  // namespace test_support
