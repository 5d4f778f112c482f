#include "ui/win32/Win32Timer.h"

#include "ui/win32/SystemError.h"
#include "ui/win32/WindowTie.h"

namespace ui {
namespace {

// A window may hold several timers, each under a tie of its own id.
std::wstring TieName(UINT_PTR id) { return L"device-panel.Timer." + std::to_wstring(id); }

}  // namespace

Win32Timer::Win32Timer(HWND window, UINT_PTR id, UINT interval_ms)
    : window_(window), id_(id), interval_ms_(interval_ms) {
  const std::wstring name = TieName(id_);
  if (!WindowTie<Win32Timer>(name.c_str()).Tie(window_, *this)) {
    const DWORD error = GetLastError();
    ThrowSystemError("tie a timer to its window", error);
  }
}

Win32Timer::~Win32Timer() {
  SetEnabled(false);
  const std::wstring name = TieName(id_);
  WindowTie<Win32Timer>(name.c_str()).Untie(window_, *this);
}

Win32Timer* Win32Timer::Of(HWND window, UINT_PTR id) {
  const std::wstring name = TieName(id);
  return WindowTie<Win32Timer>(name.c_str()).Find(window);
}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled && !running_) {
    running_ = SetTimer(window_, id_, interval_ms_, nullptr) != 0;
  } else if (!enabled && running_) {
    KillTimer(window_, id_);
    running_ = false;
  }
}

}  // namespace ui
