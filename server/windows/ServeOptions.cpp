// The command line's Windows side: the pipe's name, readiness told by an event, and OLA's and
// LIRC's options refused, as neither daemon exists on Windows.
#include <CLI/CLI.hpp>

#include "protocol/ServerAddress.h"
#include "server/Commands.h"
#include "server/Platform.h"

namespace server {
namespace {

// A command-line error like any other, which names what cannot be had here.
void RefuseOption(CLI::App& serve_command, const std::string& name, const std::string& daemon) {
  serve_command.add_option(name)
      ->description("Refused: " + daemon + " does not exist on Windows")
      ->expected(0, 1)
      ->each([name, daemon](const std::string&) {
        throw CLI::ParseError(name + ": " + daemon +
                                  " does not exist on Windows; this device-server serves the "
                                  "simulated device alone",
                              2);
      });
}

}  // namespace

const char* const kProgramSummary =
    "The device server behind Z7315d.dll: a simulated device for the panel.";
const char* const kServeSummary =
    "Run the simulated device on a named pipe of this user's alone; with --ready-event NAME "
    "the event NAME, which the starter created, is set once clients can connect";

void AddAddressOption(CLI::App& command, std::string& address) {
  address = protocol::DefaultServerAddress();
  command.add_option("--pipe", address, "The server's named pipe")->capture_default_str();
}

void AddSystemServeOptions(CLI::App& serve_command, ServeOptions& serve) {
  serve_command.add_option("--ready-event", serve.ready_event,
                           "Set the event of this name, which the starter created, once "
                           "listening");
  RefuseOption(serve_command, "--ola-universe", "OLA");
  RefuseOption(serve_command, "--ola-port", "OLA");
  RefuseOption(serve_command, "--lirc-socket", "LIRC");
  RefuseOption(serve_command, "--lirc-repeats", "LIRC");
}

}  // namespace server
