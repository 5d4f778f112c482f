// A panel's session as the calls its log tells of and as the calls `device-trace show` printed,
// both in one form, "SetData(16, 255) = -", so that a test sets the one beside the other.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The calls the log's lines tell of, in order. The log tells of neither a StopDevice nor a
// GetIrCode that found no packet.
std::vector<std::string> CallsOfLog(const std::vector<std::string>& log);
// The calls of show's text output, in order: GetIrCode without its addresses and with its packet
// in decimal alone, each call without its time, thread and duration; a call with a note keeps
// the note, so that it differs. The GetIrCode calls that found no packet are left out.
std::vector<std::string> CallsOfShown(const std::string& shown);

}  // namespace test_support
