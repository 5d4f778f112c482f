// The IR poll of the real window over a minute: the period between ticks of Timer1 beside a
// bare QTimer of the same interval in the same event loop, then what a tick that finds no
// packet costs beside the GetIrCode() call it makes.

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <vector>

#include "OffscreenApplication.h"
#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/FindWidget.h"
#include "support/ServerHarness.h"
#include "ui/qt/Form1.h"

namespace {

using bench::Clock;
using test_support::Find;

constexpr int kIntervalMs = 150;
constexpr std::chrono::seconds kWatched{60};
constexpr int kTicksTimed = 2000;
// Timer1's median period is to be within this share of its interval.
constexpr double kPeriodGoalPercent = 1.0;

// The milliseconds between the timer's consecutive ticks.
class TickRecorder {
 public:
  explicit TickRecorder(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { ticks_.push_back(Clock::now()); });
  }

  std::vector<double> Periods() const {
    std::vector<double> periods;
    for (size_t i = 1; i < ticks_.size(); ++i) {
      periods.push_back(bench::Microseconds(ticks_[i] - ticks_[i - 1]) / 1000);
    }
    return periods;
  }

 private:
  std::vector<Clock::time_point> ticks_;
};

void PrintSpread(const char* name, const std::vector<double>& periods) {
  double sum = 0;
  double worst = 0;
  for (const double period : periods) {
    sum += period;
    worst = std::max(worst, std::abs(period - kIntervalMs));
  }
  const double mean = sum / static_cast<double>(periods.size());
  std::printf("%-34s %zu ticks: mean %.3f ms (%.2f%% off %d ms), largest deviation %.3f ms\n", name,
              periods.size(), mean, 100 * std::abs(mean - kIntervalMs) / kIntervalMs, kIntervalMs,
              worst);
}

int Run() {
  const test_support::LibraryServer server;
  const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);

  ui::Form1 form(*device);
  bench::ShowExposed(form);
  QTimer& timer1 = Find<QTimer>(form, "Timer1");
  const TickRecorder panel_ticks(timer1);
  QTimer bare;
  bare.setInterval(kIntervalMs);
  bare.setTimerType(Qt::PreciseTimer);
  const TickRecorder bare_ticks(bare);

  // Start and ChannelCount start the poll, as a user would.
  Find<QAbstractButton>(form, "Button1").click();
  Find<QAbstractButton>(form, "Button2").click();
  bare.start();
  QEventLoop loop;
  QTimer::singleShot(kWatched, &loop, &QEventLoop::quit);
  loop.exec();
  timer1.stop();
  bare.stop();

  const std::vector<double> panel_periods = panel_ticks.Periods();
  const std::vector<double> bare_periods = bare_ticks.Periods();
  bench::PrintBeside("Timer1 tick period", "bare QTimer period",
                     std::to_string(panel_periods.size()) + " ticks",
                     bench::Summarize(panel_periods), bench::Summarize(bare_periods), "ms");
  PrintSpread("Timer1", panel_periods);
  PrintSpread("bare QTimer", bare_periods);
  const double off_percent =
      100 * std::abs(bench::Summarize(panel_periods).median - kIntervalMs) / kIntervalMs;
  bench::PrintVerdict("Timer1 period over a minute, median within 1% of 150 ms", off_percent,
                      kPeriodGoalPercent, off_percent <= kPeriodGoalPercent, "%");

  // The tick's whole handler, run as the timer runs it, with no packet waiting.
  std::vector<double> ticks;
  std::vector<double> calls;
  device::IrPacket bytes{};
  for (int i = 0; i < kTicksTimed; ++i) {
    Clock::time_point start = Clock::now();
    QMetaObject::invokeMethod(&timer1, "timeout");
    ticks.push_back(bench::Microseconds(Clock::now() - start));
    start = Clock::now();
    device->GetIrCode(bytes);
    calls.push_back(bench::Microseconds(Clock::now() - start));
  }
  bench::PrintBeside("Timer1 tick, no packet", "GetIrCode() alone", std::to_string(kTicksTimed),
                     bench::Summarize(ticks), bench::Summarize(calls), "us");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithApplication(argc, argv, "timer-benchmark", Run);
}
