// watch's screen on Windows: a console, with its virtual-terminal mode where it has one, or none
// when standard output is not a console (GetConsoleMode fails).
#include <windows.h>

#include "server/Platform.h"

namespace server {

struct Screen::State {
  HANDLE output = nullptr;
  Kind kind = Kind::kNone;
  DWORD mode_before = 0;
};

Screen::Screen() : state_(std::make_unique<State>()) {
  state_->output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(state_->output, &state_->mode_before)) {
    return;
  }
  state_->kind = SetConsoleMode(state_->output, state_->mode_before | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING)
                     ? Kind::kRedrawable
                     : Kind::kPlain;
}

Screen::~Screen() {
  if (state_->kind == Kind::kRedrawable) {
    SetConsoleMode(state_->output, state_->mode_before);
  }
}

Screen::Kind Screen::kind() const { return state_->kind; }

size_t Screen::rows() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(state_->output, &info)) {
    return 24;
  }
  const int shown = info.srWindow.Bottom - info.srWindow.Top + 1;
  return shown > 1 ? static_cast<size_t>(shown - 1) : 24;
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace server
