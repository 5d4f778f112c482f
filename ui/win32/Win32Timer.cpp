/*
 * Starts and stops a window timer; if SetTimer fails, running_ stays false, so the next enabling
 * tries again.
 */
#include "ui/win32/Win32Timer.h"

namespace ui {

Win32Timer::Win32Timer(HWND window, UINT_PTR id, UINT interval_ms)
    : window_(window), id_(id), interval_ms_(interval_ms) {}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled && !running_) {
    running_ = SetTimer(window_, id_, interval_ms_, nullptr) != 0;
  } else if (!enabled && running_) {
    KillTimer(window_, id_);
    running_ = false;
  }
}

}  // namespace ui
