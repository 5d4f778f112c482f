// Timing shared by the benchmark programs that run under Wine, in the same form as bench/Samples.h
// (which reads /proc, so it does not build for Windows): each figure is printed beside a reference
// measured in the same run, so their ratio holds on a busy machine.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

struct Summary {
  double median;
  double p99;
};

inline Summary Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// One line: what was measured, at which input size, its median and 99th percentile, and the
// ratio of its median to the reference's.
inline void PrintBeside(const std::string& figure, const std::string& reference,
                        const std::string& size, Summary measured, Summary baseline,
                        const char* unit) {
  std::printf(
      "%-34s %-13s median %9.2f %s  p99 %9.2f %s | %-30s median %9.2f %s  p99 %9.2f %s"
      " | ratio %.2f\n",
      figure.c_str(), size.c_str(), measured.median, unit, measured.p99, unit, reference.c_str(),
      baseline.median, unit, baseline.p99, unit, measured.median / baseline.median);
  std::fflush(stdout);
}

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

}  // namespace bench
