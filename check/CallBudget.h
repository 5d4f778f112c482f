// The time a check's repeated calls may take in all, so that a report of a slow library still
// ends within a bound the manual states.
#pragma once

#include <algorithm>
#include <chrono>

#include "check/Text.h"

namespace check {

// Counted from its making, over every call the check makes and whatever it does between them;
// the check starts no further call once it is spent.
class CallBudget {
 public:
  // The check's own limit, but no more than scale times the bound on one call: a library whose
  // calls take near the bound has shown that in its first few.
  CallBudget(Milliseconds own_limit, double scale, Milliseconds call_bound)
      : limit_(std::min(own_limit, scale * call_bound)), start_(Clock::now()) {}

  bool spent() const { return Clock::now() - start_ >= limit_; }
  Milliseconds limit() const { return limit_; }

 private:
  using Clock = std::chrono::steady_clock;
  Milliseconds limit_;
  Clock::time_point start_;
};

}  // namespace check
