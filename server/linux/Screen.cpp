// watch's screen on Linux: a terminal, which every one in use redraws in place, or none.
#include <sys/ioctl.h>
#include <unistd.h>

#include "server/Platform.h"

namespace server {

struct Screen::State {
  Kind kind = Kind::kNone;
};

Screen::Screen() : state_(std::make_unique<State>()) {
  state_->kind = isatty(STDOUT_FILENO) != 0 ? Kind::kRedrawable : Kind::kNone;
}

Screen::~Screen() = default;

Screen::Kind Screen::kind() const { return state_->kind; }

size_t Screen::rows() const {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 1 ? size.ws_row - size_t{1}
                                                                         : 24;
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace server
