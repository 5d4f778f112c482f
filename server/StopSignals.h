// SIGINT and SIGTERM turned into a readable descriptor, so the event loop ends cleanly.
#pragma once

#include <signal.h>

namespace server {

class StopSignals {
 public:
  // Blocks both signals for the process and opens the descriptor; throws std::system_error.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_; }

 private:
  sigset_t previous_{};
  int fd_;
};

}  // namespace server
