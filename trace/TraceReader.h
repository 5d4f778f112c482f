// Reads a trace file's lines as they come, whole lines only: a line is taken once its newline
// is there, so that a file still being written, or cut by a killed process, reads up to its last
// whole line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/TraceLine.h"

namespace trace {

struct Problem {
  uint64_t line;
  std::string text;
};

class TraceReader {
 public:
  // The entries of the whole lines in bytes and before them; a malformed line is a problem and
  // the lines after it are read on.
  std::vector<Entry> Feed(std::string_view bytes);
  // Once the file is read to its end: a last line without its newline is a problem.
  void End();

  const std::vector<Problem>& problems() const { return problems_; }

 private:
  std::string partial_;
  uint64_t line_ = 0;
  std::vector<Problem> problems_;
};

// The calls of a whole trace file, in its order, with the lines that could not be read; throws
// std::runtime_error when the file cannot be opened.
struct FileCalls {
  std::vector<Call> calls;
  std::vector<Problem> problems;
};
FileCalls ReadCalls(const std::string& path);

}  // namespace trace
