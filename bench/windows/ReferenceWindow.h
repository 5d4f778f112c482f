// What the references for startup-benchmark share: a program of the panel's kind (the same
// runtime, icon, version and manifest) that shows a window of the form's size until it is
// closed. Once shown it tells startup-benchmark where its start went, as timed-panel does.
#pragma once

#include <windows.h>

#include <functional>

#include "bench/windows/WindowsProcess.h"
#include "device/WindowsText.h"
#include "ui/win32/DesignConversions.h"

namespace bench {

namespace reference_window {

inline LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace reference_window

// What a reference puts on its window before it is shown, and the name of that part of its
// start.
struct ReferenceControls {
  const char* part;
  std::function<void(HWND window)> add;
};

// Registers the window's class, creates the window, adds the controls (if any), shows it and
// runs its message loop; main is when wWinMain began. Returns the program's exit code.
inline int ShowReferenceWindow(Clock::time_point main, HINSTANCE instance, int show_command,
                               const ReferenceControls& controls = {}) {
  WNDCLASSEXW form{};
  form.cbSize = sizeof(form);
  form.lpfnWndProc = reference_window::WindowProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = L"ReferenceWindow";
  RegisterClassExW(&form);
  const ui::Place& frame = ui::kForm1.frame;
  HWND window = CreateWindowExW(0, form.lpszClassName, device::Utf16(ui::kForm1.caption).c_str(),
                                WS_OVERLAPPEDWINDOW, frame.left, frame.top, frame.width,
                                frame.height, nullptr, nullptr, instance, nullptr);
  const Clock::time_point created = Clock::now();
  if (controls.add) {
    controls.add(window);
  }
  const Clock::time_point controls_added = Clock::now();
  ShowWindow(window, show_command);
  UpdateWindow(window);
  const Clock::time_point shown = Clock::now();
  const Clock::time_point started = StartedAt();
  PartsReport report;
  report.Add("loading the program, to wWinMain", Milliseconds(started, main));
  report.Add("the window class and the window", Milliseconds(main, created));
  if (controls.add) {
    report.Add(controls.part, Milliseconds(created, controls_added));
  }
  report.Add("Show, with the first paint", Milliseconds(controls_added, shown));
  report.Add("start to window shown, in all", Milliseconds(started, shown));
  report.Write();
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace bench
