/*
 * Holds the one table of the contract's functions and finds entries in it, by enumerator through
 * an index and by name through a search.
 */
#include "check/Contract.h"

#include <algorithm>

namespace check {

const std::array<FunctionInfo, 9>& ContractFunctions() {
  // The rows must keep the order of the enumerators, because InfoOf uses the enumerator's value as
  // the index: kSetData is 3 and takes the fourth row.
  static const std::array<FunctionInfo, 9> kFunctions{{
      {Function::kStartDevice, "StartDevice", {}},
      {Function::kStopDevice, "StopDevice", {}},
      {Function::kSetChannelCount, "SetChannelCount", {"count"}},
      {Function::kSetData, "SetData", {"channel", "level"}},
      {Function::kSetAllData, "SetAllData", {"level"}},
      {Function::kConnected, "Connected", {}},
      {Function::kEnterBootBlock, "EnterBootBlock", {}},
      {Function::kGetMaxChanel, "GetMaxChanel", {}},
      {Function::kGetIrCode, "GetIrCode", {}},
  }};
  return kFunctions;
}

const FunctionInfo& InfoOf(Function function) {
  return ContractFunctions()[static_cast<size_t>(function)];
}

std::string_view NameOf(Function function) { return InfoOf(function).name; }

// The match is exact, including case; an unknown name gives nullopt.
std::optional<Function> FunctionNamed(std::string_view name) {
  const auto& functions = ContractFunctions();
  const auto found = std::find_if(functions.begin(), functions.end(),
                                  [name](const FunctionInfo& info) { return info.name == name; });
  return found == functions.end() ? std::nullopt : std::optional(found->function);
}

}  // namespace check
