// Timing of a library's calls shared by the benchmarks of either system: each call on its own,
// and blocks of one-way calls until the other end has taken them all; and either kind beside
// its reference in alternating blocks.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Samples.h"

namespace bench {

// Short blocks, so that each pair of blocks sees the same conditions of a busy machine.
inline constexpr int kWarmUpCalls = 1000;
inline constexpr int kRoundTripBlocks = 100;
inline constexpr int kRoundTripsABlock = 200;
inline constexpr int kOneWayBlocks = 20;
inline constexpr int kOneWayCallsABlock = 10000;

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

// Round trips of call beside those of reference, both warmed up first, in alternating blocks:
// prints figure's line and returns the median of the blocks' ratios.
inline double CompareRoundTrips(const std::string& figure, const std::string& reference_name,
                                const std::function<void()>& call,
                                const std::function<void()>& reference) {
  TimeEach(kWarmUpCalls, call);
  TimeEach(kWarmUpCalls, reference);
  const Paired round_trips = Alternate(
      kRoundTripBlocks, [&] { return TimeEach(kRoundTripsABlock, call); },
      [&] { return TimeEach(kRoundTripsABlock, reference); });
  PrintPaired(figure, reference_name, std::to_string(kRoundTripBlocks * kRoundTripsABlock),
              round_trips, "us");
  return SpreadOf(round_trips.ratios).median;
}

// A one-way call, given its number in the block, and the wait until the other end has taken
// every call of the block.
struct OneWay {
  std::function<void(int)> call;
  std::function<void()> until_taken;
};

// Blocks of measured's calls beside blocks of reference's, after one of each to warm up: prints
// the lines of one call and of the throughput, each named "<what>, <placement>", and returns the
// median of the blocks' throughput ratios.
inline double CompareOneWay(const std::string& placement, const std::string& reference_name,
                            const OneWay& measured, const OneWay& reference) {
  OneWayBlocks warm_up{kOneWayCallsABlock, {}};
  warm_up.Run(measured.call, measured.until_taken);
  warm_up.Run(reference.call, reference.until_taken);
  OneWayBlocks measured_blocks{kOneWayCallsABlock, {}};
  OneWayBlocks reference_blocks{kOneWayCallsABlock, {}};
  const Paired one_call = Alternate(
      kOneWayBlocks, [&] { return measured_blocks.Run(measured.call, measured.until_taken); },
      [&] { return reference_blocks.Run(reference.call, reference.until_taken); });
  PrintPaired("SetData() one call, " + placement, reference_name,
              std::to_string(kOneWayBlocks * kOneWayCallsABlock), one_call, "us");
  const Paired rates = Throughputs(measured_blocks, reference_blocks);
  PrintThroughput(("SetData() throughput, " + placement).c_str(), reference_name.c_str(),
                  kOneWayCallsABlock, rates);
  return SpreadOf(rates.ratios).median;
}

}  // namespace bench
