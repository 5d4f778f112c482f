// IR packets from LIRC's daemon lircd, which serves infrared receivers and remotes: its socket
// is read directly inside the serving loop, every button press becoming one packet.
#pragma once

#include <sys/un.h>

#include <ostream>
#include <string>

#include "server/Input.h"
#include "server/LircDecoder.h"

namespace server {

// Where Debian's lircd listens.
inline constexpr char kLircdSocket[] = "/var/run/lirc/lircd";
inline constexpr std::chrono::seconds kLircReconnectPeriod{1};

class LircInput final : public Input {
 public:
  // Connects to the lircd listening on socket_path, without waiting; while there is none, or
  // after it went away, tries again every kLircReconnectPeriod. Changes of the connection are
  // told on stderr, every line that is no press also on log when one is given. Throws
  // std::runtime_error for a path that cannot name a socket (empty or too long).
  LircInput(const std::string& socket_path, bool queue_repeats, std::ostream* log);
  ~LircInput() override;
  LircInput(const LircInput&) = delete;
  LircInput& operator=(const LircInput&) = delete;

  // The socket's descriptor.
  std::optional<Waitable> waitable() const override;
  // The next attempt to connect, while there is no connection.
  std::optional<Clock::time_point> TimedReadAt() const override;
  InputReading Read() override;
  protocol::InputStatus Status() const override;

 private:
  // Whether it connected.
  bool Connect();
  void Disconnect(const std::string& why);

  std::string socket_path_;
  sockaddr_un address_;
  LircDecoder decoder_;
  int fd_ = -1;
  Clock::time_point next_attempt_;
  // Set once a failed attempt is told, so that one outage is told once.
  bool absence_told_ = false;
  uint32_t connections_ = 0;
};

}  // namespace server
