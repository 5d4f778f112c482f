/*
 * Sends the packet in one request and leaves judging the reply to RequestOnce, which is told to
 * expect kOk; failure prints its error text and returns 1.
 */
#include <iostream>

#include "protocol/Connection.h"
#include "server/Commands.h"

namespace server {

int RunIrCommand(const IrOptions& options) {
  std::string error;
  const protocol::Frame request{protocol::Type::kQueueIr,
                                {options.packet.begin(), options.packet.end()}};
  if (!protocol::RequestOnce(options.address, request, protocol::Type::kOk, kCommandTimeout,
                             error)) {
    std::cerr << "device-server: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace server
