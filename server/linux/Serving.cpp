// Serving's edges on Linux: SIGPIPE ignored, and readiness written to a descriptor.
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "server/Commands.h"
#include "server/Platform.h"

namespace server {

void PrepareToServe() { signal(SIGPIPE, SIG_IGN); }

void AnnounceReady(const ServeOptions& options) {
  const int fd = options.ready_fd;
  if (fd < 0) {
    return;
  }
  const bool written = write(fd, "ready\n", 6) == 6;
  close(fd);
  if (!written) {
    throw std::runtime_error("cannot write to --ready-fd " + std::to_string(fd));
  }
}

}  // namespace server
