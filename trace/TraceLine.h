// The trace file's lines: one a call, each whole on its own line, so that a file cut anywhere
// reads up to its last whole line. Written by the trace library, read by device-trace.
//   process PID WALL_NS CLOCK_NS      a process's first line: its wall time at a clock reading
//   library PID PATH                  the real library its calls are passed on to
//   nolibrary PID REASON              no real library: the calls answer as with no server
//   dropped PID COUNT FIRST_SEQUENCE  calls the full buffer let go, from that sequence number on
//   call PID SEQUENCE START_NS DURATION_NS THREAD INSIDE FUNCTION ARGUMENTS... = RESULT
// GetIrCode's arguments are its eight addresses in hex, and its result is followed by the
// eight bytes before and after the call, 16 hex digits each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "trace/Call.h"

namespace trace {

struct ProcessStart {
  uint32_t process;
  int64_t wall_ns;
  int64_t clock_ns;
};
struct LibraryLine {
  uint32_t process;
  bool found;
  // The real library's path, or why there is none.
  std::string text;
};
struct Dropped {
  uint32_t process;
  uint64_t count;
  uint64_t first_sequence;
};

using Entry = std::variant<ProcessStart, LibraryLine, Dropped, Call>;

// Each ends in a newline.
std::string ProcessLine(const ProcessStart& start);
std::string LibraryText(const LibraryLine& library);
std::string DroppedLine(const Dropped& dropped);
std::string CallLine(const Call& call);
// Appends CallLine(call) to out without a temporary, for the writer thread.
void AppendCallLine(const Call& call, std::string& out);

// One line without its newline; throws std::invalid_argument saying what is wrong with it.
Entry ParseLine(std::string_view line);

}  // namespace trace
