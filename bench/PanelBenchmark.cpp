// What one Data action costs through the real window (offscreen Qt, the real library and
// server) while the log holds 1,000, 100,000 and 1,000,000 lines, beside a bare
// appendPlainText of the same two lines on a log of the same size and, repainted, beside the
// same widget work done by hand on a second window of the same design; then the memory the
// log takes per line.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "IdleDevice.h"
#include "OffscreenApplication.h"
#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/FindWidget.h"
#include "support/ServerHarness.h"
#include "ui/qt/Form1.h"

namespace {

using bench::Clock;
using bench::IdleDevice;
using test_support::Find;

constexpr int kLogSizes[] = {1000, 100000, 1000000};
constexpr int kActions = 500;
// The actions' turns grouped for the spread of their ratios.
constexpr size_t kActionsABlock = 50;
constexpr int kFillChunk = 10000;
constexpr double kActionGoal = 1.5;
constexpr double kGrowthGoal = 1.3;
constexpr double kRepaintedGoal = 1.3;

// The lines a Data action writes for channel 16, the channel slider's design position.
const QString kChannelLine = QStringLiteral("Работаем мы с каналом номер - > 016");

QString LevelLine(int level) {
  return QStringLiteral("Мы присваиваем каналу номер 016 значение - > %1")
      .arg(level, 3, 10, QLatin1Char('0'));
}

// Grows the log to the given number of lines, alternating the Data action's two lines.
void FillTo(QPlainTextEdit& log, int lines) {
  QStringList chunk;
  while (log.blockCount() < lines) {
    chunk.clear();
    const int missing = std::min(kFillChunk, lines - log.blockCount());
    for (int i = 0; i < missing; ++i) {
      chunk << (i % 2 == 0 ? kChannelLine : LevelLine(128));
    }
    log.appendPlainText(chunk.join(QLatin1Char('\n')));
  }
  QCoreApplication::processEvents();
}

// One call's own time, and its time with the repainting it leads to. Qt paints at most once a
// pass of its event loop, however many slider steps that pass ran, so the first is what a step
// adds and the second the most it can cost.
struct Timing {
  std::vector<double> call;
  std::vector<double> with_repaint;

  void Measure(const std::function<void()>& call_once) {
    const Clock::time_point start = Clock::now();
    call_once();
    const Clock::time_point called = Clock::now();
    QCoreApplication::processEvents();
    call.push_back(bench::Microseconds(called - start));
    with_repaint.push_back(bench::Microseconds(Clock::now() - start));
  }
};

// A window of the panel's design in the state of the measured one (started, channel count
// set, its timer stopped), whose Data action's widget work is done by hand: the labels, the
// level slider and the two lines, without the panel logic, the library or the server.
class HandWorkedForm {
 public:
  HandWorkedForm() : form_(device_) {
    form_.show();
    Find<QAbstractButton>(form_, "Button1").click();
    Find<QAbstractButton>(form_, "Button2").click();
    Find<QTimer>(form_, "Timer1").stop();
  }

  QWidget& window() { return form_; }
  QPlainTextEdit& memo() { return memo_; }

  // What QtLabel, QtTrackBar and QtMemo do for one Data action on channel 16.
  void DataAction(int level) {
    const QSignalBlocker panel_logic_not_told(level_slider_);
    level_slider_.setValue(level);
    label2_.setText(kChannelLine);
    label2_.adjustSize();
    memo_.appendPlainText(kChannelLine);
    ScrollToEnd();
    label3_.setText(LevelLine(level));
    label3_.adjustSize();
    memo_.appendPlainText(LevelLine(level));
    ScrollToEnd();
  }

 private:
  void ScrollToEnd() {
    QScrollBar& scroll_bar = *memo_.verticalScrollBar();
    scroll_bar.setValue(scroll_bar.maximum());
  }

  IdleDevice device_;
  ui::Form1 form_;
  QSlider& level_slider_ = Find<QSlider>(form_, "TrackBar3");
  QLabel& label2_ = Find<QLabel>(form_, "Label2");
  QLabel& label3_ = Find<QLabel>(form_, "Label3");
  QPlainTextEdit& memo_ = Find<QPlainTextEdit>(form_, "Memo1");
};

struct LogMemory {
  long bytes = 0;
  long lines = 0;
};

// Fills the log to lines and adds what that cost to memory.
void FillMeasured(QPlainTextEdit& log, int lines, LogMemory& memory) {
  const int before_lines = log.blockCount();
  const long before = bench::ResidentBytes();
  FillTo(log, lines);
  memory.bytes += bench::ResidentBytes() - before;
  memory.lines += log.blockCount() - before_lines;
}

int Run() {
  const test_support::LibraryServer server;
  const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);

  ui::Form1 form(*device);
  form.show();
  QPlainTextEdit& memo = Find<QPlainTextEdit>(form, "Memo1");
  QPlainTextEdit bare;
  bare.setFont(memo.font());
  bare.resize(memo.size());
  bare.show();
  HandWorkedForm by_hand;
  if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare) ||
      !QTest::qWaitForWindowExposed(&by_hand.window())) {
    std::fprintf(stderr, "panel-benchmark: the windows were not shown\n");
    return 1;
  }
  Find<QAbstractButton>(form, "Button1").click();
  Find<QAbstractButton>(form, "Button2").click();
  // The IR poll would land in some samples; it has a benchmark of its own.
  Find<QTimer>(form, "Timer1").stop();
  // A drag: every step moves the level slider, which runs the Data action.
  QSlider& level_slider = Find<QSlider>(form, "TrackBar3");

  LogMemory panel_memory;
  LogMemory bare_memory;
  double first_median = 0;
  double first_bare_median = 0;
  double first_ratio = 0;
  double growth = 0;
  double bare_growth = 0;
  double worst_repainted_ratio = 0;
  for (const int size : kLogSizes) {
    FillMeasured(memo, size, panel_memory);
    FillMeasured(bare, size, bare_memory);
    FillTo(by_hand.memo(), size);
    Timing actions;
    Timing appends;
    Timing hand_worked;
    for (int i = 0; i < kActions; ++i) {
      const int level = 100 + i % 100;
      actions.Measure([&] { level_slider.setValue(level); });
      appends.Measure([&] {
        bare.appendPlainText(kChannelLine);
        bare.appendPlainText(LevelLine(level));
      });
      hand_worked.Measure([&] { by_hand.DataAction(level); });
    }
    const std::string lines = std::to_string(size) + " lines";
    const bench::Paired action = bench::PairInBlocks(actions.call, appends.call, kActionsABlock);
    bench::PrintPaired("Data action", "bare appendPlainText x2", lines, action, "us");
    bench::PrintPaired(
        "Data action, repainted", "bare appendPlainText x2, rep.", lines,
        bench::PairInBlocks(actions.with_repaint, appends.with_repaint, kActionsABlock), "us");
    const bench::Paired against_hand_work =
        bench::PairInBlocks(actions.with_repaint, hand_worked.with_repaint, kActionsABlock);
    bench::PrintPaired("Data action, repainted", "same widget work by hand, rep.", lines,
                       against_hand_work, "us");
    worst_repainted_ratio =
        std::max(worst_repainted_ratio, bench::SpreadOf(against_hand_work.ratios).median);
    const double median = bench::Summarize(actions.call).median;
    const double bare_median = bench::Summarize(appends.call).median;
    if (first_median == 0) {
      first_median = median;
      first_bare_median = bare_median;
      first_ratio = bench::SpreadOf(action.ratios).median;
    } else {
      growth = median / first_median;
      bare_growth = bare_median / first_bare_median;
      std::printf("Data action growth from %d lines: %.2f | bare appendPlainText x2: %.2f\n",
                  kLogSizes[0], growth, bare_growth);
    }
  }
  if (!device->Connected()) {
    std::fprintf(stderr, "panel-benchmark: the server stopped answering\n");
    return 1;
  }
  bench::PrintVerdict("Data action at 1,000 lines, within 1.5x of the bare append", first_ratio,
                      kActionGoal, first_ratio <= kActionGoal, "x");
  // The bare append's growth beside it: on a busy machine a log of a million lines grows slower
  // for any widget, which this goal is not about.
  bench::PrintVerdict("Data action, growth from 1,000 to 1,000,000 lines at most 30%", growth,
                      kGrowthGoal, growth <= kGrowthGoal, "x",
                      "; the bare append's: " + bench::Fixed(bare_growth, 2) + "x");
  // The goal holds only if it holds at every log size, so the worst ratio is the figure.
  bench::PrintVerdict("Data action repainted, within 1.3x of the same work by hand",
                      worst_repainted_ratio, kRepaintedGoal,
                      worst_repainted_ratio <= kRepaintedGoal, "x");

  const QString level_line = LevelLine(128);
  const double utf8 =
      static_cast<double>(kChannelLine.toUtf8().size() + level_line.toUtf8().size()) / 2.0;
  const double utf16 = static_cast<double>((kChannelLine.size() + level_line.size()) * 2) / 2.0;
  std::printf(
      "Log memory at %d lines: %.0f bytes a line (bare log %.0f) | the text itself: %.0f "
      "bytes a line in UTF-8, %.0f in UTF-16\n",
      memo.blockCount(),
      static_cast<double>(panel_memory.bytes) / static_cast<double>(panel_memory.lines),
      static_cast<double>(bare_memory.bytes) / static_cast<double>(bare_memory.lines), utf8, utf16);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithApplication(argc, argv, "panel-benchmark", Run);
}
