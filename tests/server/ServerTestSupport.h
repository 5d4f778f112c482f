// Comparisons shared by the server tests.
#pragma once

#include <ostream>

#include "protocol/Protocol.h"

namespace protocol {

// Both functions stand in the namespace of Status so that GoogleTest finds them by
// argument-dependent lookup.
inline bool operator==(const Status& a, const Status& b) {
  return a.started == b.started && a.boot_block == b.boot_block &&
         a.channel_count == b.channel_count && a.max_channels == b.max_channels &&
         a.ir_queued == b.ir_queued && a.levels == b.levels;
}

// Only the first level is printed, so statuses that differ in a later channel look alike in a
// failure message.
inline void PrintTo(const Status& status, std::ostream* out) {
  *out << "{started " << status.started << ", boot block " << status.boot_block << ", count "
       << status.channel_count << ", max " << status.max_channels << ", IR queued "
       << status.ir_queued << ", level 1 " << int{status.levels[0]} << "}";
}

}  // namespace protocol
