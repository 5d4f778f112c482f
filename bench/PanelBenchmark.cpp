// What one Data action costs through the real window (offscreen Qt, the real library and
// server) while the log holds 1,000, 100,000 and 1,000,000 lines, beside a bare
// appendPlainText of the same two lines on a log of the same size; then the memory the log
// takes per line.

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <functional>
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

constexpr int kLogSizes[] = {1000, 100000, 1000000};
constexpr int kActions = 500;
constexpr int kFillChunk = 10000;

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
  if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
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
  for (const int size : kLogSizes) {
    FillMeasured(memo, size, panel_memory);
    FillMeasured(bare, size, bare_memory);
    Timing actions;
    Timing appends;
    for (int i = 0; i < kActions; ++i) {
      const int level = 100 + i % 100;
      actions.Measure([&] { level_slider.setValue(level); });
      appends.Measure([&] {
        bare.appendPlainText(kChannelLine);
        bare.appendPlainText(LevelLine(level));
      });
    }
    const std::string lines = std::to_string(size) + " lines";
    const bench::Summary action = bench::Summarize(actions.call);
    bench::PrintBeside("Data action", "bare appendPlainText x2", lines, action,
                       bench::Summarize(appends.call), "us");
    bench::PrintBeside("Data action, repainted", "bare appendPlainText x2, rep.", lines,
                       bench::Summarize(actions.with_repaint),
                       bench::Summarize(appends.with_repaint), "us");
    if (first_median == 0) {
      first_median = action.median;
    } else {
      std::printf("Data action growth from %d lines: %.2f\n", kLogSizes[0],
                  action.median / first_median);
    }
  }
  if (!device->Connected()) {
    std::fprintf(stderr, "panel-benchmark: the server stopped answering\n");
    return 1;
  }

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
