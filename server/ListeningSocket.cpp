/*
 * Claims a socket path for one server and gives it back at the end. The constructor checks the
 * folder first, then clears a stale socket, and only then binds and listens, since bind fails on
 * an existing file. The inode noted after bind lets the destructor tell its own file from a
 * successor's.
 */
#include "server/ListeningSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "protocol/Connection.h"
#include "protocol/SocketPath.h"

namespace server {
namespace {

// Pass error explicitly when cleanup calls come between the failure and this one, since they may
// overwrite errno.
[[noreturn]] void Fail(const std::string& what, int error = errno) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// A bare file name such as "x.sock" has no parent path, so the current folder is the one checked.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// Creates only the last folder of the path; its parent must exist. An existing one is held to the
// same checks: mode 0750 leaves 050 under the mask 077 and is refused. lstat does not follow a
// symbolic link, so a link to a folder is refused as well.
void RequirePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Fail("cannot create " + folder);
  }
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) {
    Fail("cannot inspect " + folder);
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
    throw std::runtime_error(folder +
                             " must be a folder of this user that no one else may enter "
                             "(mode 0700)");
  }
}

// Clears the way for a new socket at path, or throws when something must not be replaced.
void RemoveStaleSocket(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return;
    }
    Fail("cannot inspect " + path);
  }
  if (!S_ISSOCK(info.st_mode)) {
    throw std::runtime_error(path + " exists and is not a socket");
  }
  // Connecting is the test for a live server: the file alone remains after a crash, but then
  // nobody answers.
  if (protocol::Connection::Open(path)) {
    throw std::runtime_error("a device server already listens on " + path);
  }
  if (unlink(path.c_str()) != 0) {
    Fail("cannot remove the stale socket " + path);
  }
}

}  // namespace

ListeningSocket::ListeningSocket(const std::string& path) : path_(path) {
  sockaddr_un address;
  if (!protocol::FillAddress(path, address)) {
    throw std::runtime_error("socket path is empty or too long: " + path);
  }
  RequirePrivateFolder(FolderOf(path));
  RemoveStaleSocket(path);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    Fail("cannot create a socket");
  }
  // The file is born with mode 0600, so no one else can connect even for a moment.
  const mode_t previous_mask = umask(0177);
  const int bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // The mask belongs to the whole process, so it is put back right after bind.
  umask(previous_mask);
  struct stat info;
  if (bound != 0 || stat(path.c_str(), &info) != 0) {
    const int error = errno;
    // The destructor does not run when a constructor throws, so each failure from here on closes
    // the descriptor itself.
    close(fd_);
    Fail("cannot bind " + path, error);
  }
  inode_ = info.st_ino;
  if (listen(fd_, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd_);
    unlink(path.c_str());
    Fail("cannot listen on " + path, error);
  }
}

ListeningSocket::~ListeningSocket() {
  close(fd_);
  // Another server may have replaced a socket we no longer own; leave that one alone.
  struct stat info;
  if (stat(path_.c_str(), &info) == 0 && info.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

}  // namespace server
