// A real olad for tests and the benchmark: started on a free loopback RPC port with a throwaway
// configuration in which only the Dummy plugin runs, its one output port patched to the test's
// universe, so that nothing is sent off the machine.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/ServerHarness.h"

namespace ola::client {
class OlaClient;
}
namespace ola::io {
class SelectServer;
}
namespace ola::network {
class TCPSocket;
}

namespace test_support {

using DmxSlots = std::array<uint8_t, 512>;

// Where olad is installed, or nothing.
std::optional<std::string> FindOlad();

class OladProcess {
 public:
  // Starts olad and returns once it answers for universe. Run as root, olad runs as the olad
  // user, since it refuses to run as root. Throws std::runtime_error when three tries each
  // found olad exiting first or not answering within ten seconds.
  explicit OladProcess(uint32_t universe);
  // Ends an olad still running with SIGTERM, as EndChild does.
  ~OladProcess();
  OladProcess(const OladProcess&) = delete;
  OladProcess& operator=(const OladProcess&) = delete;

  uint16_t port() const { return port_; }
  // Ends olad at once, without the chance to tidy up.
  void Kill();
  // Sends the signal and returns at once, as for SIGSTOP and SIGCONT.
  void Signal(int signal);
  // Starts olad again on the same port and configuration.
  void Restart() { Start(); }

 private:
  void WriteConfiguration() const;
  void Start();
  void End(int signal);

  TempFolder folder_;
  uint32_t universe_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A libola client of its own, to read back what olad holds.
class OlaReader {
 public:
  // Throws std::runtime_error when no olad listens on port.
  explicit OlaReader(uint16_t port);
  ~OlaReader();
  OlaReader(const OlaReader&) = delete;
  OlaReader& operator=(const OlaReader&) = delete;

  // The universe's 512 slots (0 past the last frame's end), or nothing when olad has no such
  // universe. Throws std::runtime_error when olad does not answer within two seconds; the
  // reader is of no further use then.
  std::optional<DmxSlots> Fetch(uint32_t universe);

 private:
  bool broken_ = false;
  std::unique_ptr<ola::network::TCPSocket> socket_;
  std::unique_ptr<ola::io::SelectServer> select_server_;
  std::unique_ptr<ola::client::OlaClient> client_;
};

}  // namespace test_support
