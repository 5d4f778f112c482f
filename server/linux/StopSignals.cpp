// SIGINT and SIGTERM turned into a readable descriptor, so that a loop ends cleanly.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "server/Platform.h"

namespace server {

struct StopSignals::State {
  sigset_t previous{};
  int fd = -1;
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, &state_->previous);
  state_->fd = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  if (state_->fd < 0) {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &state_->previous, nullptr);
    throw std::system_error(error, std::generic_category(), "signalfd");
  }
}

StopSignals::~StopSignals() {
  // A signal left pending would end the process the moment the old mask returns.
  signalfd_siginfo info;
  while (read(state_->fd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
  }
  close(state_->fd);
  sigprocmask(SIG_SETMASK, &state_->previous, nullptr);
}

WaitHandle StopSignals::wait_handle() const { return state_->fd; }

Woken WaitForStopOr(const StopSignals& stop, std::optional<WaitHandle> other,
                    std::chrono::milliseconds timeout) {
  // poll passes over an entry whose descriptor is -1.
  pollfd entries[] = {{stop.wait_handle(), POLLIN, 0}, {other.value_or(-1), POLLIN, 0}};
  const int ready = poll(entries, 2, static_cast<int>(timeout.count()));
  if (ready <= 0) {
    return Woken::kTimeout;
  }
  return entries[0].revents != 0 ? Woken::kStop : Woken::kInput;
}

}  // namespace server
