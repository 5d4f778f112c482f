// Timing shared by the benchmark programs: each figure is printed beside a reference
// measured in the same run, so their ratio holds on a busy machine.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// A figure and its reference measured in alternating short blocks within one run, so that both
// see the same conditions: on a busy machine where the scheduler puts a process can change a
// wake-up tenfold, for seconds at a time, and two figures taken one after the other would then
// compare unlike runs. Each block's ratio is its figure over the reference's block beside it.
struct Paired {
  std::vector<double> measured;   // every sample of every block
  std::vector<double> reference;  // likewise
  std::vector<double> ratios;     // one a block: its median over the reference block's
};

// Runs blocks pairs of blocks, each block a call of measure_block or reference_block that
// returns its samples, the one or the other first in turn, so that neither is always the one
// that follows the other.
template <typename MeasureBlock, typename ReferenceBlock>
Paired Alternate(int blocks, MeasureBlock measure_block, ReferenceBlock reference_block) {
  Paired paired;
  for (int block = 0; block < blocks; ++block) {
    std::vector<double> measured;
    std::vector<double> reference;
    if (block % 2 == 0) {
      measured = measure_block();
      reference = reference_block();
    } else {
      reference = reference_block();
      measured = measure_block();
    }
    paired.ratios.push_back(Summarize(measured).median / Summarize(reference).median);
    paired.measured.insert(paired.measured.end(), measured.begin(), measured.end());
    paired.reference.insert(paired.reference.end(), reference.begin(), reference.end());
  }
  return paired;
}

// Samples of a figure and its reference taken in turns, one of each at a time, grouped into
// blocks of block_size turns for their ratios.
inline Paired PairInBlocks(const std::vector<double>& measured,
                           const std::vector<double>& reference, size_t block_size) {
  Paired paired{measured, reference, {}};
  for (size_t start = 0; start + block_size <= measured.size(); start += block_size) {
    const auto block = [&](const std::vector<double>& samples) {
      const auto first = samples.begin() + static_cast<std::ptrdiff_t>(start);
      return Summarize({first, first + static_cast<std::ptrdiff_t>(block_size)}).median;
    };
    paired.ratios.push_back(block(measured) / block(reference));
  }
  return paired;
}

// The per-block ratios: their median, the middle half and the whole range.
struct RatioSpread {
  double median;
  double lower_quartile;
  double upper_quartile;
  double lowest;
  double highest;
};

inline RatioSpread SpreadOf(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  const size_t count = ratios.size();
  return {ratios[count / 2], ratios[count / 4], ratios[count * 3 / 4], ratios.front(),
          ratios.back()};
}

// The line of PrintBeside for paired blocks, whose ratio is the median of the blocks' ratios,
// followed by their spread.
inline void PrintPaired(const std::string& figure, const std::string& reference,
                        const std::string& size, const Paired& paired, const char* unit) {
  const Summary measured = Summarize(paired.measured);
  const Summary baseline = Summarize(paired.reference);
  const RatioSpread spread = SpreadOf(paired.ratios);
  std::printf(
      "%-34s %-13s median %9.2f %s  p99 %9.2f %s | %-30s median %9.2f %s  p99 %9.2f %s"
      " | ratio %.2f, %zu blocks: middle half %.2f to %.2f, all %.2f to %.2f\n",
      figure.c_str(), size.c_str(), measured.median, unit, measured.p99, unit, reference.c_str(),
      baseline.median, unit, baseline.p99, unit, spread.median, paired.ratios.size(),
      spread.lower_quartile, spread.upper_quartile, spread.lowest, spread.highest);
  std::fflush(stdout);
}

// The value with so many decimals, for the text beside a verdict.
inline std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// One line for each goal, to be found at a glance: "held" or "short", the goal, the figure and
// the limit it is held to, then what is shown beside it for information. scripts/bench prints
// the same line for the goals of programs it only reads.
inline void PrintVerdict(const std::string& goal, double figure, double limit, bool held,
                         const char* unit, const std::string& beside = {}) {
  std::printf("verdict: %-5s %-62s %8.2f%s (limit %.2f%s)%s\n", held ? "held" : "short",
              goal.c_str(), figure, unit, limit, unit, beside.c_str());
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
