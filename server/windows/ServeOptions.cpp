// The command line's Windows side: the pipe's name, readiness told by an event, and OLA's and
// LIRC's options refused, as neither daemon exists on Windows.
#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

#include "device/WindowsText.h"
#include "protocol/ServerAddress.h"
#include "server/Commands.h"
#include "server/Platform.h"

namespace server {
namespace {

struct RefusedOption {
  const char* name;
  const char* daemon;
};

constexpr RefusedOption kRefusedOptions[] = {{"--ola-universe", "OLA"},
                                             {"--ola-port", "OLA"},
                                             {"--lirc-socket", "LIRC"},
                                             {"--lirc-repeats", "LIRC"}};

// Taken, with or without a value, so that each is refused by name as a command-line error (exit
// status 2) rather than left unknown or ignored.
void RefuseDaemonOptions(CLI::App& serve_command) {
  std::vector<std::pair<const CLI::Option*, RefusedOption>> refused;
  for (const RefusedOption& option : kRefusedOptions) {
    refused.emplace_back(
        serve_command.add_option(option.name)
            ->expected(0, 1)
            ->description(std::string("Refused: ") + option.daemon + " does not exist on Windows"),
        option);
  }
  serve_command.final_callback([refused] {
    for (const auto& [given, option] : refused) {
      if (given->count() > 0) {
        throw CLI::ParseError(std::string(option.name) + ": " + option.daemon +
                                  " does not exist on Windows; this device-server serves the "
                                  "simulated device alone",
                              2);
      }
    }
  });
}

}  // namespace

const char* const kProgramSummary =
    "The device server behind Z7315d.dll: a simulated device for the panel.";
const char* const kServeSummary = "Run the simulated device on a named pipe of this user's alone";

void AddAddressOption(CLI::App& command, std::string& address) {
  address = protocol::DefaultServerAddress();
  const CLI::Option* option =
      command.add_option("--pipe", address, "The server's named pipe")->capture_default_str();
  // Checked once the command line is read, so that a name from %Z7315D_PIPE% is checked too.
  command.parse_complete_callback([option, &address] {
    if (!protocol::IsPipeName(device::Utf16(address))) {
      throw CLI::ParseError(std::string(option->count() > 0 ? "--pipe" : "%Z7315D_PIPE%") +
                                ": not a pipe's name (" + protocol::kPipeNameRule + "): " + address,
                            2);
    }
  });
}

void AddSystemServeOptions(CLI::App& serve_command, ServeOptions& serve) {
  serve_command.add_option("--ready-event", serve.ready_event,
                           "Set the event of this name, which the starter created, once clients "
                           "can connect (where Linux has --ready-fd)");
  RefuseDaemonOptions(serve_command);
}

}  // namespace server
