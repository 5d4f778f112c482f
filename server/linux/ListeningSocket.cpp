#include "server/linux/ListeningSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef DEVICE_SERVER_WITH_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "protocol/Connection.h"
#include "protocol/SocketPath.h"

namespace server {
namespace {

[[noreturn]] void Fail(const std::string& what, int error = errno) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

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
  if (protocol::Connection::Open(path)) {
    throw std::runtime_error("a device server already listens on " + path);
  }
  if (unlink(path.c_str()) != 0) {
    Fail("cannot remove the stale socket " + path);
  }
}

#ifdef DEVICE_SERVER_WITH_SYSTEMD
// The path a Unix socket is bound to, or "" for an unnamed or abstract one.
std::string BoundPath(int fd) {
  sockaddr_un address{};
  socklen_t size = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      size <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] == '\0') {
    return {};
  }
  return std::string(address.sun_path, strnlen(address.sun_path, sizeof(address.sun_path)));
}
#endif

}  // namespace

#ifdef DEVICE_SERVER_WITH_SYSTEMD
std::unique_ptr<ListeningSocket> ListeningSocket::FromSystemd() {
  // Unsets the LISTEN_* variables, so that nothing the server starts takes them for its own.
  const int count = sd_listen_fds(1);
  if (count < 0) {
    Fail("cannot take the sockets systemd passed", -count);
  }
  if (count == 0) {
    return nullptr;
  }
  const int fd = SD_LISTEN_FDS_START;
  if (count > 1 || sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0) {
    throw std::runtime_error(
        "systemd must pass exactly one listening Unix stream socket (ListenStream=PATH)");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    Fail("cannot make the passed socket non-blocking");
  }
  return std::unique_ptr<ListeningSocket>(new ListeningSocket(fd, BoundPath(fd)));
}
#else
// A socket of its own beside the one systemd listens on would never be reached, so the server
// refuses to start rather than appear to.
std::unique_ptr<ListeningSocket> ListeningSocket::FromSystemd() {
  const char* listen_pid = std::getenv("LISTEN_PID");
  if (listen_pid == nullptr || std::to_string(getpid()) != listen_pid) {
    return nullptr;
  }
  throw std::runtime_error(
      "systemd passed in a socket, but this device-server was built without libsystemd "
      "(libsystemd-dev was missing) and cannot take it");
}
#endif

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
  umask(previous_mask);
  struct stat info;
  if (bound != 0 || stat(path.c_str(), &info) != 0) {
    const int error = errno;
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
  if (from_systemd_) {
    return;
  }
  // Another server may have replaced a socket we no longer own; leave that one alone.
  struct stat info;
  if (stat(path_.c_str(), &info) == 0 && info.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

}  // namespace server
