// What the benchmarks that run under Wine need of Windows beyond bench/Samples.h.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "bench/Samples.h"

namespace bench {

// This process's memory: what it has committed (Wine reports no private bytes), and what of it
// is resident.
struct Memory {
  double committed;
  double working_set;
};

inline Memory ProcessMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return {static_cast<double>(counters.PagefileUsage),
          static_cast<double>(counters.WorkingSetSize)};
}

// Handles every message waiting for this thread, painting included.
inline void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A shown top-level window of a class of its own with the button face behind it, nothing but a
// parent for the controls a benchmark measures.
inline HWND CreateHostWindow(const wchar_t* class_name, const wchar_t* title, int x, int width,
                             int height) {
  WNDCLASSEXW host{};
  host.cbSize = sizeof(host);
  host.lpfnWndProc = DefWindowProcW;
  host.hInstance = GetModuleHandleW(nullptr);
  host.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  host.lpszClassName = class_name;
  RegisterClassExW(&host);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 0, width,
                         height, nullptr, nullptr, host.hInstance, nullptr);
}

// What filling a log cost in memory, summed over the fills that count.
struct LogMemory {
  double committed = 0;
  double working_set = 0;
  int lines = 0;
};

// Runs fill, which adds to a log that held lines_before lines and returns how many it holds
// then, with the messages it caused handled. Its memory counts when the log already held
// counted_from lines, where the log's own cost a line outweighs the control's.
template <typename Fill>
void MeasureFill(LogMemory& memory, int lines_before, int counted_from, Fill fill) {
  const Memory before = ProcessMemory();
  const int lines_after = fill();
  PumpMessages();
  if (lines_before < counted_from) {
    return;
  }
  const Memory after = ProcessMemory();
  memory.committed += after.committed - before.committed;
  memory.working_set += after.working_set - before.working_set;
  memory.lines += lines_after - lines_before;
}

}  // namespace bench
