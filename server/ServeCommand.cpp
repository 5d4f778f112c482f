/*
 * Runs the device server from start to stop. RunServeCommand builds the output and input that the
 * options choose, or simulated ones, puts one device state over them and hands the served clients
 * to the event loop, which returns when serving is over. The objects live on its stack, each
 * declared after those it refers to, so that they are destroyed in the reverse order.
 */
#include <iostream>
#include <memory>
#include <stdexcept>

#include "server/Commands.h"
#include "server/LoopEvents.h"
#include "server/Platform.h"
#include "server/ServedClients.h"
#ifdef DEVICE_SERVER_WITH_LIRC
#include "server/LircInput.h"
#endif
#ifdef DEVICE_SERVER_WITH_OLA
#include "server/OlaOutput.h"
#endif

namespace server {
namespace {

std::unique_ptr<Output> MakeOutput(const ServeOptions& options,
                                   [[maybe_unused]] LoopEvents& events) {
  if (options.ola_universe) {
#ifdef DEVICE_SERVER_WITH_OLA
    // The callback keeps a reference to events, so events must outlive the output. What it posts
    // is counted as a device change by ServedClients::TakeEvents.
    return std::make_unique<OlaOutput>(*options.ola_universe, options.ola_port,
                                       [&events] { events.Post(LoopEvent::kOutputChanged); });
#else
    throw std::runtime_error(
        "--ola-universe: this device-server was built without OLA (libola-dev was missing)");
#endif
  }
  return std::make_unique<SimulatedOutput>();
}

std::unique_ptr<Input> MakeInput([[maybe_unused]] const ServeOptions& options,
                                 [[maybe_unused]] std::ostream* log) {
#ifdef DEVICE_SERVER_WITH_LIRC
  if (options.lirc_socket) {
    return std::make_unique<LircInput>(*options.lirc_socket, options.lirc_repeats, log);
  }
#endif
  return std::make_unique<SimulatedInput>();
}

}  // namespace

int RunServeCommand(const ServeOptions& options) {
  PrepareToServe();
  // On Linux this blocks SIGINT and SIGTERM, and a thread inherits the mask of its creator, so it
  // comes before anything that may start threads.
  const StopSignals stop;
  const std::unique_ptr<Listener> listener = Listener::Open(options.address);
  std::ostream* log = options.verbose ? &std::cerr : nullptr;
  LoopWakeup wakeup;
  LoopEvents events(wakeup);
  const std::unique_ptr<Output> output = MakeOutput(options, events);
  const std::unique_ptr<Input> input = MakeInput(options, log);
  DeviceState device(options.max_channels, *output, *input, listener->passed_in());
  AnnounceReady(options);
  if (log != nullptr) {
    *log << "device-server: listening on " << listener->address()
         << (listener->passed_in() ? " (passed by systemd)" : "") << std::endl;
  }
  ServedClients clients(device, *input, events, log);
  RunEventLoop(*listener, stop, wakeup, clients);
  if (log != nullptr) {
    *log << "device-server: stopped" << std::endl;
  }
  return 0;
}

}  // namespace server
