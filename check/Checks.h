// The checks of the report, each from what the panel relies on. All but the names check run the
// library, each in a child process of its own; the names check reads the export table alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/ContractCalls.h"
#include "check/Protocol.h"
#include "device/ContractFunctions.h"

namespace check {

struct CheckName {
  std::string_view name;
  // The contract's function it concerns, when it concerns one.
  std::optional<Function> function;
};

// What tells one check from the others on the child's command line: "time/SetData".
std::string CheckId(const CheckName& check);

struct ChildCheck {
  CheckName name;
  std::function<Reply(ContractCalls& calls, Milliseconds bound)> run;
  // The check ends as the panel's session does, with StopDevice: a process of the library's
  // still running then is worth a warning.
  bool judges_helpers = false;
  // Its process ends as the panel's does, after StopDevice: a crash, an exit or a hang of the
  // library's unload or exit handlers then is a line of its own.
  bool judges_unload = false;
};

// The checks run in a child, in the report's order.
const std::vector<ChildCheck>& ChildChecks();
const ChildCheck* FindChildCheck(std::string_view id);

// Runs the check on the library in this process: its reply, broken as well when any call took
// longer than bound, skipped when it needs a function the library does not export.
Reply RunChildCheck(const ChildCheck& check, const std::string& library, Milliseconds bound,
                    CallObserver& observer);

// The names check, over every name the library's export table holds.
inline constexpr CheckName kNamesCheck{"names", std::nullopt};
Reply CheckNames(const std::vector<std::string>& exported);

// The checks' own parts, each in its own file.
Reply CheckCallingConvention(ContractCalls& calls);
Reply CheckIrAddresses(ContractCalls& calls);
Reply CheckTime(ContractCalls& calls, Function function, Milliseconds bound);
Reply CheckStartStopCycles(ContractCalls& calls, Milliseconds bound);
Reply CheckSession(ContractCalls& calls);

}  // namespace check
