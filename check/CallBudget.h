// The time a check's repeated calls may take in all, and the memory they may add, so that a
// report of a slow or leaking library still ends within the bounds the manual states.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "check/Platform.h"
#include "check/Text.h"

namespace check {

// Counted from its making, over every call the check makes and whatever it does between them;
// the check starts no further call once it is spent.
class CallBudget {
 public:
  // The check's own limit, but no more than scale times the bound on one call: a library whose
  // calls take near the bound has shown that in its first few.
  CallBudget(Milliseconds own_limit, double scale, Milliseconds call_bound)
      : limit_(std::min(own_limit, scale * call_bound)),
        start_(Clock::now()),
        start_memory_(MemoryBytes()) {}

  // The process's memory bound, once for the child: a check whose calls have grown the process
  // by a quarter of it has shown its leak, and stops before the bound ends the process.
  static void BoundMemory(uint64_t bytes) { MemoryBound() = bytes; }

  bool spent() const { return Clock::now() - start_ >= limit_ || grown(); }
  // Whether the memory, not the time, was spent.
  bool grown() const {
    return MemoryBound() != 0 && GrowthBytes() >= static_cast<int64_t>(MemoryBound() / 4);
  }
  Milliseconds limit() const { return limit_; }
  int64_t GrowthBytes() const { return MemoryBytes() - start_memory_; }
  // What was spent, as "the check's 1.5 s budget was spent".
  std::string SpentText() const {
    if (grown()) {
      return "the process had grown by " + MebibytesText(static_cast<uint64_t>(GrowthBytes())) +
             ", a quarter of its " + MebibytesText(MemoryBound()) + " memory bound or more";
    }
    return "the check's " + SecondsText(limit_) + " budget was spent";
  }

 private:
  using Clock = std::chrono::steady_clock;
  // The child's bound, set once before its check runs; 0 for none.
  static uint64_t& MemoryBound() {
    static uint64_t bytes = 0;
    return bytes;
  }
  Milliseconds limit_;
  Clock::time_point start_;
  int64_t start_memory_;
};

}  // namespace check
