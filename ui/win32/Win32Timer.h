// A timer of the design, Timer1, which ticks through the window of the control it belongs to.
#pragma once

#include <windows.h>

#include <string>

#include "panel/Controls.h"

namespace ui {

// Raises OnTimer on every tick of a window timer, which the window's container hands it as it
// hands each control its notifications; enabling a running timer leaves its period alone.
class Win32Timer final : public panel::TTimer {
 public:
  // Ties the timer to the window, by its id there, until either goes. Throws std::runtime_error
  // when the window cannot hold the tie.
  Win32Timer(HWND window, UINT_PTR id, UINT interval_ms);
  ~Win32Timer() override;
  Win32Timer(const Win32Timer&) = delete;
  Win32Timer& operator=(const Win32Timer&) = delete;

  // The timer of that id tied to the window, or nullptr for none.
  static Win32Timer* Of(HWND window, UINT_PTR id);

  void SetEnabled(bool enabled) override;
  // WM_TIMER of this timer.
  void OnTick() { panel::Raise(OnTimer); }

 private:
  HWND window_;
  UINT_PTR id_;
  UINT interval_ms_;
  bool running_ = false;
};

}  // namespace ui
