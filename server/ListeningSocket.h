// The server's socket file: created for its user alone, never over a live server, and removed
// when the server ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace server {

class ListeningSocket {
 public:
  // Listens on path, non-blocking. Creates the path's folder (mode 0700) when it is missing and
  // refuses a folder that another user owns or may enter, a path too long for a socket address,
  // a file that is not a socket, and a socket that a server answers on. A socket nobody answers
  // on is stale and replaced. Throws std::runtime_error with the reason.
  explicit ListeningSocket(const std::string& path);
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  ino_t inode_ = 0;
};

}  // namespace server
