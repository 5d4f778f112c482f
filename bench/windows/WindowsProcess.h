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

}  // namespace bench
