#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "server/Commands.h"
#include "server/EventLoop.h"
#include "server/LircInput.h"
#include "server/ListeningSocket.h"
#include "server/StopSignals.h"
#ifdef DEVICE_SERVER_WITH_OLA
#include "server/OlaOutput.h"
#endif

namespace server {
namespace {

void AnnounceReady(int fd) {
  if (fd < 0) {
    return;
  }
  const bool written = write(fd, "ready\n", 6) == 6;
  close(fd);
  if (!written) {
    throw std::runtime_error("cannot write to --ready-fd " + std::to_string(fd));
  }
}

std::unique_ptr<Output> MakeOutput(const ServeOptions& options,
                                   [[maybe_unused]] LoopWakeup& wakeup) {
  if (options.ola_universe) {
#ifdef DEVICE_SERVER_WITH_OLA
    return std::make_unique<OlaOutput>(*options.ola_universe, options.ola_port,
                                       [&wakeup] { wakeup.Wake(); });
#else
    throw std::runtime_error(
        "--ola-universe: this device-server was built without OLA (libola-dev was missing)");
#endif
  }
  return std::make_unique<SimulatedOutput>();
}

std::unique_ptr<ListeningSocket> OpenListeningSocket(const std::string& path) {
  std::unique_ptr<ListeningSocket> passed = ListeningSocket::FromSystemd();
  return passed ? std::move(passed) : std::make_unique<ListeningSocket>(path);
}

std::unique_ptr<Input> MakeInput(const ServeOptions& options, std::ostream* log) {
  if (options.lirc_socket) {
    return std::make_unique<LircInput>(*options.lirc_socket, options.lirc_repeats, log);
  }
  return std::make_unique<SimulatedInput>();
}

}  // namespace

int RunServeCommand(const ServeOptions& options) {
  // A client that hangs up before reading its reply must not end the server.
  signal(SIGPIPE, SIG_IGN);
  const StopSignals stop;
  const std::unique_ptr<ListeningSocket> socket = OpenListeningSocket(options.socket);
  std::ostream* log = options.verbose ? &std::cerr : nullptr;
  LoopWakeup wakeup;
  const std::unique_ptr<Output> output = MakeOutput(options, wakeup);
  const std::unique_ptr<Input> input = MakeInput(options, log);
  DeviceState device(options.max_channels, *output, *input, socket->from_systemd());
  AnnounceReady(options.ready_fd);
  if (log != nullptr) {
    *log << "device-server: listening on " << socket->path()
         << (socket->from_systemd() ? " (passed by systemd)" : "") << std::endl;
  }
  RunEventLoop({socket->fd(), stop.fd()}, device, *input, wakeup, log);
  if (log != nullptr) {
    *log << "device-server: stopped" << std::endl;
  }
  return 0;
}

}  // namespace server
