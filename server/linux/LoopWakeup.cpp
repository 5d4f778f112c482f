// The loop's wakeup on Linux: an eventfd that the loop polls.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "server/Platform.h"

namespace server {

struct LoopWakeup::State {
  int fd = -1;
};

LoopWakeup::LoopWakeup() : state_(std::make_unique<State>()) {
  state_->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->fd < 0) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
}

LoopWakeup::~LoopWakeup() { close(state_->fd); }

WaitHandle LoopWakeup::wait_handle() const { return state_->fd; }

void LoopWakeup::Wake() {
  // The counter only adds up; a full one is readable already.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(state_->fd, &one, sizeof(one));
}

void LoopWakeup::Clear() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read_bytes = read(state_->fd, &count, sizeof(count));
}

}  // namespace server
