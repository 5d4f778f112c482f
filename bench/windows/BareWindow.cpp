// The reference for startup-benchmark: a program of the panel's kind (the same runtime, icon,
// version and manifest) that shows an empty window of the form's size until it is closed. Once
// shown it tells startup-benchmark where its start went, as timed-panel does.
#include <windows.h>

#include "bench/windows/WindowsProcess.h"
#include "ui/win32/Design.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  const bench::Clock::time_point main = bench::Clock::now();
  WNDCLASSEXW form{};
  form.cbSize = sizeof(form);
  form.lpfnWndProc = WindowProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = L"BareWindow";
  RegisterClassExW(&form);
  HWND window = CreateWindowExW(0, form.lpszClassName, ui::kForm1Caption, WS_OVERLAPPEDWINDOW,
                                ui::kForm1Frame.left, ui::kForm1Frame.top, ui::kForm1Frame.width,
                                ui::kForm1Frame.height, nullptr, nullptr, instance, nullptr);
  const bench::Clock::time_point created = bench::Clock::now();
  ShowWindow(window, show_command);
  UpdateWindow(window);
  const bench::Clock::time_point shown = bench::Clock::now();
  const bench::Clock::time_point started = bench::StartedAt();
  bench::PartsReport report;
  report.Add("loading the program, to wWinMain", bench::Milliseconds(started, main));
  report.Add("the window class and the window", bench::Milliseconds(main, created));
  report.Add("Show, with the first paint", bench::Milliseconds(created, shown));
  report.Add("start to window shown, in all", bench::Milliseconds(started, shown));
  report.Write();
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
