// device-server watch: the device's state redrawn in place as it changes, like a DMX monitor,
// or one line per change when the output is not a terminal.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Connection.h"
#include "server/Commands.h"
#include "server/Platform.h"
#include "server/StatusText.h"

namespace server {
namespace {

using protocol::Received;
using protocol::Status;

// A server of the older protocol, which knows no Subscribe, is asked this often at most, so a
// view changes about 20 times a second at most, as a subscriber's does.
constexpr std::chrono::milliseconds kPollInterval{50};

// A state to show and how many changes it stands for: more than one when some were folded
// into it, 0 for the first; and the restore the server told of just before it, if any.
struct Sighting {
  Status status;
  uint32_t changes = 0;
  std::optional<protocol::Restored> restored;
};

// "client 3 restored its session (2 since the server started)".
std::string RestoreText(const protocol::Restored& restored) {
  return "client " + std::to_string(restored.client) + " restored its session (" +
         std::to_string(restored.restores) + " since the server started)";
}

// Waits up to timeout for Ctrl+C or SIGTERM; true when one came.
bool StopRequested(const StopSignals& stop, std::chrono::milliseconds timeout) {
  return WaitForStopOr(stop, std::nullopt, timeout) == Woken::kStop;
}

// Why a reply ended watching.
std::string Failure(const std::string& address, const Received& reply) {
  if (!reply.fault.empty()) {
    return "the device server on " + address + " sent a malformed reply: " + reply.fault;
  }
  if (reply.kind == Received::Kind::kTimeout) {
    return "the device server on " + address + " stopped answering";
  }
  if (reply.kind == Received::Kind::kFrame) {
    return "the device server on " + address + " answered with an unexpected " +
           protocol::Name(reply.frame.type) + " reply";
  }
  return "the device server on " + address + " went away";
}

// The states of the device, one after the other.
class StatusFeed {
 public:
  virtual ~StatusFeed() = default;
  // The next state, waiting for it and for Ctrl+C or SIGTERM together; nothing once either came
  // (reason left empty) or the server has gone or stopped answering (with the reason).
  virtual std::optional<Sighting> Next(const StopSignals& stop, std::string& reason) = 0;
};

// A connection greeted in version; throws std::runtime_error when the server does not answer.
protocol::Greeted Greet(const std::string& address, uint16_t version) {
  protocol::Greeted greeted =
      protocol::OpenGreeted(address, version, protocol::Clock::now() + kCommandTimeout);
  if (!greeted.connection && !greeted.version_refused) {
    throw std::runtime_error(greeted.error);
  }
  return greeted;
}

protocol::Connection GreetedIn(const std::string& address, uint16_t version) {
  protocol::Greeted greeted = Greet(address, version);
  if (!greeted.connection) {
    throw std::runtime_error(greeted.error);
  }
  return std::move(*greeted.connection);
}

// The server tells each change as it happens, folded to one update per 50 ms at most. A server
// that hangs sends nothing either, so after kQuietLimit without a word it is pinged, and one
// that does not answer within kCommandTimeout has stopped answering.
class SubscribedFeed final : public StatusFeed {
 public:
  SubscribedFeed(const std::string& address, protocol::Connection connection, const Status& first)
      : address_(address), connection_(std::move(connection)), first_(first) {}

  std::optional<Sighting> Next(const StopSignals& stop, std::string& reason) override {
    if (first_) {
      const Sighting first{*first_, 0, std::nullopt};
      first_.reset();
      return first;
    }
    while (true) {
      const Received received = connection_.Receive(protocol::Clock::now());
      if (received.kind == Received::Kind::kFrame) {
        heard_ = protocol::Clock::now();
        if (ping_deadline_ && received.frame.type == protocol::Type::kOk) {
          ping_deadline_.reset();
          continue;
        }
        // A notice leads the update with the state the restore made.
        if (received.restored) {
          restored_ = received.restored;
          continue;
        }
        return Sighted(received, reason);
      }
      if (received.kind == Received::Kind::kBroken) {
        reason = Failure(address_, received);
        return std::nullopt;
      }
      if (!Wait(stop, reason)) {
        return std::nullopt;
      }
    }
  }

 private:
  static constexpr std::chrono::seconds kQuietLimit{5};

  // Waits for the server and for Ctrl+C together; false when watching is over. Next has taken
  // every whole reply already read, so only the connection's handle tells of more.
  bool Wait(const StopSignals& stop, std::string& reason) {
    const protocol::Clock::time_point until =
        ping_deadline_ ? *ping_deadline_ : heard_ + kQuietLimit;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - protocol::Clock::now());
    const Woken woken = WaitForStopOr(stop, connection_.wait_handle(),
                                      std::max(wait, std::chrono::milliseconds::zero()));
    if (woken != Woken::kTimeout) {
      return woken == Woken::kInput;
    }
    if (protocol::Clock::now() < until) {
      return true;
    }
    if (ping_deadline_) {
      reason = "the device server on " + address_ + " stopped answering";
      return false;
    }
    if (!connection_.Send({protocol::Type::kPing, {}})) {
      reason = "the device server on " + address_ + " went away";
      return false;
    }
    ping_deadline_ = protocol::Clock::now() + kCommandTimeout;
    return true;
  }

  // An Update's state, else the reason the subscription is over.
  std::optional<Sighting> Sighted(const Received& received, std::string& reason) {
    if (received.frame.type != protocol::Type::kUpdate) {
      reason = Failure(address_, received);
      return std::nullopt;
    }
    return Sighting{*received.status, received.changes, std::exchange(restored_, std::nullopt)};
  }

  std::string address_;
  protocol::Connection connection_;
  std::optional<Status> first_;
  protocol::Clock::time_point heard_ = protocol::Clock::now();
  // While a Ping is unanswered: when its answer is due.
  std::optional<protocol::Clock::time_point> ping_deadline_;
  // A restore told, for the update that follows it.
  std::optional<protocol::Restored> restored_;
};

// A server of the older protocol is asked for the whole status again and again, and a state is
// shown when it differs from the last.
class PollingFeed final : public StatusFeed {
 public:
  explicit PollingFeed(const std::string& address)
      : address_(address), connection_(GreetedIn(address, protocol::kFirstVersion)) {}

  std::optional<Sighting> Next(const StopSignals& stop, std::string& reason) override {
    while (true) {
      if (last_ && StopRequested(stop, kPollInterval)) {
        return std::nullopt;
      }
      const std::optional<Status> status = Fetch(reason);
      if (!status) {
        return std::nullopt;
      }
      if (status != last_) {
        const uint32_t changes = last_ ? 1 : 0;
        last_ = status;
        return Sighting{*status, changes, std::nullopt};
      }
    }
  }

 private:
  std::optional<Status> Fetch(std::string& reason) {
    if (!connection_.Send({protocol::Type::kGetStatus, {}})) {
      reason = "the device server on " + address_ + " went away";
      return std::nullopt;
    }
    const Received reply = connection_.Receive(protocol::Clock::now() + kCommandTimeout);
    if (reply.kind != Received::Kind::kFrame || reply.frame.type != protocol::Type::kStatus) {
      reason = Failure(address_, reply);
      return std::nullopt;
    }
    return reply.status;
  }

  std::string address_;
  protocol::Connection connection_;
  std::optional<Status> last_;
};

// Subscribes where the server speaks a version of the protocol that has Subscribe, the newest
// it speaks, which its answers to the greetings tell; one that has Subscribe but not the Restored
// notice tells no restores, and a server of the first version is asked again and again instead.
// Throws std::runtime_error when no server answers.
std::unique_ptr<StatusFeed> OpenFeed(const std::string& address) {
  protocol::Greeted greeted = Greet(address, protocol::kVersion);
  if (greeted.version_refused) {
    greeted = Greet(address, protocol::kSubscribeVersion);
  }
  if (greeted.version_refused) {
    return std::make_unique<PollingFeed>(address);
  }
  protocol::Connection& connection = *greeted.connection;
  if (!connection.Send({protocol::Type::kSubscribe, {}})) {
    throw std::runtime_error("the device server on " + address + " went away");
  }
  const Received reply = connection.Receive(protocol::Clock::now() + kCommandTimeout);
  const std::optional<Status> first =
      reply.kind == Received::Kind::kFrame && reply.frame.type == protocol::Type::kStatus
          ? reply.status
          : std::nullopt;
  if (!first) {
    throw std::runtime_error(Failure(address, reply));
  }
  return std::make_unique<SubscribedFeed>(address, std::move(connection), *first);
}

class WatchView {
 public:
  virtual ~WatchView() = default;
  virtual void Show(const Sighting& seen) = 0;
};

std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm local = LocalTime(seconds);
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  return text;
}

// The whole view redrawn in place at each change; the last view stays on the normal screen when
// watching ends.
class TerminalView final : public WatchView {
 public:
  TerminalView(const std::string& address, Screen& screen) : address_(address), screen_(screen) {}
  ~TerminalView() override { screen_.Close(last_text_); }
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Show(const Sighting& seen) override {
    if (seen.restored) {
      last_restore_ = TimeOfDay() + ' ' + RestoreText(*seen.restored) + '\n';
    }
    std::ostringstream text;
    PrintText(seen.status, address_, text);
    last_text_ = last_restore_ + text.str();
    screen_.Draw("device-server watch; Ctrl+C ends\n" + last_text_);
  }

 private:
  std::string address_;
  Screen& screen_;
  std::string last_text_;
  // The last restore, shown above the state until the next one.
  std::string last_restore_;
};

// A console that cannot redraw in place shows the whole view again at each change.
class PlainView final : public WatchView {
 public:
  explicit PlainView(const std::string& address) : address_(address) {}

  void Show(const Sighting& seen) override {
    std::cout << "\ndevice-server watch at " << TimeOfDay() << "; Ctrl+C ends\n";
    if (seen.restored) {
      std::cout << RestoreText(*seen.restored) << '\n';
    }
    PrintText(seen.status, address_, std::cout);
    std::cout << std::flush;
  }

 private:
  std::string address_;
};

// The whole state once, then a line per change, each with the time it was seen.
class ChangeLog final : public WatchView {
 public:
  explicit ChangeLog(const std::string& address) : address_(address) {}

  void Show(const Sighting& seen) override {
    if (!last_) {
      PrintText(seen.status, address_, std::cout);
    } else {
      std::vector<std::string> lines = ChangeLines(*last_, seen.status);
      if (seen.restored) {
        lines.insert(lines.begin(), RestoreText(*seen.restored));
      }
      if (lines.empty() && seen.changes > 0) {
        lines.push_back(std::to_string(seen.changes) + " changes, undone before they were shown");
      }
      const std::string time = TimeOfDay();
      for (const std::string& line : lines) {
        std::cout << time << ' ' << line << '\n';
      }
    }
    std::cout << std::flush;
    last_ = seen.status;
  }

 private:
  std::string address_;
  std::optional<Status> last_;
};

}  // namespace

int RunWatchCommand(const WatchOptions& options) {
  const StopSignals stop;
  const std::unique_ptr<StatusFeed> feed = OpenFeed(options.address);
  Screen screen;
  std::unique_ptr<WatchView> view;
  switch (screen.kind()) {
    case Screen::Kind::kRedrawable:
      view = std::make_unique<TerminalView>(options.address, screen);
      break;
    case Screen::Kind::kPlain:
      view = std::make_unique<PlainView>(options.address);
      break;
    case Screen::Kind::kNone:
      view = std::make_unique<ChangeLog>(options.address);
      break;
  }
  std::string reason;
  while (const std::optional<Sighting> seen = feed->Next(stop, reason)) {
    view->Show(*seen);
  }
  if (reason.empty()) {
    return 0;
  }
  view.reset();
  std::cerr << "device-server: " << reason << '\n';
  return 1;
}

}  // namespace server
