// The byte stream under a Connection: a Unix socket on Linux (protocol/linux), a named pipe on
// Windows (protocol/windows). Nothing on it ever waits past the deadline it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace protocol {

using Clock = std::chrono::steady_clock;

// What a caller waits on for a connection's input beside its other waits: a descriptor to poll
// for POLLIN on Linux, an event HANDLE on Windows.
#ifdef _WIN32
using WaitHandle = void*;
#else
using WaitHandle = int;
#endif

class Transport {
 public:
  // Connects without waiting: nullptr when the address is unusable, nothing answers on it, the
  // server cannot take another client, or the server runs as another user.
  static std::unique_ptr<Transport> Open(const std::string& address);

  virtual ~Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Hands over all bytes at once without waiting for the server to read them; false when the
  // connection is broken or cannot take them.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // Appends what has arrived, perhaps nothing; false when the connection is closed or failed.
  virtual bool ReadAvailable(std::vector<uint8_t>& into) = 0;
  // True once input waits or the server hung up, false when the deadline came first.
  virtual bool WaitReadable(Clock::time_point deadline) = 0;
  // The same without waiting.
  virtual bool Readable() const = 0;
  // Signalled, or readable, whenever Readable() would be true.
  virtual WaitHandle wait_handle() const = 0;

 protected:
  Transport() = default;
};

}  // namespace protocol
