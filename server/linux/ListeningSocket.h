// The server's socket file: created for its user alone, never over a live server, and removed
// when the server ends.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>

#include "server/Platform.h"

namespace server {

class ListeningSocket {
 public:
  // Listens on path, non-blocking. Creates the path's folder (mode 0700) when it is missing and
  // refuses a folder that another user owns or may enter, a path too long for a socket address,
  // a file that is not a socket, and a socket that a server answers on. A socket nobody answers
  // on is stale and replaced. Throws std::runtime_error with the reason.
  explicit ListeningSocket(const std::string& path);
  // The socket that systemd passed in (socket activation), made non-blocking, or nullptr when
  // none was passed. Its file belongs to systemd and stays. Throws std::runtime_error when more
  // than one descriptor, or anything but a listening Unix stream socket, was passed, and in a
  // server built without libsystemd whenever one was.
  static std::unique_ptr<ListeningSocket> FromSystemd();
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool from_systemd() const { return from_systemd_; }

 private:
  ListeningSocket(int passed_fd, std::string path)
      : path_(std::move(path)), fd_(passed_fd), from_systemd_(true) {}

  std::string path_;
  int fd_ = -1;
  ino_t inode_ = 0;
  bool from_systemd_ = false;
};

// Linux's listener: the socket, made or passed in.
struct Listener::State {
  std::unique_ptr<ListeningSocket> socket;
};

}  // namespace server
