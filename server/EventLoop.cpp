#include "server/EventLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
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
// Each change a request makes is shown to the subscribers before the next request is answered.
bool ReadFrom(Client& client, const std::function<void()>& tell_subscribers) {
  uint8_t chunk[kReadChunk];
  const ssize_t got = read(client.fd, chunk, sizeof(chunk));
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  bool talking =
      got > 0 && client.conversation.Receive({chunk, static_cast<size_t>(got)}, client.out);
  while (talking && client.conversation.waiting()) {
    tell_subscribers();
    talking = client.conversation.Continue(client.out);
  }
  client.closing = !talking;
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
bool ServiceClient(Client& client, short revents, const std::function<void()>& tell_subscribers) {
  if ((revents & POLLIN) != 0 && !ReadFrom(client, tell_subscribers)) {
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

// The loop's own descriptors come first in poll's entries, the clients' after them.
enum Slot : size_t { kStopSlot, kListenSlot, kInputSlot, kWakeupSlot, kFirstClientSlot };

void KeepEarlier(std::optional<Clock::time_point>& earliest, Clock::time_point time) {
  if (!earliest || time < *earliest) {
    earliest = time;
  }
}

// When poll is to return even though no descriptor is ready, if ever: when the input is due, or
// when an update waits for its interval to end and its subscriber has taken everything sent.
std::optional<Clock::time_point> NextDue(const Input& input, const std::list<Client>& clients,
                                         const DeviceState& device) {
  std::optional<Clock::time_point> due = input.Due();
  for (const Client& client : clients) {
    if (const std::optional<Clock::time_point> update =
            client.conversation.subscription().Due(device);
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

// The one place where subscribers are told: after each request that changed the device, and once
// a pass for the input's and the output's changes and the updates that waited.
void TellSubscribers(std::list<Client>& clients, const DeviceState& device) {
  const Clock::time_point now = Clock::now();
  // One snapshot for every subscriber told in this call, taken only when one is.
  std::optional<protocol::Status> status;
  for (Client& client : clients) {
    Subscription& subscription = client.conversation.subscription();
    if (!client.closing && subscription.DueNow(device, now, client.out)) {
      if (!status) {
        status = device.Snapshot();
      }
      subscription.Tell(device, *status, now, client.out);
    }
  }
}

bool IsDue(const Input& input) {
  const std::optional<Input::Clock::time_point> due = input.Due();
  return due && *due <= Input::Clock::now();
}

// A packet the full queue cannot take is dropped, as one from `device-server ir` is refused. A
// change of what the input reports of itself, such as its daemon coming or going, is a change of
// the device's state.
void QueueFrom(Input& input, DeviceState& device, std::ostream* log) {
  const protocol::InputStatus before = input.Status();
  for (const IrPacket& packet : input.ReadPackets()) {
    if (!device.QueueIr(packet) && log != nullptr) {
      *log << "input: packet dropped: " << protocol::Describe(protocol::ErrorCode::kQueueFull)
           << '\n';
    }
  }
  if (input.Status() != before) {
    device.CountChange();
  }
}

}  // namespace

void RunEventLoop(const LoopDescriptors& descriptors, DeviceState& device, Input& input,
                  LoopWakeup& wakeup, std::ostream* log) {
  std::list<Client> clients;
  int next_id = 1;
  std::vector<pollfd> entries;
  while (true) {
    // poll passes over the input's entry while its descriptor is -1.
    entries.assign({{descriptors.stop, POLLIN, 0},
                    {descriptors.listen, POLLIN, 0},
                    {input.fd(), POLLIN, 0},
                    {wakeup.fd(), POLLIN, 0}});
    for (const Client& client : clients) {
      entries.push_back({client.fd, EventsWanted(client), 0});
    }
    if (poll(entries.data(), entries.size(), PollTimeoutMs(NextDue(input, clients, device))) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (entries[kStopSlot].revents != 0) {
      return;
    }
    if (entries[kWakeupSlot].revents != 0) {
      // Only the output's thread wakes the loop: what it reports of itself changed.
      wakeup.Clear();
      device.CountChange();
    }
    if (entries[kInputSlot].revents != 0 || IsDue(input)) {
      QueueFrom(input, device, log);
    }
    const auto tell_subscribers = [&clients, &device] { TellSubscribers(clients, device); };
    auto entry = entries.begin() + kFirstClientSlot;
    for (auto client = clients.begin(); client != clients.end(); ++entry) {
      client = ServiceClient(*client, entry->revents, tell_subscribers) ? std::next(client)
                                                                        : clients.erase(client);
    }
    if (entries[kListenSlot].revents != 0) {
      AcceptClient(descriptors.listen, clients, device, next_id, log);
    }
    // Every change of the pass, and the updates that waited for their time or for a slow
    // subscriber to catch up.
    TellSubscribers(clients, device);
  }
}

}  // namespace server
