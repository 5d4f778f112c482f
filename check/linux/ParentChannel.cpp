// The child's side of its channel on Linux: the socket its parent passed, by number.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>

#include "check/Platform.h"
#include "check/linux/Descriptor.h"

namespace check {
namespace {

int channel = -1;

}  // namespace

void OpenParentChannel(std::string_view handle) {
  int fd = -1;
  const auto [end, error] = std::from_chars(handle.data(), handle.data() + handle.size(), fd);
  struct stat status {};
  if (error != std::errc() || end != handle.data() + handle.size() || fstat(fd, &status) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    throw std::runtime_error("the channel " + std::string(handle) + " is no socket");
  }
  // Not for the programs the library runs; a process it forks without them still has it, which
  // the parent allows for.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  channel = fd;
}

void SendToParent(std::string_view message) {
  // Led by this process's id, by which the parent tells a copy of it that the library forked.
  const std::string whole = std::to_string(getpid()) + ' ' + std::string(message);
  std::string_view line = whole;
  while (!line.empty()) {
    const ssize_t sent = send(channel, line.data(), line.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      line.remove_prefix(static_cast<size_t>(sent));
    } else if (errno == EAGAIN) {
      pollfd writable{channel, POLLOUT, 0};
      poll(&writable, 1, -1);
    } else if (errno != EINTR) {
      // The library closed or replaced the channel: stopped, this process shows the parent
      // what became of it, and the parent ends it. A parent that has gone has ended it already.
      raise(SIGSTOP);
      return;
    }
  }
}

void AwaitRelease() {
  char byte = 0;
  for (;;) {
    const ssize_t count = recv(channel, &byte, 1, 0);
    if (count >= 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    }
    pollfd readable{channel, POLLIN, 0};
    poll(&readable, 1, -1);
  }
}

}  // namespace check
