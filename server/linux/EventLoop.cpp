// The serving loop on Linux: poll() over the listening socket, the stop signals, the input, the
// wakeup and every client's socket, each in a slot of its own.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <list>
#include <system_error>
#include <vector>

#include "server/ClientSession.h"
#include "server/Platform.h"
#include "server/linux/ListeningSocket.h"

namespace server {
namespace {

constexpr size_t kReadChunk = 256;

struct Client {
  Client(int socket, DeviceState& device, int id, std::ostream* log, bool beyond_limit)
      : fd(socket), session(device, id, log, beyond_limit) {}
  ~Client() { close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd;
  ClientSession session;
};

short EventsWanted(const Client& client) {
  short events = 0;
  if (client.session.WantsInput()) {
    events |= POLLIN;
  }
  if (!client.session.out().empty()) {
    events |= POLLOUT;
  }
  return events;
}

// False when the connection failed. A client that has finished sending still gets its replies.
bool ReadFrom(Client& client, const std::function<void()>& tell_subscribers) {
  uint8_t chunk[kReadChunk];
  const ssize_t got = read(client.fd, chunk, sizeof(chunk));
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    client.session.EndOfInput();
  } else {
    client.session.Take({chunk, static_cast<size_t>(got)}, tell_subscribers);
  }
  return true;
}

// False when the client is gone.
bool WriteTo(Client& client) {
  std::vector<uint8_t>& out = client.session.out();
  const ssize_t sent = send(client.fd, out.data(), out.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  out.erase(out.begin(), out.begin() + sent);
  return true;
}

// False when the client is to be closed now.
bool ServiceClient(Client& client, short revents, const std::function<void()>& tell_subscribers) {
  if ((revents & POLLIN) != 0 && !ReadFrom(client, tell_subscribers)) {
    return false;
  }
  // Replies go out at once rather than after another round of poll().
  if (!client.session.out().empty() && !WriteTo(client)) {
    return false;
  }
  if ((revents & (POLLERR | POLLNVAL)) != 0 ||
      ((revents & POLLHUP) != 0 && (revents & POLLIN) == 0)) {
    return false;
  }
  return !client.session.Done();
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
  const auto beyond =
      static_cast<size_t>(std::count_if(clients.begin(), clients.end(), [](const Client& client) {
        return client.session.beyond_limit();
      }));
  if (clients.size() - beyond >= kClientLimit && beyond >= kToldOfLimit) {
    close(fd);
    return;
  }
  clients.emplace_back(fd, device, next_id++, log, clients.size() - beyond >= kClientLimit);
}

// The loop's own descriptors come first in poll's entries, the clients' after them.
enum Slot : size_t { kStopSlot, kListenSlot, kInputSlot, kWakeupSlot, kFirstClientSlot };

// How long poll may wait: -1 for as long as it takes.
int PollTimeoutMs(const Input& input, const std::list<Client>& clients, const DeviceState& device) {
  std::optional<LoopClock::time_point> due = input.Due();
  for (const Client& client : clients) {
    KeepEarlierUpdate(due, client.session, device, true);
  }
  const std::optional<std::chrono::milliseconds> wait = WaitUntil(due);
  return wait ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait->count(), INT_MAX))
              : -1;
}

// The one place where subscribers are told: after each request that changed the device, and once
// a pass for the input's and the output's changes and the updates that waited.
void TellSubscribers(std::list<Client>& clients, const DeviceState& device) {
  SubscriberTelling telling(device);
  for (Client& client : clients) {
    telling.Tell(client.session);
  }
}

}  // namespace

void RunEventLoop(Listener& listener, const StopSignals& stop, DeviceState& device, Input& input,
                  LoopWakeup& wakeup, std::ostream* log) {
  const int listen_fd = listener.state().socket->fd();
  std::list<Client> clients;
  int next_id = 1;
  std::vector<pollfd> entries;
  while (true) {
    // poll passes over the input's entry while its descriptor is -1.
    entries.assign({{stop.wait_handle(), POLLIN, 0},
                    {listen_fd, POLLIN, 0},
                    {input.fd(), POLLIN, 0},
                    {wakeup.wait_handle(), POLLIN, 0}});
    for (const Client& client : clients) {
      entries.push_back({client.fd, EventsWanted(client), 0});
    }
    if (poll(entries.data(), entries.size(), PollTimeoutMs(input, clients, device)) < 0) {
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
    bool ending = false;
    for (auto client = clients.begin(); client != clients.end(); ++entry) {
      if (ServiceClient(*client, entry->revents, tell_subscribers)) {
        ++client;
        continue;
      }
      ending = ending || client->session.ends_server();
      client = clients.erase(client);
    }
    // Asked by a client, once its Ok has gone.
    if (ending) {
      return;
    }
    if (entries[kListenSlot].revents != 0) {
      AcceptClient(listen_fd, clients, device, next_id, log);
    }
    // Every change of the pass, and the updates that waited for their time or for a slow
    // subscriber to catch up.
    TellSubscribers(clients, device);
  }
}

}  // namespace server
