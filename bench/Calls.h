// Timing of a library's calls shared by the benchmarks of either system: each call on its own,
// and blocks of one-way calls until the other end has taken them all.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "Samples.h"

namespace bench {

// Times each call on its own.
inline std::vector<double> TimeEach(int count, const std::function<void()>& call) {
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    call();
    samples.push_back(Microseconds(Clock::now() - start));
  }
  return samples;
}

// Blocks of calls_a_block one-way calls: the samples of each call, and in seconds the whole
// block until the other end has taken every call, which its answer at the end proves.
struct OneWayBlocks {
  int calls_a_block;
  std::vector<double> seconds;

  std::vector<double> Run(const std::function<void(int)>& call,
                          const std::function<void()>& until_taken) {
    int index = 0;
    const Clock::time_point start = Clock::now();
    std::vector<double> samples = TimeEach(calls_a_block, [&] { call(index++); });
    until_taken();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    return samples;
  }
};

// The calls a second of each block, and the blocks' ratios, the figure over the reference.
inline Paired Throughputs(const OneWayBlocks& measured, const OneWayBlocks& reference) {
  Paired paired;
  for (size_t block = 0; block < measured.seconds.size(); ++block) {
    paired.measured.push_back(measured.calls_a_block / measured.seconds[block]);
    paired.reference.push_back(reference.calls_a_block / reference.seconds[block]);
    paired.ratios.push_back(reference.seconds[block] / measured.seconds[block]);
  }
  return paired;
}

inline void PrintThroughput(const char* figure, const char* reference, int calls_a_block,
                            const Paired& rates) {
  const RatioSpread spread = SpreadOf(rates.ratios);
  std::printf(
      "%-34s %-12d median %9.0f calls/s | %-30s median %9.0f calls/s | ratio %.2f, %zu blocks:"
      " middle half %.2f to %.2f, all %.2f to %.2f\n",
      figure, calls_a_block, Summarize(rates.measured).median, reference,
      Summarize(rates.reference).median, spread.median, rates.ratios.size(), spread.lower_quartile,
      spread.upper_quartile, spread.lowest, spread.highest);
  std::fflush(stdout);
}

}  // namespace bench
