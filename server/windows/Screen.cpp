// watch's screen on Windows: a console, whose view is drawn in place through the console's own
// functions, or none when standard output is not a console (GetConsoleMode fails). Every console
// has these functions; virtual-terminal sequences are not shown by every console that accepts
// the mode (Wine's shows them as text), and a second screen buffer is not sized as the first
// by every console.
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <vector>

#include "device/WindowsText.h"
#include "server/Platform.h"

namespace server {
namespace {

std::vector<std::wstring> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::wstring> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(device::Utf16(line));
  }
  return lines;
}

}  // namespace

struct Screen::State {
  HANDLE output = nullptr;
  Kind kind = Kind::kNone;
  // Where the view was drawn, below what the console showed before, and how many rows it took.
  SHORT top = 0;
  SHORT rows = 0;
  bool shown = false;
};

Screen::Screen() : state_(std::make_unique<State>()) {
  state_->output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(state_->output, &mode)) {
    return;
  }
  state_->kind =
      GetConsoleScreenBufferInfo(state_->output, &info) ? Kind::kRedrawable : Kind::kPlain;
}

Screen::~Screen() { Close(""); }

Screen::Kind Screen::kind() const { return state_->kind; }

void Screen::Draw(const std::string& view) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(state_->output, &info);
  // The buffer's width, which the window may show only part of.
  const SHORT width = info.dwSize.X;
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  if (!state_->shown) {
    // The window as wide as the buffer, where the console allows: Wine's shows the whole width
    // but repaints only the columns its window says it has.
    const SMALL_RECT wide{0, info.srWindow.Top, static_cast<SHORT>(info.dwSize.X - 1),
                          info.srWindow.Bottom};
    SetConsoleWindowInfo(state_->output, TRUE, &wide);
    // The view takes the window's height below the cursor, scrolled into the buffer as printing
    // that many lines would scroll it.
    const std::string room(static_cast<size_t>(std::max<SHORT>(height - 1, 0)), '\n');
    std::cout << room << std::flush;
    GetConsoleScreenBufferInfo(state_->output, &info);
    state_->top = static_cast<SHORT>(info.dwCursorPosition.Y - (height - 1));
    const CONSOLE_CURSOR_INFO hidden{1, FALSE};
    SetConsoleCursorInfo(state_->output, &hidden);
    state_->shown = true;
  }
  const std::vector<std::wstring> lines = Lines(view);
  state_->rows = static_cast<SHORT>(std::min<size_t>(lines.size(), static_cast<size_t>(height)));
  // Each row written whole, the line padded with spaces, so that nothing of an older, longer
  // view stays.
  for (SHORT row = 0; row < height; ++row) {
    const auto line = static_cast<size_t>(row);
    std::wstring shown = line < lines.size() ? lines[line] : std::wstring();
    shown.resize(static_cast<size_t>(std::max<SHORT>(width, 0)), L' ');
    DWORD written = 0;
    WriteConsoleOutputCharacterW(state_->output, shown.data(), static_cast<DWORD>(shown.size()),
                                 {0, static_cast<SHORT>(state_->top + row)}, &written);
  }
}

// The view stays where it was drawn; what follows is printed below it.
void Screen::Close(const std::string& /*text*/) {
  if (state_->shown) {
    const CONSOLE_CURSOR_INFO visible{25, TRUE};
    SetConsoleCursorInfo(state_->output, &visible);
    SetConsoleCursorPosition(state_->output, {0, static_cast<SHORT>(state_->top + state_->rows)});
    state_->shown = false;
  }
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace server
