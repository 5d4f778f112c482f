// How another thread wakes the serving loop: an eventfd that the loop polls, so that the loop
// sleeps until something happened rather than looking from time to time.
#pragma once

namespace server {

class LoopWakeup {
 public:
  // Throws std::system_error when the system has no descriptor to give.
  LoopWakeup();
  ~LoopWakeup();
  LoopWakeup(const LoopWakeup&) = delete;
  LoopWakeup& operator=(const LoopWakeup&) = delete;

  // Readable from the first Wake until Clear.
  int fd() const { return fd_; }
  // From any thread; never waits.
  void Wake();
  // By the loop, once fd() was readable.
  void Clear();

 private:
  int fd_;
};

}  // namespace server
