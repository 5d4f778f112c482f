// The Win32 window under Wine, worked with messages against the session DLL: the same session,
// log lines and library calls as the Qt window's tests, the track bar's notifications input by
// input, the design's layout and fonts, and the log's behaviour. One group of checks a run,
// named by the first argument; prints one line per check and a closing count.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/Design.h"
#include "support/LogLines.h"
#include "tests/windows/Checks.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/Win32TrackBar.h"

namespace {

using window_testing::Centre;
using window_testing::Click;
using window_testing::Drag;
using window_testing::Joined;
using window_testing::Lines;
using window_testing::LogLines;
using window_testing::Panel;
using window_testing::PlaceInParent;
using window_testing::PressKey;
using window_testing::Pump;
using window_testing::PumpUntil;
using window_testing::SessionLibrary;
using window_testing::Text;

using test_support::ChannelLine;
using test_support::CountLine;
using test_support::kFirstLogLine;
using test_support::LevelLine;

}  // namespace

namespace {

// A focused button takes Space, as the control itself handles it, and Enter, which the dialog
// keys turn into a click on the focused button whichever page or group holds it.
void CheckKeysClick(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  const auto calls_since = [&library, before = library.Calls().size()] {
    const Lines calls = library.Calls();
    return Lines(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
  };
  SetFocus(panel["Button1"]);
  panel.PressKey("Button1", VK_SPACE);
  checks.Expect(calls_since() == Lines{"call StartDevice()"}, "Space on Start starts");
  SetFocus(panel["Button2"]);
  panel.PressKey("Button2", VK_RETURN);
  checks.Expect(calls_since() == Lines{"call StartDevice()", "call SetChannelCount(64)"},
                "Enter on ChannelCount sets the count");
  SetFocus(panel["Button9"]);
  panel.PressKey("Button9", VK_RETURN);
  checks.Expect(calls_since().back() == "call GetMaxChanel()",
                "Enter on a button of the group box works it: " + calls_since().back());
}

// A button that disables itself as it is pressed hands the focus on to the next control that can
// take it, as the Qt window does, and Tab walks on from there. Start's is the first track bar,
// Button2 being enabled only after it, and Tab then reaches the log, not Exit. Stop's is the log,
// as Stop disables every control between them.
void CheckFocusHandedOn(Checks& checks) {
  SessionLibrary library;
  {
    Panel panel(library.Device());
    SetFocus(panel["Button1"]);
    panel.PressKey("Button1", VK_SPACE);
    checks.Expect(panel.Focused() == "TrackBar1", "Start hands the focus on: " + panel.Focused());
    panel.PressKeyOnFocus(VK_TAB);
    checks.Expect(panel.Focused() == "Memo1", "then Tab reaches the log: " + panel.Focused());
    panel.PressKeyOnFocus(VK_RETURN);
    checks.Expect(IsWindow(panel.Window()), "Start, Tab, Enter leaves the window open");
  }
  Panel panel(library.Device());
  panel.Click("Button1");
  panel.Click("Button2");
  SetFocus(panel["Button4"]);
  panel.PressKey("Button4", VK_SPACE);
  checks.Expect(panel.EnabledControls() == "Button1 Button5" && panel.Focused() == "Memo1",
                "Stop hands the focus on: " + panel.Focused());
}

}  // namespace

// The Qt window's whole session, step for step. One difference of the platform: on the Win32
// track bar Page Down moves towards the maximum, where Qt's Page Up does.
void CheckSession(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  checks.Expect(panel.EnabledControls() == "Button1 Button5",
                "at start only Start and Exit can be used: " + panel.EnabledControls());
  checks.Expect(panel.Log() == Lines{kFirstLogLine}, "the log starts with its one line");
  bool design_captions = true;
  for (const test_support::LabelDesign& label : test_support::kLabelDesigns) {
    design_captions = design_captions && panel.Caption(label.name) == label.caption;
  }
  checks.Expect(design_captions, "the labels show the design's texts");
  checks.Expect(library.Calls().empty(), "nothing is called at start");

  checks.Expect(!panel.Click("Button2"), "a disabled button takes no click");
  panel.Click("Button1");
  checks.Expect(panel.EnabledControls() == "Button2 Button4 Button5 TrackBar1",
                "Start enables the count: " + panel.EnabledControls());
  panel.Click("Button2");
  checks.Expect(panel.EnabledControls() ==
                    "Button2 Button3 Button4 Button5 Button6 Button7 Button8 Button9 TrackBar1 "
                    "TrackBar2 TrackBar3",
                "ChannelCount configures: " + panel.EnabledControls());
  panel.PressKey("TrackBar1", VK_LEFT);
  panel.PressKey("TrackBar2", VK_RIGHT);
  panel.PressKey("TrackBar3", VK_NEXT);
  panel.Click("Button3");
  panel.Click("Button6");
  library.SetConnected(false);
  panel.Click("Button6");
  panel.Click("Button7");
  checks.Expect(panel.Caption("Label2") == test_support::kAllChannelsCaption,
                "SetAllData names all channels: " + panel.Caption("Label2"));
  panel.Click("Button8");
  library.SetMaxChanel(1000);
  panel.Click("Button9");
  const size_t before_packet = panel.Log().size();
  library.QueueIrCode({0, 1, 10, 15, 16, 127, 200, 255});
  checks.Expect(PumpUntil(panel.Window(), [&] { return panel.Log().size() >= before_packet + 4; }),
                "the timer shows the packet");
  panel.Click("Button4");
  checks.Expect(panel.EnabledControls() == "Button1 Button5",
                "Stop returns to idle: " + panel.EnabledControls());
  checks.Expect(panel.Caption("Label1") == CountLine(63) &&
                    panel.Caption("Label3") == test_support::AllChannelsLevelLine(130),
                "the labels show the last actions");
  const Lines shown = panel.Log();
  HWND window = panel.Window();
  panel.Click("Button5");
  checks.Expect(!IsWindow(window) && panel.Window() == nullptr, "Exit closes the window");

  const Lines calls = {
      "call StartDevice()",    "call SetChannelCount(64)", "call SetChannelCount(63)",
      "call SetData(17, 128)", "call SetData(17, 130)",    "call SetData(17, 130)",
      "call Connected()",      "call Connected()",         "call SetAllData(130)",
      "call EnterBootBlock()", "call GetMaxChanel()",      "call StopDevice()",
      "call StopDevice()"};
  checks.Expect(library.Calls() == calls, "the library saw:\n" + Joined(library.Calls(), "\n"));
  const Lines log = test_support::Joined(
      {{kFirstLogLine},
       test_support::kStartLines,
       {CountLine(64), CountLine(63), ChannelLine(17), LevelLine(17, 128), ChannelLine(17),
        LevelLine(17, 130), ChannelLine(17), LevelLine(17, 130), test_support::kServerAnswersLine,
        test_support::kNoServerLine, test_support::AllChannelsLevelLine(130),
        test_support::kCommandSentLine, test_support::MaxChannelsLine("000")},
       test_support::IrPacketLines("0,1,10,15,16,127,200,255", "00010A0F107FC8FF")});
  checks.Expect(shown == log, "the log reads:\n" + Joined(shown, "\n"));
  CheckKeysClick(checks);
  CheckFocusHandedOn(checks);
}

namespace {

constexpr int kMinimum = test_support::kTrackBar3Design.minimum;
constexpr int kMaximum = test_support::kTrackBar3Design.maximum;
constexpr int kStart = test_support::kTrackBar3Design.position;

// The form's own TrackBar3, as Start and ChannelCount leave it, its thumb put at the start without
// a notification; records the position at each OnChange, and then lets the panel act on it.
class FormTrackBar {
 public:
  explicit FormTrackBar(int start) : panel_(library_.Device()) {
    panel_.Click("Button1");
    panel_.Click("Button2");
    SendMessageW(Handle(), TBM_SETPOS, TRUE, start);
    control_ = dynamic_cast<ui::Win32TrackBar*>(ui::ChildControl::Of(Handle()));
    if (control_ == nullptr) {
      throw std::runtime_error("TrackBar3 is tied to no Win32TrackBar");
    }
    control_->OnChange = [this, panel_action = control_->OnChange] {
      notified.push_back(control_->Position());
      panel::Raise(panel_action);
    };
  }

  ui::Win32TrackBar& Control() { return *control_; }
  void Key(UINT key) { PressKey(panel_.Window(), Handle(), key); }
  // A press and release of the left button at the given distance beside the thumb, on its
  // line; 0 is the thumb's middle.
  void ClickBesideThumb(int distance) {
    RECT thumb{};
    SendMessageW(Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT point = Centre(thumb);
    point.x = distance > 0   ? thumb.right + distance
              : distance < 0 ? thumb.left + distance
                             : point.x;
    Drag(panel_.Window(), Handle(), point, {});
  }
  void DragThumbToTheEnd() {
    RECT thumb{};
    SendMessageW(Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT from = Centre(thumb);
    RECT client{};
    GetClientRect(Handle(), &client);
    Drag(panel_.Window(), Handle(), from, {{client.right - 4, from.y}});
  }

  std::vector<int> notified;

 private:
  HWND Handle() const { return panel_["TrackBar3"]; }

  SessionLibrary library_;
  Panel panel_;
  ui::Win32TrackBar* control_ = nullptr;
};

struct TrackBarCase {
  const char* name;
  int start;
  std::function<void(FormTrackBar&)> input;
  std::vector<int> notified;  // the position seen at each OnChange
};

std::string Listed(const std::vector<int>& values) {
  std::string text;
  for (int value : values) {
    text += (text.empty() ? "" : ",") + std::to_string(value);
  }
  return "{" + text + "}";
}

}  // namespace

// The Qt slider's table of inputs, as messages, on the form's TrackBar3 over its design range.
// Wine's track bar ignores the mouse wheel, so the wheel's cases are left out here.
void CheckTrackBar(Checks& checks) {
  const TrackBarCase cases[] = {
      {"RightKeyStepsOne", kStart, [](auto& t) { t.Key(VK_RIGHT); }, {kStart + 1}},
      {"LeftKeyStepsOne", kStart, [](auto& t) { t.Key(VK_LEFT); }, {kStart - 1}},
      {"PageDownStepsTwo", kStart, [](auto& t) { t.Key(VK_NEXT); }, {kStart + 2}},
      {"PageUpStepsTwoBack", kStart, [](auto& t) { t.Key(VK_PRIOR); }, {kStart - 2}},
      {"RightKeyAtTheMaximumNotifiesUnmoved",
       kMaximum,
       [](auto& t) { t.Key(VK_RIGHT); },
       {kMaximum}},
      {"LeftKeyAtTheMinimumNotifiesUnmoved", kMinimum, [](auto& t) { t.Key(VK_LEFT); }, {kMinimum}},
      {"EndKeyAtTheMaximumNotifiesUnmoved", kMaximum, [](auto& t) { t.Key(VK_END); }, {kMaximum}},
      {"HomeKeyGoesToTheMinimum", kStart, [](auto& t) { t.Key(VK_HOME); }, {kMinimum}},
      {"AKeyThatIsNoTrackBarKeyIsSilent", kStart, [](auto& t) { t.Key('A'); }, {}},
      {"GrooveClickPagesOnce", kStart, [](auto& t) { t.ClickBesideThumb(30); }, {kStart + 2}},
      {"GrooveClickLeftPagesOnceDown",
       kStart,
       [](auto& t) { t.ClickBesideThumb(-30); },
       {kStart - 2}},
      {"ReleasingTheThumbEndsADragEvenUnmoved",
       kStart,
       [](auto& t) { t.ClickBesideThumb(0); },
       {kStart}},
      {"ADragNotifiesItsStepAndItsEnd",
       kStart,
       [](auto& t) { t.DragThumbToTheEnd(); },
       {kMaximum, kMaximum}},
      {"SetPositionMoves", kStart, [](auto& t) { t.Control().SetPosition(5); }, {5}},
      {"SetPositionOutOfRangeClampsAndMoves",
       kStart,
       [](auto& t) { t.Control().SetPosition(kMaximum + 79); },
       {kMaximum}},
      {"SetPositionToTheSameValueIsSilent",
       kStart,
       [](auto& t) { t.Control().SetPosition(kStart); },
       {}},
      {"LoweringTheMaximumBelowThePositionMovesIt",
       kStart,
       [](auto& t) { t.Control().SetMax(4); },
       {4}},
      {"RaisingTheMaximumIsSilent", kStart, [](auto& t) { t.Control().SetMax(kMaximum + 20); }, {}},
  };
  for (const TrackBarCase& c : cases) {
    FormTrackBar track_bar(c.start);
    c.input(track_bar);
    checks.Expect(track_bar.notified == c.notified, std::string(c.name) + ": " +
                                                        Listed(track_bar.notified) + ", expected " +
                                                        Listed(c.notified));
  }
}

namespace {

constexpr char kDroppedMark[] = "Журнал переполнен: старые строки удалены";
constexpr char kCutMark[] = " …(обрезано)";

// A control that can take no more (here through a limit set on it, as memory would) gives up
// the older half of the log for the new line, and says so; no line is ever half there.
void CheckFullLog(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  HWND memo = panel["Memo1"];
  panel.Click("Button1");
  panel.Click("Button2");
  const int capacity = GetWindowTextLengthW(memo) + 2000;
  SendMessageW(memo, EM_SETLIMITTEXT, static_cast<WPARAM>(capacity), 0);
  int clicks = 0;
  while (panel.Log().front() == kFirstLogLine && clicks < 100) {
    panel.Click("Button3");
    ++clicks;
  }
  const Lines log = panel.Log();
  const bool whole_lines = std::all_of(log.begin() + 1, log.end(), [](const std::string& line) {
    return line == ChannelLine(16) || line == LevelLine(16, 128) ||
           line.starts_with("Каналов у нас - > ");
  });
  checks.Expect(log.front() == kDroppedMark && whole_lines && log.back() == LevelLine(16, 128) &&
                    GetWindowTextLengthW(memo) <= capacity,
                "a full log makes room, says so at its top and keeps whole lines: " +
                    std::to_string(log.size()) + " lines after " + std::to_string(clicks) +
                    " Data actions, the first: " + log.front());
}

struct OverfullLog {
  const char* name;
  std::vector<const char*> before;  // the buttons clicked before the log fills
  std::wstring typed;               // what the user then pastes at the log's end
  int (*limit)(int length);         // the control's limit, from the length the log then has
  const char* action;               // the button whose line no longer fits
  std::string last_line;            // the line it adds last
  bool cut;                         // only the start of that line fits, cut with the mark
};

// Whether the log's last line is the expected one, or when cut, a start of it with the mark.
bool EndsWith(const Lines& log, const OverfullLog& c) {
  const std::string& last = log.back();
  if (!c.cut) {
    return last == c.last_line;
  }
  if (!last.ends_with(kCutMark)) {
    return false;
  }
  const std::string kept = last.substr(0, last.size() - std::strlen(kCutMark));
  return !kept.empty() && c.last_line.starts_with(kept);
}

// However little room the control has left, and whatever the user put in it, the panel's new
// line goes in at the end, cut with a mark only if the control cannot hold it even emptied, and
// whatever made room for it is said at the top.
void CheckOverfullLogs(Checks& checks) {
  const OverfullLog cases[] = {
      {"OneHugeTypedLine",
       {"Button1"},
       L"\r\n" + std::wstring(20000, L'ж'),
       [](int length) { return length; },
       "Button2",
       CountLine(64),
       false},
      {"ALimitJustAboveThreeLines",
       {"Button1"},
       L"",
       [](int length) { return length + 10; },
       "Button2",
       CountLine(64),
       false},
      {"ALineLongerThanTheEmptiedLog",
       {"Button1", "Button2"},
       L"",
       [](int /*length*/) { return 70; },
       "Button3",
       LevelLine(16, 128),
       true},
  };
  for (const OverfullLog& c : cases) {
    SessionLibrary library;
    Panel panel(library.Device());
    HWND memo = panel["Memo1"];
    for (const char* button : c.before) {
      panel.Click(button);
    }
    const int end = GetWindowTextLengthW(memo);
    SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.typed.c_str()));
    const int limit = c.limit(GetWindowTextLengthW(memo));
    SendMessageW(memo, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
    panel.Click(c.action);
    const Lines log = panel.Log();
    checks.Expect(
        log.front() == kDroppedMark && EndsWith(log, c) && GetWindowTextLengthW(memo) <= limit,
        std::string(c.name) + ": the log's first line says what went, its last is \"" + log.back() +
            "\", " + std::to_string(GetWindowTextLengthW(memo)) + " of " + std::to_string(limit) +
            " characters");
  }
}

}  // namespace

// The user may click, select and type anywhere in the log; the panel still adds whole lines
// below everything, keeps every character past the edit control's usual 30,000, and shows the
// newest line.
void CheckLog(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  HWND memo = panel["Memo1"];
  panel.Click("Button1");
  Drag(panel.Window(), memo, {2, 2}, {});
  panel.Click("Button2");
  Lines log = panel.Log();
  checks.Expect(log.front() == kFirstLogLine && log.back() == CountLine(64),
                "a click at the log's start leaves the new line at its end: " + log.back());

  SendMessageW(memo, EM_SETSEL, 0, 5);
  panel.Click("Button3");
  log = panel.Log();
  checks.Expect(log.front() == kFirstLogLine && log.back() == LevelLine(16, 128),
                "a selection is neither replaced nor moved into: " + log.front());

  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
  PostMessageW(memo, WM_CHAR, L'ж', 1);
  Pump(panel.Window());
  panel.Click("Button6");
  log = panel.Log();
  checks.Expect(log.size() >= 2 && log[log.size() - 2].ends_with("128ж") &&
                    log.back() == test_support::kServerAnswersLine,
                "what the user typed stays, and the next line starts below it");

  const size_t lines_before = log.size();
  constexpr int kDataClicks = 400;  // two lines, 87 characters with their line breaks
  for (int i = 0; i < kDataClicks; ++i) {
    panel.Click("Button3");
  }
  log = panel.Log();
  checks.Expect(
      GetWindowTextLengthW(memo) > 34000 && log.size() == lines_before + 2 * kDataClicks &&
          log.back() == LevelLine(16, 128),
      "past 30,000 characters nothing is cut: " + std::to_string(GetWindowTextLengthW(memo)) +
          " characters, " + std::to_string(log.size()) + " lines");
  RECT client{};
  GetClientRect(memo, &client);
  const LRESULT last =
      SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(GetWindowTextLengthW(memo) - 1), 0);
  const int last_y = static_cast<short>(HIWORD(last));
  checks.Expect(
      SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0) > 0 && last_y >= 0 && last_y < client.bottom,
      "the newest line shows: its top at " + std::to_string(last_y) + " of " +
          std::to_string(client.bottom));

  panel.PressKey("Memo1", VK_ESCAPE);
  checks.Expect(IsWindow(memo) && IsWindow(panel["GroupBox1"]) && IsWindow(panel["Button9"]) &&
                    panel.Log() == log,
                "Escape in the log leaves the log and its group as they were");
  CheckFullLog(checks);
  CheckOverfullLogs(checks);
}

int wmain(int argc, wchar_t** argv) {
  const std::map<std::wstring, std::function<void(Checks&)>> groups = {
      {L"session", CheckSession}, {L"slider", CheckTrackBar},    {L"log", CheckLog},
      {L"layout", CheckLayout},   {L"dpi144", CheckLayoutAt144}, {L"program", CheckProgram},
      {L"faults", CheckFaults},   {L"design", CheckDesign},      {L"stand-in", CheckStandIn},
      {L"trace", CheckTrace},
  };
  const auto group = argc == 2 ? groups.find(argv[1]) : groups.end();
  if (group == groups.end()) {
    std::fprintf(
        stderr,
        "usage: window_test session|slider|log|layout|dpi144|program|faults|design|stand-in|"
        "trace\n");
    return 2;
  }
  Checks checks;
  try {
    group->second(checks);
  } catch (const std::exception& error) {
    checks.Expect(false, std::string("ran to the end: ") + error.what());
  }
  return checks.Finish();
}
