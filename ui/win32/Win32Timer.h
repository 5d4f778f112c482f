// The design's Timer1, which ticks through the form's window.
#pragma once

#include <windows.h>

#include "panel/Controls.h"

namespace ui {

// Raises OnTimer on every tick of a window timer; enabling a running timer leaves its period
// alone.
class Win32Timer final : public panel::TTimer {
 public:
  Win32Timer(HWND window, UINT_PTR id, UINT interval_ms);
  void SetEnabled(bool enabled) override;

 private:
  HWND window_;
  UINT_PTR id_;
  UINT interval_ms_;
  bool running_ = false;
};

}  // namespace ui
