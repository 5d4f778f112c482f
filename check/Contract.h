// The contract's nine functions by name, with what the checks and `call` need to know of each.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace check {

enum class Function {
  kStartDevice,
  kStopDevice,
  kSetChannelCount,
  kSetData,
  kSetAllData,
  kConnected,
  kEnterBootBlock,
  kGetMaxChanel,
  kGetIrCode,
};

struct FunctionInfo {
  Function function;
  std::string_view name;
  // The 32-bit arguments a caller gives it; GetIrCode's eight addresses are not among them.
  std::vector<std::string_view> arguments;
};

// All nine, in the contract's order.
const std::array<FunctionInfo, 9>& ContractFunctions();
const FunctionInfo& InfoOf(Function function);
std::string_view NameOf(Function function);
std::optional<Function> FunctionNamed(std::string_view name);

}  // namespace check
