// From a remote to the panel's log: the time from an IR packet's arrival in device-server to the
// real window's log line showing it, through Timer1's poll of GetIrCode(), against the timer's
// period. Two arrivals: `device-server ir` queueing the packet, and lircd's line for a press
// simulated in a real lircd, as the LIRC tests' fake remote makes one.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OffscreenApplication.h"
#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/FindWidget.h"
#include "support/LircdProcess.h"
#include "support/ServerHarness.h"
#include "ui/qt/Form1.h"

namespace {

using bench::Clock;
using test_support::Find;

constexpr int kPackets = 200;
// The phase of each packet's arrival against Timer1's ticks is drawn from one whole period.
constexpr int kPhaseSpreadMs = 150;
constexpr int kPatienceMs = 10'000;
// A packet's 99th percentile to the log is to be within the timer's period and this.
constexpr double kGoalAllowanceMs = 10;
// The log's blocks at its end that one packet's lines take, with the blank line after them.
constexpr int kPacketBlocks = 4;

// The packet's bytes as the panel writes them in hex: a mark and the packet's number.
std::string PacketHex(int packet) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "A5C3%012X", static_cast<unsigned>(packet));
  return hex;
}

// When the window's log last came to end with a packet's hex line, for each hex seen.
class LogWatch {
 public:
  explicit LogWatch(QPlainTextEdit& memo) : memo_(memo) {
    QObject::connect(&memo, &QPlainTextEdit::textChanged, &memo, [this] { Look(); });
  }

  std::optional<Clock::time_point> Shown(const std::string& hex) const {
    const auto found = shown_.find(hex);
    return found == shown_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  void Look() {
    const Clock::time_point now = Clock::now();
    QTextBlock block = memo_.document()->lastBlock();
    for (int i = 0; i < kPacketBlocks && block.isValid(); ++i, block = block.previous()) {
      const QString text = block.text();
      const qsizetype at = text.lastIndexOf(QStringLiteral("= "));
      if (text.contains(QStringLiteral("Hex")) && at >= 0) {
        shown_.try_emplace(text.mid(at + 2).toStdString(), now);
      }
    }
  }

  QPlainTextEdit& memo_;
  std::map<std::string, Clock::time_point> shown_;
};

// A client of lircd of its own, which notes when each press's line arrived, by its code.
class LircdListener {
 public:
  explicit LircdListener(const std::string& socket_path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || socket_path.size() >= sizeof address.sun_path ||
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to lircd at " + socket_path);
    }
    reader_ = std::thread([this] { ReadLines(); });
  }
  ~LircdListener() {
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
  }
  LircdListener(const LircdListener&) = delete;
  LircdListener& operator=(const LircdListener&) = delete;

  std::optional<Clock::time_point> Arrived(const std::string& code) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = arrived_.find(code);
    return found == arrived_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  void ReadLines() {
    std::string pending;
    char chunk[512];
    ssize_t got = 0;
    while ((got = read(fd_, chunk, sizeof chunk)) > 0) {
      const Clock::time_point now = Clock::now();
      pending.append(chunk, static_cast<size_t>(got));
      for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrived_.try_emplace(
            QString::fromStdString(pending.substr(0, pending.find(' '))).toUpper().toStdString(),
            now);
        pending.erase(0, end + 1);
      }
    }
  }

  int fd_;
  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> arrived_;
  std::thread reader_;
};

// Queues the packet and returns the moment it counts from.
using Arrival = std::function<Clock::time_point(int packet)>;

// Waits, with the window's events running, until done() holds; false after kPatienceMs.
bool Await(const std::function<bool()>& done) { return QTest::qWaitFor(done, kPatienceMs); }

// The milliseconds from each packet's arrival to its hex line in the log, kPackets numbered from
// first sent one at a time, each at a random phase of Timer1's period after the one before showed.
std::vector<double> TimeToLog(const LogWatch& watch, int first, const Arrival& arrive) {
  std::mt19937 random(35);
  std::uniform_int_distribution<int> phase(0, kPhaseSpreadMs - 1);
  std::vector<double> samples;
  for (int packet = first; packet < first + kPackets; ++packet) {
    QTest::qWait(phase(random));
    std::future<Clock::time_point> arrival = std::async(std::launch::async, arrive, packet);
    if (!Await([&] {
          return arrival.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) {
      throw std::runtime_error("the packet was not queued");
    }
    const Clock::time_point arrived = arrival.get();
    const std::string hex = PacketHex(packet);
    if (!Await([&] { return watch.Shown(hex).has_value(); })) {
      throw std::runtime_error("packet " + hex + " never showed in the log");
    }
    samples.push_back(bench::Microseconds(*watch.Shown(hex) - arrived) / 1000);
  }
  return samples;
}

// The packet's bytes in the decimal that `device-server ir` takes.
std::vector<std::string> IrArguments(int packet) {
  const std::string hex = PacketHex(packet);
  std::vector<std::string> arguments{"ir"};
  for (size_t at = 0; at < hex.size(); at += 2) {
    arguments.push_back(std::to_string(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return arguments;
}

void Report(const char* from, const std::vector<double>& samples, int period_ms) {
  const bench::Summary way = bench::Summarize(samples);
  const double limit = period_ms + kGoalAllowanceMs;
  std::printf(
      "From %s to the log line, %zu packets: median %.2f ms, 99th percentile %.2f ms, largest "
      "%.2f ms | Timer1's period %d ms: median %.2f periods, 99th percentile %.2f periods\n",
      from, samples.size(), way.median, way.p99, *std::max_element(samples.begin(), samples.end()),
      period_ms, way.median / period_ms, way.p99 / period_ms);
  bench::PrintVerdict(std::string("From ") + from + " to the log, p99 within a period + 10 ms",
                      way.p99, limit, way.p99 <= limit, " ms",
                      "; median " + bench::Fixed(way.median, 2) + " ms");
}

int Run() {
  if (!test_support::FindLircd()) {
    std::fprintf(stderr, "remote-benchmark: lircd is not installed (Debian package lirc)\n");
    return 1;
  }
  test_support::LircdProcess lircd;
  const test_support::LibraryServer server({"--lirc-socket", lircd.socket()});
  const LircdListener listener(lircd.socket());
  lircd.AwaitClients(2);
  const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  ui::Form1 form(*device);
  bench::ShowExposed(form);
  const LogWatch watch(Find<QPlainTextEdit>(form, "Memo1"));
  // Start and ChannelCount start the poll, as a user would.
  Find<QAbstractButton>(form, "Button1").click();
  Find<QAbstractButton>(form, "Button2").click();
  const int period_ms = Find<QTimer>(form, "Timer1").interval();

  Report("device-server ir",
         TimeToLog(watch, 0,
                   [](int packet) {
                     const test_support::CommandResult queued =
                         test_support::RunServerCommand(IrArguments(packet));
                     if (queued.exit_code != 0) {
                       throw std::runtime_error("device-server ir failed: " + queued.output);
                     }
                     // It exits once the server has queued the packet.
                     return Clock::now();
                   }),
         period_ms);
  Report("lircd's line",
         TimeToLog(watch, kPackets,
                   [&](int packet) {
                     const std::string code = PacketHex(packet);
                     lircd.Simulate({code + " 00 KEY_OK panel_remote"});
                     const Clock::time_point limit =
                         Clock::now() + std::chrono::milliseconds(kPatienceMs);
                     std::optional<Clock::time_point> arrived;
                     while (!(arrived = listener.Arrived(code))) {
                       if (Clock::now() > limit) {
                         throw std::runtime_error("lircd's line " + code + " never came");
                       }
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     }
                     return *arrived;
                   }),
         period_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithApplication(argc, argv, "remote-benchmark", Run);
}
