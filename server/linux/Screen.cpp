// watch's screen on Linux: a terminal, which every one in use redraws in place, or none.
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "server/Platform.h"

namespace server {
namespace {

// One fewer line than the terminal shows, so that the last line's break does not scroll it; 24
// when that cannot be told.
size_t Rows() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 1 ? size.ws_row - size_t{1}
                                                                         : 24;
}

// The lines that fit the terminal's height, each clearing what an older, longer line left.
std::string FitToScreen(const std::string& text, size_t rows) {
  std::istringstream lines(text);
  std::string fitted;
  std::string line;
  for (size_t row = 0; row < rows && std::getline(lines, line); ++row) {
    fitted += line + "\x1b[K\n";
  }
  return fitted;
}

}  // namespace

struct Screen::State {
  Kind kind = Kind::kNone;
  bool drawn = false;
};

Screen::Screen() : state_(std::make_unique<State>()) {
  state_->kind = isatty(STDOUT_FILENO) != 0 ? Kind::kRedrawable : Kind::kNone;
}

Screen::~Screen() { Close(""); }

Screen::Kind Screen::kind() const { return state_->kind; }

void Screen::Draw(const std::string& view) {
  if (!state_->drawn) {
    std::cout << "\x1b[?1049h\x1b[?25l";
    state_->drawn = true;
  }
  std::cout << "\x1b[H" << FitToScreen(view, Rows()) << "\x1b[J" << std::flush;
}

void Screen::Close(const std::string& text) {
  if (state_->drawn) {
    std::cout << "\x1b[?25h\x1b[?1049l" << text << std::flush;
    state_->drawn = false;
  }
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace server
