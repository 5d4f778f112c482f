// watch's screen on Windows: a console, whose view is drawn through the console's own functions
// on a screen buffer of its own, or none when standard output is not a console (GetConsoleMode
// fails). Every console has these functions; virtual-terminal sequences are not shown by every
// console that accepts the mode (Wine's shows them as text).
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

// Makes page the console's screen, as large as the one it replaces and showing as much, without a
// cursor: a new screen buffer starts at the system's own size, which may be smaller.
void Show(HANDLE replaced, HANDLE page) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(replaced, &info)) {
    SetConsoleScreenBufferSize(page, info.dwSize);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
                            static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
    SetConsoleWindowInfo(page, TRUE, &window);
  }
  const CONSOLE_CURSOR_INFO hidden{1, FALSE};
  SetConsoleCursorInfo(page, &hidden);
  SetConsoleActiveScreenBuffer(page);
}

}  // namespace

struct Screen::State {
  HANDLE output = nullptr;
  HANDLE page = INVALID_HANDLE_VALUE;
  Kind kind = Kind::kNone;
  bool shown = false;
};

Screen::Screen() : state_(std::make_unique<State>()) {
  state_->output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(state_->output, &mode)) {
    return;
  }
  state_->page = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
  state_->kind = state_->page != INVALID_HANDLE_VALUE ? Kind::kRedrawable : Kind::kPlain;
}

Screen::~Screen() {
  Close("");
  if (state_->page != INVALID_HANDLE_VALUE) {
    CloseHandle(state_->page);
  }
}

Screen::Kind Screen::kind() const { return state_->kind; }

void Screen::Draw(const std::string& view) {
  if (!state_->shown) {
    Show(state_->output, state_->page);
    state_->shown = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(state_->page, &info);
  const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const std::vector<std::wstring> lines = Lines(view);
  // Each row of the window written whole, the line padded with spaces, so that nothing of an
  // older, longer view stays.
  for (SHORT row = 0; row < height; ++row) {
    const auto line = static_cast<size_t>(row);
    std::wstring shown = line < lines.size() ? lines[line] : std::wstring();
    shown.resize(static_cast<size_t>(std::max<SHORT>(width, 0)), L' ');
    DWORD written = 0;
    WriteConsoleOutputCharacterW(state_->page, shown.data(), static_cast<DWORD>(shown.size()),
                                 {info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row)},
                                 &written);
  }
}

void Screen::Close(const std::string& text) {
  if (state_->shown) {
    SetConsoleActiveScreenBuffer(state_->output);
    std::cout << text << std::flush;
    state_->shown = false;
  }
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace server
