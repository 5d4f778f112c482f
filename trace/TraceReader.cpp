/*
 * Cuts a stream of bytes into lines and parses each one. Feed may get the bytes in pieces of any
 * size: partial_ carries an unfinished line to the next call, and line_ counts on across calls.
 * End comes after the last Feed. ReadCalls does both for a whole file and keeps only the calls and
 * the problems.
 */
#include "trace/TraceReader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "device/SharedLibrary.h"

namespace trace {

std::vector<Entry> TraceReader::Feed(std::string_view bytes) {
  std::vector<Entry> entries;
  partial_.append(bytes);
  size_t start = 0;
  for (size_t end = partial_.find('\n'); end != std::string::npos;
       start = end + 1, end = partial_.find('\n', start)) {
    // Counted before parsing, so that a malformed line has its number too; the first line is 1.
    ++line_;
    try {
      entries.push_back(ParseLine(std::string_view(partial_).substr(start, end - start)));
    } catch (const std::invalid_argument& error) {
      problems_.push_back({line_, error.what()});
    }
  }
  // Erased once, after the loop, as start and end index into partial_: "ab\ncd" leaves "cd".
  partial_.erase(0, start);
  return entries;
}

void TraceReader::End() {
  if (!partial_.empty()) {
    problems_.push_back({line_ + 1, "cut short after " + std::to_string(partial_.size()) +
                                        " bytes, as when the traced process ends while it is "
                                        "written; left out"});
    partial_.clear();
  }
}

FileCalls ReadCalls(const std::string& path) {
  std::ifstream in(device::Utf8Path(path), std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open the trace " + path);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  TraceReader reader;
  FileCalls read;
  for (const Entry& entry : reader.Feed(bytes.str())) {
    if (const auto* call = std::get_if<Call>(&entry)) {
      read.calls.push_back(*call);
    }
  }
  reader.End();
  read.problems = reader.problems();
  return read;
}

}  // namespace trace
