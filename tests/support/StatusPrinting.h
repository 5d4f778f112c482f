// How the server tests print a device status.
#pragma once

#include <ostream>

#include "protocol/Protocol.h"

namespace protocol {

inline void PrintTo(const Status& status, std::ostream* out) {
  *out << "{started " << status.started << ", boot block " << status.boot_block << ", count "
       << status.channel_count << ", max " << status.max_channels << ", IR queued "
       << status.ir_queued << ", level 1 " << int{status.levels[0]} << "}";
}

}  // namespace protocol
