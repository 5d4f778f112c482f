// The serving loop on Linux: poll() over the listening socket, the stop signals, the input, the
// wakeup and every client's socket, each in a slot of its own.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "server/Platform.h"
#include "server/ServedClients.h"
#include "server/linux/ListeningSocket.h"

namespace server {
namespace {

constexpr size_t kReadChunk = 256;

class SocketLink final : public ClientLink {
 public:
  explicit SocketLink(int socket) : fd_(socket) {}
  ~SocketLink() override { close(fd_); }
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // A socket that systemd or systemd-socket-activate created may be open to more than its user,
  // so every client is checked, whoever made the socket.
  std::optional<bool> OfThisUser() const override {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
  }
  // What send takes is the socket's, and what it leaves stays in the session's out().
  size_t in_flight() const override { return 0; }
  // The socket closes as the client goes, at once.
  void Close() override {}
  bool idle() const override { return true; }

  int fd() const { return fd_; }

 private:
  int fd_;
};

int SocketOf(const ServedClient& client) {
  return static_cast<const SocketLink&>(*client.link).fd();
}

short EventsWanted(const ServedClient& client) {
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
bool ReadFrom(ServedClient& client, ServedClients& clients) {
  uint8_t chunk[kReadChunk];
  const ssize_t got = read(SocketOf(client), chunk, sizeof(chunk));
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    client.session.EndOfInput();
  } else {
    clients.Receive(client, {chunk, static_cast<size_t>(got)});
  }
  return true;
}

// False when the client is gone.
bool WriteTo(ServedClient& client) {
  std::vector<uint8_t>& out = client.session.out();
  const ssize_t sent = send(SocketOf(client), out.data(), out.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  out.erase(out.begin(), out.begin() + sent);
  return true;
}

// False when the client is to be closed now.
bool ServiceClient(ServedClient& client, short revents, ServedClients& clients) {
  if ((revents & POLLIN) != 0 && !ReadFrom(client, clients)) {
    return false;
  }
  // Replies go out at once rather than after another round of poll().
  if (!client.ended && !client.session.out().empty() && !WriteTo(client)) {
    return false;
  }
  return (revents & (POLLERR | POLLNVAL)) == 0 &&
         ((revents & POLLHUP) == 0 || (revents & POLLIN) != 0);
}

void AcceptClient(int listen_fd, ServedClients& clients) {
  const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) {
    clients.Admit(std::make_unique<SocketLink>(fd));
  }
}

// The loop's own descriptors come first in poll's entries, the clients' after them.
enum Slot : size_t { kStopSlot, kListenSlot, kInputSlot, kWakeupSlot, kFirstClientSlot };

// How long poll may wait: -1 for as long as it takes.
int PollTimeoutMs(const ServedClients& clients) {
  const std::optional<std::chrono::milliseconds> wait = WaitUntil(clients.NextWakeAt());
  return wait ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait->count(), INT_MAX))
              : -1;
}

}  // namespace

void RunEventLoop(Listener& listener, const StopSignals& stop, LoopWakeup& wakeup,
                  ServedClients& clients) {
  const int listen_fd = listener.state().socket->fd();
  std::vector<pollfd> entries;
  while (true) {
    // poll passes over the input's entry while its descriptor is -1.
    const std::optional<Waitable> input = clients.input_waitable();
    entries.assign({{stop.wait_handle(), POLLIN, 0},
                    {listen_fd, POLLIN, 0},
                    {input ? static_cast<int>(*input) : -1, POLLIN, 0},
                    {wakeup.wait_handle(), POLLIN, 0}});
    for (const ServedClient& client : clients.clients()) {
      entries.push_back({client.ended ? -1 : SocketOf(client), EventsWanted(client), 0});
    }
    if (poll(entries.data(), entries.size(), PollTimeoutMs(clients)) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (entries[kStopSlot].revents != 0) {
      return;
    }
    if (entries[kWakeupSlot].revents != 0) {
      clients.TakeEvents();
    }
    clients.ServeInput(entries[kInputSlot].revents != 0);
    auto entry = entries.begin() + kFirstClientSlot;
    for (ServedClient& client : clients.clients()) {
      if (!client.ended && !ServiceClient(client, entry->revents, clients)) {
        clients.End(client);
      }
      ++entry;
    }
    if (entries[kListenSlot].revents != 0) {
      AcceptClient(listen_fd, clients);
    }
    if (!clients.EndPass()) {
      return;
    }
  }
}

}  // namespace server
