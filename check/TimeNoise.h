// When a time moved beyond noise, for replay's and compare's medians alike.
#pragma once

namespace check {

// A fast call's time doubles from one run to the next on a busy machine: a later median is
// beyond noise when it is both twice the earlier one and a millisecond longer.
inline bool GrewBeyondNoise(double earlier_ms, double later_ms) {
  constexpr double kGrowth = 2.0;
  constexpr double kMarginMs = 1.0;
  return later_ms > kGrowth * earlier_ms && later_ms - earlier_ms > kMarginMs;
}

}  // namespace check
