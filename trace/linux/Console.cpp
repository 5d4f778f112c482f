#include "trace/Console.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace trace::console {

bool IsRedrawable() { return isatty(STDOUT_FILENO) == 1; }

int Rows() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
}

void Pause(int milliseconds) {
  const timespec pause{0, long{milliseconds} * 1'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace trace::console
