/*
 * Sends one IR packet to the running server as a single request and turns the reply into an exit
 * status: 0 for kOk, otherwise 1 with the reason on stderr.
 */
#include <iostream>

#include "protocol/Connection.h"
#include "server/Commands.h"

namespace server {
namespace {

constexpr std::chrono::seconds kRequestTimeout{2};

}  // namespace

int QueueIr(const IrOptions& options) {
  std::string error;
  const protocol::Frame request{protocol::Type::kQueueIr,
                                {options.packet.begin(), options.packet.end()}};
  const std::optional<protocol::Frame> reply =
      protocol::RequestOnce(options.socket, request, kRequestTimeout, error);
  if (reply && reply->type == protocol::Type::kOk) {
    return 0;
  }
  // With no reply at all, neither branch runs and error keeps the text RequestOnce was given it to
  // fill.
  if (reply && reply->type == protocol::Type::kError) {
    error =
        protocol::Describe(static_cast<protocol::ErrorCode>(protocol::GetU16(reply->payload, 0)));
  } else if (reply) {
    error = "unexpected reply to the IR packet";
  }
  std::cerr << "device-server: " << error << '\n';
  return 1;
}

}  // namespace server
