// The command line's Linux side: the socket's path, readiness on a descriptor, OLA and LIRC.
#include <CLI/CLI.hpp>

#include "protocol/ServerAddress.h"
#include "server/Commands.h"
#include "server/LircInput.h"
#include "server/Platform.h"

namespace server {
namespace {

// Binds command-line options straight to the caller's address string and ServeOptions, which CLI11
// fills during parsing, so both must outlive the parse. AddSystemServeOptions adds the readiness
// descriptor, then calls the OLA and LIRC helpers. AddAddressOption is separate and works on
// whichever command it is given.
void AddOlaOptions(CLI::App& serve_command, ServeOptions& serve) {
  serve_command.add_option("--ola-universe", serve.ola_universe,
                           "Also send the levels to this universe of a running olad");
  serve_command.add_option("--ola-port", serve.ola_port, "The RPC port of that olad")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
}

void AddLircOptions(CLI::App& serve_command, ServeOptions& serve) {
  // With expected(0, 1), default_str is more than help text: a bare --lirc-socket takes it as its
  // value, while leaving the option out keeps serve.lirc_socket unchanged.
  CLI::Option* lirc_socket =
      serve_command
          .add_option("--lirc-socket", serve.lirc_socket,
                      "Also take IR packets from the lircd on this socket; without a path, "
                      "Debian's")
          ->expected(0, 1)
          ->default_str(kLircdSocket)
          ->type_name("[PATH]");
  serve_command
      .add_flag("--lirc-repeats", serve.lirc_repeats,
                "Queue the codes lircd repeats while a button is held, too")
      ->needs(lirc_socket);
}

}  // namespace

const char* const kProgramSummary =
    "The device server behind libZ7315d.so: a simulated device for the panel.";
const char* const kServeSummary =
    "Run the simulated device; on a socket that systemd passes in, when it passes one";

void AddAddressOption(CLI::App& command, std::string& address) {
  // Set before the option is added, since capture_default_str copies the value address holds at
  // that moment.
  address = protocol::DefaultServerAddress();
  command.add_option("--socket", address, "The server's Unix socket")->capture_default_str();
}

void AddSystemServeOptions(CLI::App& serve_command, ServeOptions& serve) {
  // AnnounceReady takes a negative descriptor to mean none, so -1 is refused here, while 0 passes.
  serve_command
      .add_option("--ready-fd", serve.ready_fd,
                  "Write \"ready\" to this descriptor once listening, then close it")
      ->check(CLI::NonNegativeNumber);
  AddOlaOptions(serve_command, serve);
  AddLircOptions(serve_command, serve);
}

}  // namespace server
