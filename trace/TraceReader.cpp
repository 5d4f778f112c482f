#include "trace/TraceReader.h"

#include <stdexcept>

namespace trace {

std::vector<Entry> TraceReader::Feed(std::string_view bytes) {
  std::vector<Entry> entries;
  partial_.append(bytes);
  size_t start = 0;
  for (size_t end = partial_.find('\n'); end != std::string::npos;
       start = end + 1, end = partial_.find('\n', start)) {
    ++line_;
    try {
      entries.push_back(ParseLine(std::string_view(partial_).substr(start, end - start)));
    } catch (const std::invalid_argument& error) {
      problems_.push_back({line_, error.what()});
    }
  }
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

}  // namespace trace
