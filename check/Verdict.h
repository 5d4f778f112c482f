// A check's verdict, the one type from the child's reply to the printed line and the JSON: the
// child gives its result, cause and evidence; the parent adds, where the child could not, what
// ended it, the call it was in and what the library printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

enum class Result { kHeld, kWarning, kSkipped, kBroken };

// Why a check did not hold, so that a reader of the JSON need not match words: the library
// answered wrongly, crashed, hung or ended the process; the library could not be loaded; or
// device-check itself failed, which is never the library's fault; or the process outgrew its
// memory bound.
enum class Cause { kNone, kContract, kCrash, kHang, kExit, kLoad, kInternal, kMemory };

std::string_view ResultName(Result result);
std::string_view CauseName(Cause cause);

struct Verdict {
  Verdict() = default;
  // The cause a result of the library's answers has: none when held, else the contract's.
  Verdict(Result outcome, std::string evidence);
  Verdict(Result outcome, Cause why, std::string evidence,
          std::optional<std::string> in_call = std::nullopt,
          std::optional<int> in_call_number = std::nullopt);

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
