// Only 32-bit Windows has a second calling convention, told apart by the stack pointer around a
// call (StackCheck.S).
#include "check/Platform.h"
#ifdef __i386__
#include "check/StackCheck.h"
#endif

namespace check {

std::optional<uint32_t> BytesLeftOnStack([[maybe_unused]] const void* function,
                                         [[maybe_unused]] std::span<const uint32_t> arguments) {
#ifdef __i386__
  uint32_t bytes_left = 0;
  CallCountingStack(function, arguments.data(), static_cast<uint32_t>(arguments.size()),
                    &bytes_left);
  return bytes_left;
#else
  return std::nullopt;
#endif
}

}  // namespace check
