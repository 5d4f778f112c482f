// One call through the trace library as it is stamped, buffered and written: what the caller
// handed in, what the library answered and when.
#pragma once

#include <array>
#include <cstdint>

#include "device/ContractFunctions.h"
#include "device/IrPacket.h"

namespace trace {

using device::Answer;
using device::Function;
using device::FunctionNamed;
using device::NameOf;

// How many 32-bit arguments a caller gives it; GetIrCode's eight addresses are not among them.
inline int ArgumentCount(Function function) {
  return static_cast<int>(device::EntryOf(function).arguments.size());
}
inline Answer AnswerOf(Function function) { return device::EntryOf(function).answer; }

using IrBytes = device::IrPacket;

struct Call {
  uint32_t process = 0;
  uint64_t sequence = 0;
  // Nanoseconds on the process's monotonic clock.
  int64_t start_ns = 0;
  int64_t duration_ns = 0;
  uint64_t thread = 0;
  // How many other calls of the process were inside the library when this one began.
  uint32_t inside = 0;
  Function function = Function::kStartDevice;
  std::array<int32_t, 2> arguments{};
  std::array<uint64_t, 8> addresses{};
  int32_t result = 0;
  // GetIrCode's eight bytes as they were before the call and after it (0 where an address is
  // null, which the trace never reads through).
  IrBytes before{};
  IrBytes after{};
};

}  // namespace trace
