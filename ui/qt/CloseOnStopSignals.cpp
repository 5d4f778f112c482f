/*
 * Turns a stop signal into an ordinary window close: the handler only writes a byte to a socket
 * pair, and a notifier on the other end, run by the event loop, empties it and closes the window.
 */
#include "ui/qt/CloseOnStopSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <system_error>

namespace ui {
namespace {

// The handler may only write; the event loop reads the other end and does the closing.
int signal_write_end = -1;

void OnStopSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_write_end, &byte, 1);
  errno = saved_errno;
}

void Handle(int signal) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(signal, &action, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
}

}  // namespace

void CloseOnStopSignals(QWidget& window) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  // Set before Handle installs the handlers, which would otherwise write to descriptor -1.
  signal_write_end = ends[1];
  auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, read_end = ends[0]] {
    // Reads until the non-blocking socket is empty, so bytes from several signals end in one
    // close.
    char bytes[16];
    while (read(read_end, bytes, sizeof(bytes)) > 0) {
    }
    window.close();
  });
  Handle(SIGINT);
  Handle(SIGTERM);
}

}  // namespace ui
