#include "server/LircInput.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "protocol/SocketPath.h"

namespace server {
namespace {

// A Unix socket's path fits a status whole.
static_assert(sizeof(sockaddr_un::sun_path) == protocol::kStatusSocketSize);

// lircd sends a line of under a hundred bytes for each press, about ten a second while a
// button is held, so one read a round of the serving loop keeps up with it by far.
constexpr size_t kReadChunk = 4096;

void Tell(const std::string& text) { std::cerr << "device-server: LIRC: " << text << std::endl; }

}  // namespace

LircInput::LircInput(const std::string& socket_path, bool queue_repeats, std::ostream* log)
    : socket_path_(socket_path), decoder_(queue_repeats, log) {
  if (!protocol::FillAddress(socket_path_, address_)) {
    throw std::runtime_error("the LIRC socket path is empty or longer than " +
                             std::to_string(sizeof(address_.sun_path) - 1) +
                             " bytes: " + socket_path_);
  }
  Connect();
}

LircInput::~LircInput() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

std::optional<Waitable> LircInput::waitable() const {
  if (fd_ < 0) {
    return std::nullopt;
  }
  return Waitable{fd_};
}

std::optional<Input::Clock::time_point> LircInput::TimedReadAt() const {
  if (fd_ >= 0) {
    return std::nullopt;
  }
  return next_attempt_;
}

// Every line read is counted, as a code or as skipped, and so is every connection won or lost.
InputReading LircInput::Read() {
  InputReading reading;
  if (fd_ < 0) {
    reading.status_changed = Clock::now() >= next_attempt_ && Connect();
    return reading;
  }
  char chunk[kReadChunk];
  const ssize_t got = read(fd_, chunk, sizeof(chunk));
  if (got > 0) {
    reading.status_changed = decoder_.Take({chunk, static_cast<size_t>(got)}, reading.packets) > 0;
  } else if (got == 0) {
    Disconnect("lircd closed the connection");
    reading.status_changed = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    Disconnect(std::strerror(errno));
    reading.status_changed = true;
  }
  return reading;
}

protocol::InputStatus LircInput::Status() const {
  return {.kind = protocol::InputKind::kLirc,
          .connected = fd_ >= 0,
          .connections = connections_,
          .codes_received = decoder_.codes_received(),
          .lines_skipped = decoder_.lines_skipped(),
          .socket = socket_path_};
}

// A Unix socket connects at once or not at all, so nothing here waits on lircd; a listener
// whose backlog is full counts as absent.
bool LircInput::Connect() {
  next_attempt_ = Clock::now() + kLircReconnectPeriod;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) == 0) {
    fd_ = fd;
    ++connections_;
    absence_told_ = false;
    Tell("connected to " + socket_path_);
    return true;
  }
  const int error = errno;
  if (fd >= 0) {
    close(fd);
  }
  if (!absence_told_) {
    absence_told_ = true;
    Tell("no lircd at " + socket_path_ + " (" + std::strerror(error) +
         "); trying again every second");
  }
  return false;
}

void LircInput::Disconnect(const std::string& why) {
  close(fd_);
  fd_ = -1;
  decoder_.Restart();
  absence_told_ = true;
  Tell(socket_path_ + ": " + why + "; trying again every second");
}

}  // namespace server
