// A check's line of the report as the parent judged it: the child's reply, or what ended the
// child, with the call it was in and what the library printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/Protocol.h"

namespace check {

struct Verdict {
  Verdict() = default;
  Verdict(Result outcome, Cause why, std::string evidence,
          std::optional<std::string> in_call = std::nullopt,
          std::optional<int> in_call_number = std::nullopt)
      : result(outcome),
        cause(why),
        detail(std::move(evidence)),
        call(std::move(in_call)),
        call_number(in_call_number) {}

  Result result = Result::kHeld;
  Cause cause = Cause::kNone;
  std::string detail;
  // The call in progress when the child crashed, hung or ended, and its number in the check.
  std::optional<std::string> call;
  std::optional<int> call_number;
  // The last lines the library wrote to its standard output and error, each cut short.
  std::vector<std::string> output;
};

}  // namespace check
