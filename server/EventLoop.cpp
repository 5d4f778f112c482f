#include "server/EventLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <list>
#include <optional>
#include <system_error>
#include <vector>

#include "server/Conversation.h"

namespace server {
namespace {

// Replies to a client that does not read them are held up to this much, then reading pauses.
constexpr size_t kOutputLimit = size_t{64} * 1024;
constexpr size_t kReadChunk = 256;

struct Client {
  Client(int socket, DeviceState& device, int id, std::ostream* log)
      : fd(socket), conversation(device, id, log) {}
  ~Client() { close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd;
  Conversation conversation;
  std::vector<uint8_t> out;
  // Set once the conversation is over: the rest of out is sent, then the connection closes.
  bool closing = false;
};

short EventsWanted(const Client& client) {
  short events = 0;
  if (!client.closing && client.out.size() < kOutputLimit) {
    events |= POLLIN;
  }
  if (!client.out.empty()) {
    events |= POLLOUT;
  }
  return events;
}

// False when the connection failed. A client that has finished sending still gets its replies.
bool ReadFrom(Client& client) {
  uint8_t chunk[kReadChunk];
  const ssize_t got = read(client.fd, chunk, sizeof(chunk));
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  client.closing =
      got == 0 || !client.conversation.Receive({chunk, static_cast<size_t>(got)}, client.out);
  return true;
}

// False when the client is gone.
bool WriteTo(Client& client) {
  const ssize_t sent = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  client.out.erase(client.out.begin(), client.out.begin() + sent);
  return true;
}

// False when the client is to be closed now.
bool ServiceClient(Client& client, short revents) {
  if ((revents & POLLIN) != 0 && !ReadFrom(client)) {
    return false;
  }
  // Replies go out at once rather than after another round of poll().
  if (!client.out.empty() && !WriteTo(client)) {
    return false;
  }
  if ((revents & (POLLERR | POLLNVAL)) != 0 ||
      ((revents & POLLHUP) != 0 && (revents & POLLIN) == 0)) {
    return false;
  }
  return !(client.closing && client.out.empty());
}

// A socket that systemd or systemd-socket-activate created may be open to more than its user,
// so every client is checked, whoever made the socket.
bool IsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void AcceptClient(int listen_fd, std::list<Client>& clients, DeviceState& device, int& next_id,
                  std::ostream* log) {
  const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    return;
  }
  if (!IsOwnUser(fd)) {
    if (log != nullptr) {
      *log << "device-server: refused a client of another user\n";
    }
    close(fd);
    return;
  }
  if (clients.size() >= kClientLimit) {
    close(fd);
    return;
  }
  clients.emplace_back(fd, device, next_id++, log);
}

using Clock = std::chrono::steady_clock;

void KeepEarlier(std::optional<Clock::time_point>& earliest, Clock::time_point time) {
  if (!earliest || time < *earliest) {
    earliest = time;
  }
}

// When poll is to return even though no descriptor is ready, if ever: when the input is due,
// when an update is due to a subscriber that has taken everything sent to it, and while anyone
// subscribes, an update interval from now, for the changes that come from the output's own
// thread.
std::optional<Clock::time_point> NextDue(const Input& input, const std::list<Client>& clients) {
  std::optional<Clock::time_point> due = input.Due();
  const Clock::time_point next_look = Clock::now() + kUpdateInterval;
  for (const Client& client : clients) {
    const Subscription& subscription = client.conversation.subscription();
    if (!subscription.active()) {
      continue;
    }
    KeepEarlier(due, next_look);
    if (const std::optional<Clock::time_point> update = subscription.Due();
        update && client.out.empty()) {
      KeepEarlier(due, *update);
    }
  }
  return due;
}

// How long poll may wait until due: -1 for as long as it takes.
int PollTimeoutMs(const std::optional<Clock::time_point>& due) {
  if (!due) {
    return -1;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
}

// Shows every subscriber the device's state now, queueing the updates that are due.
void TellSubscribers(std::list<Client>& clients, const DeviceState& device) {
  std::optional<protocol::Status> status;
  const Clock::time_point now = Clock::now();
  for (Client& client : clients) {
    Subscription& subscription = client.conversation.subscription();
    if (subscription.active() && !client.closing) {
      if (!status) {
        status = device.Snapshot();
      }
      subscription.Note(*status, now, client.out);
    }
  }
}

// Subscribers hear of every change as it is made, so one undone by the next request still
// counts; the observer lives no longer than the clients it tells.
class ChangeObserver {
 public:
  ChangeObserver(DeviceState& device, std::list<Client>& clients) : device_(device) {
    device_.OnChange([&device, &clients] { TellSubscribers(clients, device); });
  }
  ~ChangeObserver() { device_.OnChange({}); }
  ChangeObserver(const ChangeObserver&) = delete;
  ChangeObserver& operator=(const ChangeObserver&) = delete;

 private:
  DeviceState& device_;
};

bool IsDue(const Input& input) {
  const std::optional<Input::Clock::time_point> due = input.Due();
  return due && *due <= Input::Clock::now();
}

// A packet the full queue cannot take is dropped, as one from `device-server ir` is refused.
void QueueFrom(Input& input, DeviceState& device, std::ostream* log) {
  for (const IrPacket& packet : input.ReadPackets()) {
    if (!device.QueueIr(packet) && log != nullptr) {
      *log << "input: packet dropped: " << protocol::Describe(protocol::ErrorCode::kQueueFull)
           << '\n';
    }
  }
}

}  // namespace

void RunEventLoop(int listen_fd, int stop_fd, DeviceState& device, Input& input,
                  std::ostream* log) {
  std::list<Client> clients;
  const ChangeObserver observer(device, clients);
  int next_id = 1;
  std::vector<pollfd> entries;
  while (true) {
    // poll passes over the input's entry while its descriptor is -1.
    entries.assign({{stop_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}, {input.fd(), POLLIN, 0}});
    for (const Client& client : clients) {
      entries.push_back({client.fd, EventsWanted(client), 0});
    }
    if (poll(entries.data(), entries.size(), PollTimeoutMs(NextDue(input, clients))) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (entries[0].revents != 0) {
      return;
    }
    if (entries[2].revents != 0 || IsDue(input)) {
      QueueFrom(input, device, log);
    }
    auto entry = entries.begin() + 3;
    for (auto client = clients.begin(); client != clients.end(); ++entry) {
      client = ServiceClient(*client, entry->revents) ? std::next(client) : clients.erase(client);
    }
    if (entries[1].revents != 0) {
      AcceptClient(listen_fd, clients, device, next_id, log);
    }
    // The input's and the output's own changes, and the updates that waited for their time or
    // for a slow subscriber to catch up.
    TellSubscribers(clients, device);
  }
}

}  // namespace server
