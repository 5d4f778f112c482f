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
  Verdict(Result result_, Cause cause_, std::string detail_,
          std::optional<std::string> call_ = std::nullopt,
          std::optional<int> call_number_ = std::nullopt)
      : result(result_),
        cause(cause_),
        detail(std::move(detail_)),
        call(std::move(call_)),
        call_number(call_number_) {}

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
