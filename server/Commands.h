// The device-server subcommands, each a function of its parsed options returning the exit code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "device/IrPacket.h"
#include "protocol/Protocol.h"

namespace server {

// How long a client command waits for the server before it gives up.
inline constexpr std::chrono::seconds kCommandTimeout{2};

// address is where the server listens: a Unix socket's path (--socket) on Linux, a named pipe's
// name (--pipe) on Windows.
struct ServeOptions {
  std::string address;
  int max_channels = protocol::kChannelCount;
  bool verbose = false;
  // Linux: when given, "ready\n" is written to this descriptor and it is closed once clients
  // can connect.
  int ready_fd = -1;
  // Windows: when given, the event of this name, which the starter created, is set once clients
  // can connect.
  std::string ready_event;
  // Linux: when given, the levels also go to this universe of the olad at 127.0.0.1:ola_port.
  std::optional<uint32_t> ola_universe;
  uint16_t ola_port = 9010;
  // Linux: when given, IR packets also come from the lircd listening on this socket; a held
  // button's repeats only with lirc_repeats.
  std::optional<std::string> lirc_socket;
  bool lirc_repeats = false;
};

struct StatusOptions {
  std::string address;
  bool json = false;
};

struct WatchOptions {
  std::string address;
};

struct StopOptions {
  std::string address;
};

struct IrOptions {
  std::string address;
  device::IrPacket packet{};
};

int RunServeCommand(const ServeOptions& options);
int RunStatusCommand(const StatusOptions& options);
int RunIrCommand(const IrOptions& options);
// Asks the server to end and waits, within kCommandTimeout, until it no longer answers: 0 then,
// 1 when no server answered or it did not end.
int RunStopCommand(const StopOptions& options);
// Exits with 0 on SIGINT or SIGTERM (Ctrl+C or the console's closing on Windows), with 1 when the
// server goes away or stops answering.
int RunWatchCommand(const WatchOptions& options);

// Parses the command line and runs the chosen subcommand.
int RunCommandLine(int argc, char** argv);

}  // namespace server
