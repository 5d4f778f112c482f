// Each function removes its own arguments from the stack (stdcall), which only 32-bit Windows
// can get wrong; there a cdecl function leaves them behind, found by the stack pointer around
// the call.
#include <array>

#include "check/Checks.h"

namespace check {
namespace {

// The order a panel session calls them in, with arguments inside the contract's ranges.
std::vector<uint32_t> ArgumentsFor(Function function, std::array<uint8_t, 8>& ir_bytes) {
  switch (function) {
    case Function::kSetChannelCount:
      return {512};
    case Function::kSetData:
      return {1, 0};
    case Function::kSetAllData:
      return {0};
    case Function::kGetIrCode: {
      std::vector<uint32_t> addresses;
      addresses.reserve(ir_bytes.size());
      for (uint8_t& byte : ir_bytes) {
        // Only ever called where addresses are 32 bits wide.
        addresses.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&byte)));
      }
      return addresses;
    }
    default:
      return {};
  }
}

// The functions with arguments, in the order a panel session calls them, between a start and a
// stop. A function without arguments leaves the stack as it found it whichever its convention,
// so the queries are left to their own checks: a fault of theirs is not this check's.
constexpr std::array kSessionOrder{
    Function::kStartDevice, Function::kSetChannelCount, Function::kSetData,
    Function::kSetAllData,  Function::kGetIrCode,       Function::kStopDevice,
};

}  // namespace

Verdict CheckCallingConvention(ContractCalls& calls) {
  std::array<uint8_t, 8> ir_bytes{};
  std::string cdecl_functions;
  std::string missing;
  for (const Function function : kSessionOrder) {
    if (calls.Address(function) == nullptr) {
      missing += (missing.empty() ? "" : ", ") + std::string(NameOf(function));
      continue;
    }
    const std::optional<uint32_t> left =
        calls.CallMeasuringStack(function, ArgumentsFor(function, ir_bytes));
    if (!left) {
      return {Result::kSkipped, Cause::kNone,
              "only 32-bit Windows has a second calling convention; here every function has the "
              "platform's one"};
    }
    if (*left != 0) {
      cdecl_functions += (cdecl_functions.empty() ? "" : ", ") + std::string(NameOf(function)) +
                         " (left " + std::to_string(*left) + " bytes)";
    }
  }
  const std::string not_exported = missing.empty() ? "" : "; not exported: " + missing;
  if (!cdecl_functions.empty()) {
    return {Result::kBroken,
            "cdecl, leaving its arguments on the stack: " + cdecl_functions + not_exported};
  }
  return {Result::kHeld,
          "the functions with arguments remove them from the stack themselves (stdcall)" +
              not_exported};
}

}  // namespace check
