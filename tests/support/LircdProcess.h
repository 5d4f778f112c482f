// A real lircd for tests: LIRC's daemon with no IR hardware (its file driver reading
// /dev/null), an empty remote definition and options of its own, and its socket, pid file and
// remote definition in a private folder. Presses are simulated with its SIMULATE command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ServerHarness.h"

namespace test_support {

// Where lircd is installed, or nothing.
std::optional<std::string> FindLircd();

class LogReader;

class LircdProcess {
 public:
  // Starts lircd on a socket of its own and returns once it says it is ready. Throws
  // std::runtime_error when it exits first or is not ready within ten seconds.
  LircdProcess();
  // Ends an lircd still running with SIGTERM, as EndChild does.
  ~LircdProcess();
  LircdProcess(const LircdProcess&) = delete;
  LircdProcess& operator=(const LircdProcess&) = delete;

  const std::string& socket() const { return socket_; }
  // Ends lircd at once, without the chance to tidy up: its socket file stays behind.
  void Kill();
  // Sends the signal and returns at once, as for SIGHUP, SIGSTOP and SIGCONT.
  void Signal(int signal);
  // Starts lircd again on the same socket.
  void Restart() { Start(); }

  // Returns once this run of lircd has taken in this many clients besides Simulate's own, so
  // that a simulated press reaches them. Throws std::runtime_error after twenty seconds.
  void AwaitClients(int clients) const;
  // Has lircd send each event ("<16 hex digits> <repeat> <button> <remote>") to its clients,
  // in order, as if it had decoded them, and returns once it has taken them all. Throws
  // std::runtime_error when it refuses one or has not answered within twenty seconds.
  void Simulate(const std::vector<std::string>& events);

 private:
  void Start();
  void End(int signal);

  TempFolder folder_;
  std::string socket_;
  pid_t pid_ = -1;
  std::unique_ptr<LogReader> log_;
  // Simulate's connections to this run of lircd.
  int own_clients_ = 0;
};

}  // namespace test_support
