// device-server status: the device's state once, as text or as one JSON object.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/Connection.h"
#include "server/Commands.h"
#include "server/Platform.h"
#include "server/StatusText.h"

namespace server {
namespace {

// The counters are there for OLA alone. While sending is true a frame is on its way and
// frames_sent may still grow, so a script that wants a final count waits for false.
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

nlohmann::json ToJson(const protocol::InputStatus& input) {
  if (input.kind == protocol::InputKind::kSimulated) {
    return {{"kind", "simulated"}};
  }
  return {{"kind", "lirc"},
          {"socket", input.socket},
          {"lirc_connected", input.connected},
          {"connections", input.connections},
          {"codes_received", input.codes_received},
          {"lines_skipped", input.lines_skipped}};
}

// The nested calls choose their overload by the argument's type. Both overloads must stay above
// this function, because lookup through the arguments searches namespace protocol and not this
// one.
nlohmann::json ToJson(const protocol::Status& status) {
  return {{"started", status.started},
          {"channel_count", status.channel_count},
          {"levels", status.levels},
          {"boot_block", status.boot_block},
          {"max_channels", status.max_channels},
          {"ir_queued", status.ir_queued},
          {"output", ToJson(status.output)},
          {"input", ToJson(status.input)}};
}

}  // namespace

int RunStatusCommand(const StatusOptions& options) {
  std::string error;
  const std::optional<protocol::Received> reply =
      protocol::RequestOnce(options.address, {protocol::Type::kGetStatus, {}},
                            protocol::Type::kStatus, kCommandTimeout, error);
  // Folds two failures into one: no reply at all, and a reply that carries no decoded state.
  const std::optional<protocol::Status> status = reply ? reply->status : std::nullopt;
  if (!status) {
    std::cerr << "device-server: " << error << '\n';
    return 1;
  }
  if (options.json) {
    nlohmann::json json = ToJson(*status);
    // Indexing a missing key adds it as null, and the first assignment through where turns that
    // into an object. On Linux the result is "socket": {"path": ..., "from_systemd": ...}, on
    // Windows "pipe": {"name": ...}.
    nlohmann::json& where = json[kAddressName];
    where[kAddressField] = options.address;
    // Left out on Windows, where no listener can be passed in, rather than reported as false.
    if (kSocketActivation) {
      where["from_systemd"] = status->socket_from_systemd;
    }
    std::cout << json.dump() << '\n';
  } else {
    PrintText(*status, options.address, std::cout);
  }
  return 0;
}

}  // namespace server
