// device-server watch: the device's state redrawn in place as it changes, like a DMX monitor,
// or one line per change when the output is not a terminal.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/Connection.h"
#include "server/Commands.h"
#include "server/StatusText.h"
#include "server/StopSignals.h"

namespace server {
namespace {

using protocol::Status;

// The device is asked this often at most, so a view changes about 20 times a second at most.
constexpr std::chrono::milliseconds kPollInterval{50};

// One connection over which the status is asked for again and again.
class StatusFeed {
 public:
  // Throws std::runtime_error when no server answers the greeting.
  explicit StatusFeed(const std::string& socket) : socket_(socket) {
    connection_ = protocol::Connection::Open(socket);
    if (!connection_ || !connection_->SendHello()) {
      throw std::runtime_error("no device server answers on " + socket);
    }
    const protocol::Received hello = connection_->Receive(protocol::Clock::now() + kCommandTimeout);
    if (hello.kind != protocol::Received::Kind::kFrame || !protocol::IsHelloReply(hello.frame)) {
      throw std::runtime_error("the device server on " + socket + " did not accept the greeting");
    }
  }

  // The device's state now; nothing, with the reason, once the server has gone or stops
  // answering.
  std::optional<Status> Next(std::string& reason) {
    if (!connection_->Send({protocol::Type::kGetStatus, {}})) {
      reason = "the device server on " + socket_ + " went away";
      return std::nullopt;
    }
    const protocol::Received reply = connection_->Receive(protocol::Clock::now() + kCommandTimeout);
    if (reply.kind == protocol::Received::Kind::kTimeout) {
      reason = "the device server on " + socket_ + " stopped answering";
      return std::nullopt;
    }
    if (reply.kind != protocol::Received::Kind::kFrame ||
        reply.frame.type != protocol::Type::kStatus) {
      reason = "the device server on " + socket_ + " went away";
      return std::nullopt;
    }
    return protocol::DecodeStatus(reply.frame.payload);
  }

 private:
  std::string socket_;
  std::optional<protocol::Connection> connection_;
};

class WatchView {
 public:
  virtual ~WatchView() = default;
  virtual void Show(const Status& status) = 0;
};

// The whole view on the terminal's alternate screen, drawn over the previous one line by line
// so nothing flickers; the last view stays on the normal screen when watching ends.
class TerminalView final : public WatchView {
 public:
  explicit TerminalView(const std::string& socket) : socket_(socket) {
    std::cout << "\x1b[?1049h\x1b[?25l" << std::flush;
  }
  ~TerminalView() override { std::cout << "\x1b[?25h\x1b[?1049l" << last_text_ << std::flush; }
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Show(const Status& status) override {
    std::ostringstream text;
    PrintText(status, socket_, text);
    last_text_ = text.str();
    std::cout << "\x1b[H" << FitToScreen("device-server watch; Ctrl+C ends\n" + last_text_)
              << "\x1b[J" << std::flush;
  }

 private:
  // The lines that fit the terminal's height, each clearing what an older, longer line left.
  static std::string FitToScreen(const std::string& text) {
    winsize size{};
    const size_t rows =
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 1 ? size.ws_row - 1 : 24;
    std::istringstream lines(text);
    std::string fitted;
    std::string line;
    for (size_t row = 0; row < rows && std::getline(lines, line); ++row) {
      fitted += line + "\x1b[K\n";
    }
    return fitted;
  }

  std::string socket_;
  std::string last_text_;
};

std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  return text;
}

bool SameOutputLink(const protocol::OutputStatus& a, const protocol::OutputStatus& b) {
  return a.kind == b.kind && a.connected == b.connected && a.universe == b.universe &&
         a.connections == b.connections;
}

std::string Change(const std::string& what, uint32_t before, uint32_t after) {
  return what + ": " + std::to_string(before) + " -> " + std::to_string(after);
}

// What changed, a line each; frames sent to olad count up on their own and are left out.
std::vector<std::string> Changes(const Status& before, const Status& after) {
  std::vector<std::string> lines;
  if (before.started != after.started) {
    lines.push_back(after.started ? "started" : "stopped");
  }
  if (before.channel_count != after.channel_count) {
    lines.push_back(Change("channel count", before.channel_count, after.channel_count));
  }
  if (before.boot_block != after.boot_block) {
    lines.push_back("boot block requested");
  }
  if (before.ir_queued != after.ir_queued) {
    lines.push_back(Change("IR packets queued", before.ir_queued, after.ir_queued));
  }
  if (!SameOutputLink(before.output, after.output)) {
    lines.push_back("output: " + OutputText(after.output));
  }
  for (size_t i = 0; i < after.levels.size(); ++i) {
    if (before.levels[i] != after.levels[i]) {
      lines.push_back(
          Change("channel " + std::to_string(i + 1), before.levels[i], after.levels[i]));
    }
  }
  return lines;
}

// The whole state once, then a line per change, each with the time it was seen.
class ChangeLog final : public WatchView {
 public:
  explicit ChangeLog(const std::string& socket) : socket_(socket) {}

  void Show(const Status& status) override {
    if (!last_) {
      PrintText(status, socket_, std::cout);
    } else {
      const std::string time = TimeOfDay();
      for (const std::string& line : Changes(*last_, status)) {
        std::cout << time << ' ' << line << '\n';
      }
    }
    std::cout << std::flush;
    last_ = status;
  }

 private:
  std::string socket_;
  std::optional<Status> last_;
};

// Waits up to timeout for Ctrl+C or SIGTERM; true when one came.
bool StopRequested(const StopSignals& stop, std::chrono::milliseconds timeout) {
  pollfd entry{stop.fd(), POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

int RunWatchCommand(const WatchOptions& options) {
  const StopSignals stop;
  StatusFeed feed(options.socket);
  std::unique_ptr<WatchView> view;
  if (isatty(STDOUT_FILENO) != 0) {
    view = std::make_unique<TerminalView>(options.socket);
  } else {
    view = std::make_unique<ChangeLog>(options.socket);
  }
  std::optional<Status> shown;
  std::string reason;
  while (const std::optional<Status> status = feed.Next(reason)) {
    if (status != shown) {
      view->Show(*status);
      shown = status;
    }
    if (StopRequested(stop, kPollInterval)) {
      return 0;
    }
  }
  view.reset();
  std::cerr << "device-server: " << reason << '\n';
  return 1;
}

}  // namespace server
