// The whole device-server command line, declared in one place.
#include <CLI/CLI.hpp>

#include "protocol/SocketPath.h"
#include "server/ByteArgument.h"
#include "server/Commands.h"
#include "server/LircInput.h"

namespace server {
namespace {

void AddSocketOption(CLI::App& command, std::string& socket) {
  socket = protocol::DefaultSocketPath();
  command.add_option("--socket", socket, "The server's Unix socket")->capture_default_str();
}

const CLI::Validator kByte(
    [](const std::string& text) {
      return ParseByte(text) ? std::string() : "not a byte 0..255 (decimal or 0x hex): " + text;
    },
    "BYTE");

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app{"The device server behind libZ7315d.so: a simulated device for the panel."};
  app.require_subcommand(1);
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "Print every subcommand with its options and exit");
  app.set_version_flag("--version", "device-server " DEVICE_PANEL_VERSION,
                       "Print the version and exit");

  ServeOptions serve;
  CLI::App* serve_command = app.add_subcommand(
      "serve", "Run the simulated device; on a socket that systemd passes in, when it passes one");
  AddSocketOption(*serve_command, serve.socket);
  serve_command->add_option("--max-channels", serve.max_channels, "The channels it supports")
      ->check(CLI::Range(1, protocol::kChannelCount))
      ->capture_default_str();
  serve_command->add_flag("--verbose", serve.verbose, "Log one line per request to stderr");
  serve_command
      ->add_option("--ready-fd", serve.ready_fd,
                   "Write \"ready\" to this descriptor once listening, then close it")
      ->check(CLI::NonNegativeNumber);
  serve_command->add_option("--ola-universe", serve.ola_universe,
                            "Also send the levels to this universe of a running olad");
  serve_command->add_option("--ola-port", serve.ola_port, "The RPC port of that olad")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  CLI::Option* lirc_socket =
      serve_command
          ->add_option("--lirc-socket", serve.lirc_socket,
                       "Also take IR packets from the lircd on this socket; without a path, "
                       "Debian's")
          ->expected(0, 1)
          ->default_str(kLircdSocket)
          ->type_name("[PATH]");
  serve_command
      ->add_flag("--lirc-repeats", serve.lirc_repeats,
                 "Queue the codes lircd repeats while a button is held, too")
      ->needs(lirc_socket);

  StatusOptions status;
  CLI::App* status_command = app.add_subcommand("status", "Print the device's state");
  AddSocketOption(*status_command, status.socket);
  status_command->add_flag("--json", status.json, "Print one JSON object");

  WatchOptions watch;
  CLI::App* watch_command = app.add_subcommand(
      "watch",
      "Show the device's state, redrawn as it changes (a line per change when not on a "
      "terminal), until Ctrl+C or the server ends");
  AddSocketOption(*watch_command, watch.socket);

  IrOptions ir;
  std::vector<std::string> ir_bytes;
  CLI::App* ir_command = app.add_subcommand("ir", "Queue one received IR packet");
  AddSocketOption(*ir_command, ir.socket);
  ir_command->add_option("bytes", ir_bytes, "The packet's eight bytes, byte 1 first")
      ->required()
      ->expected(8)
      ->check(kByte);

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
  for (size_t i = 0; i < ir.packet.size(); ++i) {
    ir.packet[i] = *ParseByte(ir_bytes[i]);
  }
  return RunIrCommand(ir);
}

}  // namespace server
