// Linux has one calling convention.
#include "check/Platform.h"

namespace check {

std::optional<uint32_t> BytesLeftOnStack(const void*, std::span<const uint32_t>) {
  return std::nullopt;
}

}  // namespace check
