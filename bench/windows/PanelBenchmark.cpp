// What one Data action costs through the Win32 window (a level step of TrackBar3 by key, with
// the panel logic, the log and the repaint) while the log holds 1,000 to 1,000,000 lines, beside
// the same widget work done by hand on a second window of the same design, and beside appending
// the same two lines to a bare log control of the same class, styles, font and size; then the
// memory the log takes a line. The device does nothing, so the figures are the window's; the IR
// timer's polls find no packet and cost next to nothing.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/IdleDevice.h"
#include "bench/windows/WindowsProcess.h"
#include "device/Device.h"
#include "device/WindowsText.h"
#include "tests/windows/WindowDriver.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/Form1.h"
#include "ui/win32/Win32Memo.h"
#include "ui/win32/Win32TrackBar.h"

namespace {

using bench::Clock;
using bench::IdleDevice;

constexpr int kLogSizes[] = {1000, 10000, 100000, 1000000};
constexpr int kActions = 200;
// The actions' turns grouped for the spread of their ratios.
constexpr size_t kActionsABlock = 20;
// The Data action with its repaint is to take at most this many times the same work by hand.
constexpr double kRepaintedGoal = 1.3;
// Where the two windows of the design lie on the 1,024 pixels wide screen of wine-run: side
// by side, each with the same 17 pixels of its frame's outer side beyond the screen's edge,
// and the bare log below them, so that none covers what another paints.
constexpr int kPanelLeft = -17;
constexpr int kHandWorkedLeft = 512;
constexpr int kBareLogTop = 513;
constexpr int kFillChunk = 10000;
constexpr int kMemoryFrom = 100000;

// The lines a Data action writes for channel 16, the channel slider's design position.
const std::string kChannelLine = "Работаем мы с каналом номер - > 016";

std::string LevelLine(int level) {
  char line[128];
  std::snprintf(line, sizeof(line), "Мы присваиваем каналу номер 016 значение - > %03d", level);
  return line;
}

// A log control and the number of lines it holds.
struct Log {
  HWND window;
  int lines;
};

// Grows the log to the given number of lines, alternating the Data action's two lines, in
// chunks: one append of each chunk, as the control's own append would take far too long.
void FillTo(Log& log, int lines) {
  const std::wstring channel = L"\r\n" + device::Utf16(kChannelLine);
  const std::wstring level = L"\r\n" + device::Utf16(LevelLine(128));
  while (log.lines < lines) {
    std::wstring chunk;
    const int missing = std::min(kFillChunk, lines - log.lines);
    for (int i = 0; i < missing; ++i) {
      chunk += i % 2 == 0 ? channel : level;
    }
    const int length = GetWindowTextLengthW(log.window);
    SendMessageW(log.window, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(log.window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(chunk.c_str()));
    log.lines += missing;
  }
  SendMessageW(log.window, EM_SCROLLCARET, 0, 0);
}

using bench::LogMemory;

// The window operation Form1 made for a control, found as the control's parent finds it.
template <typename Operation>
Operation& OperationOf(HWND control) {
  auto* operation = dynamic_cast<Operation*>(ui::ChildControl::Of(control));
  if (operation == nullptr) {
    throw std::runtime_error("a control of the window has not the operation expected");
  }
  return *operation;
}

// A started window of the panel's design, at its left edge on the screen, with its channel
// count set.
void StartAt(ui::Form1& form, int left) {
  HWND dialog = form.Window();
  RECT frame{};
  GetWindowRect(dialog, &frame);
  MoveWindow(dialog, left, 0, frame.right - frame.left, frame.bottom - frame.top, FALSE);
  form.Show(SW_SHOWNORMAL);
  window_testing::Pump(dialog);
  window_testing::Click(dialog, form.Find("Button1"));
  window_testing::Click(dialog, form.Find("Button2"));
  if (!IsWindowEnabled(form.Find("TrackBar3"))) {
    throw std::runtime_error("Start and ChannelCount did not configure the panel");
  }
}

// A second window of the panel's design in the state of the measured one, whose Data action's
// widget work is done by hand: the level track bar moved without notifying, Label2 and Label3
// given their texts and sized and the two lines appended through the window operations Form1
// made for them, then the window updated. Without the panel logic, the track bar's key and
// notifications, or the device.
class HandWorkedForm {
 public:
  HandWorkedForm() : form_(device_) { StartAt(form_, kHandWorkedLeft); }

  HWND memo() const { return form_.Find("Memo1"); }

  void DataAction(int level, const std::string& level_line) {
    SendMessageW(level_slider_, TBM_SETPOS, TRUE, level);
    label2_.SetCaption(kChannelLine);
    memo_.AppendLine(kChannelLine);
    label3_.SetCaption(level_line);
    memo_.AppendLine(level_line);
    window_testing::Pump(form_.Window());
  }

 private:
  IdleDevice device_;
  ui::Form1 form_;
  HWND level_slider_ = form_.Find("TrackBar3");
  panel::TLabel& label2_ = OperationOf<panel::TLabel>(form_.Find("Label2"));
  panel::TLabel& label3_ = OperationOf<panel::TLabel>(form_.Find("Label3"));
  panel::TMemo& memo_ = OperationOf<panel::TMemo>(form_.Find("Memo1"));
};

// Fills the log to lines and adds what that cost to memory, from kMemoryFrom lines on.
void FillMeasured(Log& log, int lines, LogMemory& memory) {
  bench::MeasureFill(memory, log.lines, kMemoryFrom, [&] {
    FillTo(log, lines);
    return log.lines;
  });
}

double Elapsed(const std::function<void()>& run) {
  const Clock::time_point start = Clock::now();
  run();
  return bench::Microseconds(Clock::now() - start);
}

// A shown window holding a control of the same class, styles, font and size as memo.
// An empty log made as the form makes Memo1, with its class, styles, font and size, on a host
// window of its own.
std::unique_ptr<ui::Win32Memo> CreateBareLog(const ui::Form1& form, HFONT font) {
  const auto memo = std::find_if(
      ui::Form1Design().begin(), ui::Form1Design().end(),
      [](const ui::ControlDesign& design) { return std::string(design.name) == "Memo1"; });
  if (memo == ui::Form1Design().end()) {
    throw std::runtime_error("the design has no Memo1");
  }
  ui::ControlDesign bare = *memo;
  bare.place.left = 0;
  bare.place.top = 0;
  bare.text = "";
  const int width = ui::Scaled(bare.place.width, form.Dpi());
  const int height = ui::Scaled(bare.place.height, form.Dpi());
  HWND window = bench::CreateHostWindow(L"PanelBenchmarkBareLog", L"bare log", 0, kBareLogTop,
                                        width + 40, height + 60);
  return std::make_unique<ui::Win32Memo>(ui::CreateArgs{bare, window, font, form.Dpi(), 0});
}

void PrintMemory(const char* log, const LogMemory& memory, double text_bytes) {
  std::printf(
      "Log memory over %d lines added past %d, %-9s: %.0f bytes a line committed, %.0f in the "
      "working "
      "set | the text itself: %.0f bytes a line in UTF-16\n",
      memory.lines, kMemoryFrom, log, memory.committed / memory.lines,
      memory.working_set / memory.lines, text_bytes);
}

int Run() {
  IdleDevice device;
  ui::Form1 form(device);
  StartAt(form, kPanelLeft);
  HWND dialog = form.Window();
  HWND level_slider = form.Find("TrackBar3");
  HWND memo = form.Find("Memo1");
  HandWorkedForm by_hand;
  const std::unique_ptr<ui::Win32Memo> bare_log_control =
      CreateBareLog(form, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
  ui::Win32Memo& bare = *bare_log_control;
  HWND bare_window = bare.Handle();
  Log panel_log{memo, static_cast<int>(window_testing::LogLines(memo).size())};
  Log hand_worked_log{by_hand.memo(), panel_log.lines};
  Log bare_log{bare_window, 0};

  LogMemory panel_memory;
  LogMemory bare_memory;
  double first_median = 0;
  double worst_repainted_ratio = 0;
  for (const int size : kLogSizes) {
    FillMeasured(panel_log, size, panel_memory);
    FillMeasured(bare_log, size, bare_memory);
    FillTo(hand_worked_log, size);
    std::vector<double> actions;
    std::vector<double> hand_worked;
    std::vector<double> appends;
    for (int i = 0; i < kActions; ++i) {
      // Right to 129, left back to 128: every key moves the slider.
      const UINT key = i % 2 == 0 ? VK_RIGHT : VK_LEFT;
      const int level = i % 2 == 0 ? 129 : 128;
      const std::string level_line = LevelLine(level);
      actions.push_back(Elapsed([&] { window_testing::PressKey(dialog, level_slider, key); }));
      hand_worked.push_back(Elapsed([&] { by_hand.DataAction(level, level_line); }));
      appends.push_back(Elapsed([&] {
        bare.AppendLine(kChannelLine);
        bare.AppendLine(level_line);
        bench::PumpMessages();
      }));
    }
    panel_log.lines += 2 * kActions;
    hand_worked_log.lines += 2 * kActions;
    bare_log.lines += 2 * kActions;
    const std::string lines = std::to_string(size) + " lines";
    const bench::Paired against_hand_work =
        bench::PairInBlocks(actions, hand_worked, kActionsABlock);
    bench::PrintPaired("Data action, repainted", "same widget work by hand, rep.", lines,
                       against_hand_work, "us");
    bench::PrintPaired("Data action, repainted", "bare append x2, repainted", lines,
                       bench::PairInBlocks(actions, appends, kActionsABlock), "us");
    worst_repainted_ratio =
        std::max(worst_repainted_ratio, bench::SpreadOf(against_hand_work.ratios).median);
    const double median = bench::Summarize(actions).median;
    if (first_median == 0) {
      first_median = median;
    } else {
      std::printf("Data action growth from %d lines: %.2f\n", kLogSizes[0], median / first_median);
    }
  }
  // The goal holds only if it holds at every log size, so the worst ratio is the figure.
  bench::PrintVerdict("Win32 Data action repainted, within 1.3x of the work by hand",
                      worst_repainted_ratio, kRepaintedGoal,
                      worst_repainted_ratio <= kRepaintedGoal, "x");
  const std::wstring level_line = device::Utf16(LevelLine(128));
  const double text_bytes =
      static_cast<double>((device::Utf16(kChannelLine).size() + level_line.size() + 4) *
                          sizeof(wchar_t)) /
      2.0;
  PrintMemory("the panel", panel_memory, text_bytes);
  PrintMemory("bare log", bare_memory, text_bytes);
  DestroyWindow(GetParent(bare_window));
  return 0;
}

}  // namespace

int wmain() {
  try {
    return Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel-benchmark: %s\n", error.what());
    return 1;
  }
}
