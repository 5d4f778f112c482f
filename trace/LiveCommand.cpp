// device-trace live: the calls of a running program as its trace file grows. On a console it is
// redrawn as watch redraws, the table a function above the latest calls; into a pipe each call's
// line goes out as it comes, as tail -f gives it.
#include <algorithm>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "trace/Commands.h"
#include "trace/Console.h"
#include "trace/TraceReader.h"

namespace trace {
namespace {

constexpr int kPollMs = 100;

// What the file holds beyond offset; nothing while it does not exist. A file shorter than
// offset was begun again, and is read from its start.
std::string Grown(const std::string& file, uint64_t& offset, bool& restarted) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  restarted = false;
  if (!in) {
    return {};
  }
  const auto size = static_cast<uint64_t>(in.tellg());
  if (size < offset) {
    offset = 0;
    restarted = true;
  }
  std::string bytes(static_cast<size_t>(size - offset), '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  offset += bytes.size();
  return bytes;
}

class Screen {
 public:
  explicit Screen(const ShowOptions& options) : options_(options) {}

  void Take(std::istream& lines) {
    for (std::string line; std::getline(lines, line);) {
      latest_.push_back(line);
      if (latest_.size() > 500) {
        latest_.pop_front();
      }
    }
  }

  void Draw(TraceView& view) const {
    std::ostringstream summary;
    view.PrintSummary(summary);
    std::cout << "\x1b[H\x1b[2J"
              << "device-trace live " << options_.file << "\n\n"
              << summary.str() << '\n';
    const int used =
        3 + static_cast<int>(std::count(summary.str().begin(), summary.str().end(), '\n'));
    const auto room = static_cast<size_t>(std::max(1, console::Rows() - used - 1));
    for (size_t i = latest_.size() > room ? latest_.size() - room : 0; i < latest_.size(); ++i) {
      std::cout << latest_[i] << '\n';
    }
    std::cout.flush();
  }

 private:
  const ShowOptions& options_;
  std::deque<std::string> latest_;
};

}  // namespace

int Live(const ShowOptions& options) {
  const bool redraw = console::IsRedrawable();
  const auto slow_ns = static_cast<int64_t>(options.slow_ms * 1e6);
  std::stringstream lines;
  std::ostream& out = redraw ? static_cast<std::ostream&>(lines) : std::cout;
  auto reader = std::make_unique<TraceReader>();
  auto view = std::make_unique<TraceView>(out, Output::kText, slow_ns);
  Screen screen(options);
  uint64_t offset = 0;
  size_t problems = 0;
  bool drawn = false;
  for (;;) {
    bool restarted = false;
    const std::string bytes = Grown(options.file, offset, restarted);
    if (restarted) {
      reader = std::make_unique<TraceReader>();
      view = std::make_unique<TraceView>(out, Output::kText, slow_ns);
      out << "--- the trace began again ---\n";
    }
    for (const Entry& entry : reader->Feed(bytes)) {
      view->Add(entry);
    }
    for (; problems < reader->problems().size(); ++problems) {
      const Problem& problem = reader->problems()[problems];
      std::cerr << "device-trace: " << options.file << ": line " << problem.line << ": "
                << problem.text << '\n';
    }
    if (redraw && (!bytes.empty() || !drawn)) {
      screen.Take(lines);
      lines.clear();
      lines.str({});
      screen.Draw(*view);
      drawn = true;
    } else if (!redraw) {
      std::cout.flush();
    }
    console::Pause(kPollMs);
  }
}

}  // namespace trace
