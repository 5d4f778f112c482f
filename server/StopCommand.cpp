// device-server stop: the server asked to end, and its end awaited, so that its files can be
// replaced or removed at once (the Windows installer relies on that).
#include <iostream>
#include <thread>

#include "protocol/Connection.h"
#include "server/Commands.h"

namespace server {

int RunStopCommand(const StopOptions& options) {
  std::string error;
  const protocol::Clock::time_point deadline = protocol::Clock::now() + kCommandTimeout;
  if (!protocol::RequestOnce(options.address, {protocol::Type::kEndServer, {}}, protocol::Type::kOk,
                             kCommandTimeout, error)) {
    std::cerr << "device-server: " << error << '\n';
    return 1;
  }
  while (protocol::Connection::Open(options.address)) {
    if (protocol::Clock::now() >= deadline) {
      std::cerr << "device-server: the device server on " << options.address
                << " was asked to end and still listens\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace server
