// device-trace show: a trace file, one line a call, as JSON lines, or as a table a function.
#include <fstream>
#include <iostream>

#include "trace/Commands.h"
#include "trace/TraceReader.h"

namespace trace {

int Show(const ShowOptions& options) {
  std::ifstream file(options.file, std::ios::binary);
  if (!file) {
    std::cerr << "device-trace: cannot open " << options.file << '\n';
    return kUsageStatus;
  }
  TraceReader reader;
  TraceView view(std::cout, options.output, static_cast<int64_t>(options.slow_ms * 1e6));
  char buffer[1 << 16];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    for (const Entry& entry : reader.Feed({buffer, static_cast<size_t>(file.gcount())})) {
      view.Add(entry);
    }
  }
  reader.End();
  view.Finish();
  for (const Problem& problem : reader.problems()) {
    std::cerr << "device-trace: " << options.file << ": line " << problem.line << ": "
              << problem.text << '\n';
  }
  return reader.problems().empty() ? 0 : kDamagedStatus;
}

}  // namespace trace
