// What the benchmarks that run under Wine need of Windows beyond bench/Samples.h.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "bench/Samples.h"

namespace bench {

// Where startup-benchmark gives the programs it starts the time it started them, in the steady
// clock's ticks.
inline constexpr const wchar_t* kStartedAtVariable = L"STARTUP_BENCHMARK_STARTED_AT";

inline Clock::time_point StartedAt() {
  wchar_t ticks[32] = {};
  GetEnvironmentVariableW(kStartedAtVariable, ticks, std::size(ticks));
  return Clock::time_point(Clock::duration(std::wcstoll(ticks, nullptr, 10)));
}

inline double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return Microseconds(to - from) / 1000;
}

// The parts of a start that a started program tells startup-benchmark, one line a part,
// "<milliseconds>\t<part>", on its standard output.
class PartsReport {
 public:
  void Add(const std::string& part, double milliseconds) {
    char line[160];
    std::snprintf(line, sizeof(line), "%.3f\t%s\n", milliseconds, part.c_str());
    text_ += line;
  }
  void Write() const {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text_.data(), static_cast<DWORD>(text_.size()),
              &written, nullptr);
  }

 private:
  std::string text_;
};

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
inline HWND CreateHostWindow(const wchar_t* class_name, const wchar_t* title, int x, int y,
                             int width, int height) {
  WNDCLASSEXW host{};
  host.cbSize = sizeof(host);
  host.lpfnWndProc = DefWindowProcW;
  host.hInstance = GetModuleHandleW(nullptr);
  host.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  host.lpszClassName = class_name;
  RegisterClassExW(&host);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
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
