// The whole device-server command line, declared in one place.
#include <CLI/CLI.hpp>

#include "server/ByteArgument.h"
#include "server/Commands.h"
#include "server/Platform.h"

namespace server {
namespace {

// CLI11 takes an empty string from a validator as acceptance and anything else as the error to
// print. The test is ParseByte itself, so a text that passes here also converts in RunCommandLine.
const CLI::Validator kByte(
    [](const std::string& text) {
      return ParseByte(text) ? std::string() : "not a byte 0..255 (decimal or 0x hex): " + text;
    },
    "BYTE");

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& serve) {
  CLI::App* command = app.add_subcommand("serve", kServeSummary);
  AddAddressOption(*command, serve.address);
  // Range includes both ends, so 1 and kChannelCount are accepted. capture_default_str copies the
  // value max_channels holds at this moment into the help, so a default must be set before this
  // call.
  command->add_option("--max-channels", serve.max_channels, "The channels it supports")
      ->check(CLI::Range(1, protocol::kChannelCount))
      ->capture_default_str();
  command->add_flag("--verbose", serve.verbose, "Log one line per request to stderr");
  AddSystemServeOptions(*command, serve);
  return command;
}

CLI::App* AddStatusCommand(CLI::App& app, StatusOptions& status) {
  CLI::App* command = app.add_subcommand("status", "Print the device's state");
  AddAddressOption(*command, status.address);
  command->add_flag("--json", status.json, "Print one JSON object");
  return command;
}

CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& watch) {
  CLI::App* command = app.add_subcommand(
      "watch",
      "Show the device's state, redrawn as it changes (a line per change when not on a "
      "terminal), until Ctrl+C or the server ends");
  AddAddressOption(*command, watch.address);
  return command;
}

CLI::App* AddStopCommand(CLI::App& app, StopOptions& stop) {
  CLI::App* command =
      app.add_subcommand("stop", "End the device server, as Ctrl+C in its console would");
  AddAddressOption(*command, stop.address);
  return command;
}

// The packet's bytes arrive as text in bytes, to be parsed once CLI11 has checked them.
CLI::App* AddIrCommand(CLI::App& app, IrOptions& ir, std::vector<std::string>& bytes) {
  CLI::App* command = app.add_subcommand("ir", "Queue one received IR packet");
  AddAddressOption(*command, ir.address);
  // Exactly as many values as the packet has bytes are required, and kByte checks them one by one.
  // RunCommandLine relies on both when it indexes and converts the texts.
  command->add_option("bytes", bytes, "The packet's eight bytes, byte 1 first")
      ->required()
      ->expected(static_cast<int>(ir.packet.size()))
      ->check(kByte);
  return command;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app{kProgramSummary};
  app.require_subcommand(1);
  // Called without a name, this removes CLI11's built-in help flag. It must come before the next
  // call, which claims -h and --help again; a name still in use would make CLI11 throw.
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "Print every subcommand with its options and exit");
  app.set_version_flag("--version", "device-server " DEVICE_PANEL_VERSION,
                       "Print the version and exit");
  // CLI11 keeps references to these variables and writes to them while parsing, so they must be
  // declared before the parse and outlive it.
  ServeOptions serve;
  StatusOptions status;
  WatchOptions watch;
  IrOptions ir;
  StopOptions stop;
  std::vector<std::string> ir_bytes;
  const CLI::App* serve_command = AddServeCommand(app, serve);
  const CLI::App* status_command = AddStatusCommand(app, status);
  const CLI::App* watch_command = AddWatchCommand(app, watch);
  const CLI::App* stop_command = AddStopCommand(app, stop);
  AddIrCommand(app, ir, ir_bytes);

  // On a parse error, and also for --help and --version, this macro returns from the function with
  // CLI11's exit code, so no subcommand runs.
  CLI11_PARSE(app, argc, argv);
  if (serve_command->parsed()) {
    return RunServeCommand(serve);
  }
  if (status_command->parsed()) {
    return RunStatusCommand(status);
  }
  if (watch_command->parsed()) {
    return RunWatchCommand(watch);
  }
  if (stop_command->parsed()) {
    return RunStopCommand(stop);
  }
  // Since one subcommand is required and the other four have returned, this is ir.
  for (size_t i = 0; i < ir.packet.size(); ++i) {
    ir.packet[i] = *ParseByte(ir_bytes[i]);
  }
  return RunIrCommand(ir);
}

}  // namespace server
