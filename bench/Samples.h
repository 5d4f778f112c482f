// Timing shared by the benchmark programs: each figure is printed beside a reference
// measured in the same run, so their ratio holds on a busy machine.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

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
  // Wine's programs write through a pipe, which would hold the lines until the end.
  std::fflush(stdout);
}

// One line for each goal, to be found at a glance: "held" or "short", the goal, the figure and
// the limit it is held to. scripts/bench prints the same line for the goals of programs it
// only reads.
inline void PrintVerdict(const std::string& goal, double figure, double limit, bool held,
                         const char* unit) {
  std::printf("verdict: %-5s %-62s %8.2f%s (limit %.2f%s)\n", held ? "held" : "short", goal.c_str(),
              figure, unit, limit, unit);
  std::fflush(stdout);
}

#ifndef _WIN32
// The resident set of this process in bytes (bench/windows/WindowsProcess.h has Windows' own).
inline long ResidentBytes() {
  long pages_total = 0;
  long pages_resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) {
      pages_resident = 0;
    }
    std::fclose(statm);
  }
  return pages_resident * sysconf(_SC_PAGESIZE);
}
#endif

}  // namespace bench
