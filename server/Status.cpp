/*
 * Asks a server once for its state and prints it, as one line of JSON or as text. ShowStatus sends
 * the request, decodes the reply's payload into a protocol::Status and passes that to ToJson or
 * PrintText, each of which leaves the output's part to a helper. The state goes to stdout and an
 * error to stderr, with 0 or 1 returned to match.
 */
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/Connection.h"
#include "server/Commands.h"

namespace server {
namespace {

// A simulated output has kind as its sole key, so a reader of the JSON must look at kind before
// asking for the others.
nlohmann::json ToJson(const protocol::OutputStatus& output) {
  if (output.kind == protocol::OutputKind::kSimulated) {
    return {{"kind", "simulated"}};
  }
  return {{"kind", "ola"},
          {"universe", output.universe},
          {"ola_connected", output.connected},
          {"connections", output.connections},
          {"frames_sent", output.frames_sent},
          {"sending", output.sending}};
}

nlohmann::json ToJson(const protocol::Status& status) {
  return {{"started", status.started},
          {"channel_count", status.channel_count},
          {"levels", status.levels},
          {"boot_block", status.boot_block},
          {"max_channels", status.max_channels},
          {"ir_queued", status.ir_queued},
          {"output", ToJson(status.output)}};
}

std::string OutputText(const protocol::OutputStatus& output) {
  if (output.kind == protocol::OutputKind::kSimulated) {
    return "simulated device only";
  }
  return "OLA universe " + std::to_string(output.universe) + ", " +
         (output.connected ? "connected" : "not connected") + ", " +
         std::to_string(output.connections) + " connections, " +
         std::to_string(output.frames_sent) + " frames sent" +
         (output.sending ? ", sending one" : "");
}

// Prints the levels of all channels in the status, those above channel_count included.
void PrintText(const protocol::Status& status) {
  std::cout << "started: " << (status.started ? "yes" : "no") << '\n'
            << "channel count: " << status.channel_count << '\n'
            << "max channels: " << status.max_channels << '\n'
            << "boot block: " << (status.boot_block ? "requested" : "no") << '\n'
            << "IR packets queued: " << status.ir_queued << '\n'
            << "output: " << OutputText(status.output) << '\n'
            << "levels, 16 channels a line:";
  for (size_t i = 0; i < status.levels.size(); ++i) {
    // i counts from 0 and channels from 1, so i = 0 starts the line led by 1 and i = 16 the one
    // led by 17. With no levels the heading stands alone.
    if (i % 16 == 0) {
      std::cout << '\n' << (i + 1) << ':';
    }
    // A level is a byte, which the stream would print as a character without the cast.
    std::cout << ' ' << static_cast<int>(status.levels[i]);
  }
  std::cout << '\n';
}

}  // namespace

int ShowStatus(const StatusOptions& options) {
  std::string error;
  const std::optional<protocol::Frame> reply =
      protocol::RequestOnce(options.socket, {protocol::Type::kGetStatus, {}},
                            protocol::Type::kStatus, kCommandTimeout, error);
  if (!reply) {
    std::cerr << "device-server: " << error << '\n';
    return 1;
  }
  const protocol::Status status = protocol::DecodeStatus(reply->payload);
  if (options.json) {
    // Without an indent argument dump() puts the whole object on one line.
    std::cout << ToJson(status).dump() << '\n';
  } else {
    PrintText(status);
  }
  return 0;
}

}  // namespace server
