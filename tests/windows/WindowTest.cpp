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

#include "tests/windows/Checks.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/Win32Controls.h"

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
const char kFirstLine[] = "Для начала работы нажмите кнопку   -   Start";
const char kStartLine1[] = "Теперь задайте количество каналов кнопкой   -  ChannelCount";
const char kStartLine2[] = "Таймер опроса ИК активируется после ее нажатия";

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

}  // namespace

// The Qt window's whole session, step for step. One difference of the platform: on the Win32
// track bar Page Down moves towards the maximum, where Qt's Page Up does.
void CheckSession(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  checks.Expect(panel.EnabledControls() == "Button1 Button5",
                "at start only Start and Exit can be used: " + panel.EnabledControls());
  checks.Expect(panel.Log() == Lines{kFirstLine}, "the log starts with its one line");
  checks.Expect(panel.Caption("Label1") == "Каналов у нас - > 64 " &&
                    panel.Caption("Label2") == "Работаем мы с каналом номер - > 16" &&
                    panel.Caption("Label3") == "Мы присваиваем каналу номер 16 значение - > 128",
                "the labels show the design's texts");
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
  checks.Expect(panel.Caption("Label2") == "Работаем мы с каналом номер - > Все",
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
  checks.Expect(panel.Caption("Label1") == "Каналов у нас - > 063" &&
                    panel.Caption("Label3") == "Мы присваиваем Всем каналам значение - > 130",
                "the labels show the last actions");
  const Lines shown = panel.Log();
  panel.Click("Button5");
  checks.Expect(!IsWindow(panel.Window()), "Exit closes the window");

  const Lines calls = {
      "call StartDevice()",    "call SetChannelCount(64)", "call SetChannelCount(63)",
      "call SetData(17, 128)", "call SetData(17, 130)",    "call SetData(17, 130)",
      "call Connected()",      "call Connected()",         "call SetAllData(130)",
      "call EnterBootBlock()", "call GetMaxChanel()",      "call StopDevice()",
      "call StopDevice()"};
  checks.Expect(library.Calls() == calls, "the library saw:\n" + Joined(library.Calls(), "\n"));
  const Lines log = {kFirstLine,
                     kStartLine1,
                     kStartLine2,
                     "Каналов у нас - > 064",
                     "Каналов у нас - > 063",
                     "Работаем мы с каналом номер - > 017",
                     "Мы присваиваем каналу номер 017 значение - > 128",
                     "Работаем мы с каналом номер - > 017",
                     "Мы присваиваем каналу номер 017 значение - > 130",
                     "Работаем мы с каналом номер - > 017",
                     "Мы присваиваем каналу номер 017 значение - > 130",
                     "Сервер на связи...",
                     "Сервера нет!!!",
                     "Мы присваиваем Всем каналам значение - > 130",
                     "Команда на сервер отправлена успешно...",
                     "Железо умеет 000 каналов",
                     "GetIrCode на таймере вернула истину",
                     "Мы получили IR посылку = 0,1,10,15,16,127,200,255;",
                     "И эта же посылка, но в Hex виде = 00010A0F107FC8FF",
                     ""};
  checks.Expect(shown == log, "the log reads:\n" + Joined(shown, "\n"));
  CheckKeysClick(checks);
}

namespace {

// A parent for a lone track bar, handing the bar its notifications as the form's pages do.
LRESULT CALLBACK TrackBarParentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> result = ui::NotifyChild(message, wparam, lparam)) {
    return *result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

constexpr int kMinimum = 0;
constexpr int kMaximum = 20;

// A track bar as the design's, over 0..20, that records the position at each OnChange.
class LoneTrackBar {
 public:
  explicit LoneTrackBar(int start) {
    static const ATOM parent_class = [] {
      WNDCLASSW parent{};
      parent.lpfnWndProc = TrackBarParentProc;
      parent.hInstance = GetModuleHandleW(nullptr);
      parent.lpszClassName = L"TrackBarTestParent";
      return RegisterClassW(&parent);
    }();
    parent_ = CreateWindowExW(0, MAKEINTATOM(parent_class), L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 500, 120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND bar = CreateWindowExW(0, TRACKBAR_CLASSW, L"",
                               WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, 0, 0,
                               409, 41, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(bar, TBM_SETRANGE, FALSE, MAKELPARAM(kMinimum, kMaximum));
    SendMessageW(bar, TBM_SETLINESIZE, 0, 1);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 2);
    SendMessageW(bar, TBM_SETPOS, TRUE, start);
    control_ = std::make_unique<ui::Win32TrackBar>(bar);
    control_->OnChange = [this] { notified.push_back(control_->Position()); };
    Pump(parent_);
  }
  ~LoneTrackBar() { DestroyWindow(parent_); }
  LoneTrackBar(const LoneTrackBar&) = delete;
  LoneTrackBar& operator=(const LoneTrackBar&) = delete;

  ui::Win32TrackBar& Control() { return *control_; }
  void Key(UINT key) { PressKey(parent_, control_->Handle(), key); }
  // A press and release of the left button at the given distance beside the thumb, on its
  // line; 0 is the thumb's middle.
  void ClickBesideThumb(int distance) {
    RECT thumb{};
    SendMessageW(control_->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT point = Centre(thumb);
    point.x = distance > 0   ? thumb.right + distance
              : distance < 0 ? thumb.left + distance
                             : point.x;
    Drag(parent_, control_->Handle(), point, {});
  }
  void DragThumbToTheEnd() {
    RECT thumb{};
    SendMessageW(control_->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT from = Centre(thumb);
    Drag(parent_, control_->Handle(), from, {{405, from.y}});
  }

  std::vector<int> notified;

 private:
  HWND parent_ = nullptr;
  std::unique_ptr<ui::Win32TrackBar> control_;
};

struct TrackBarCase {
  const char* name;
  int start;
  std::function<void(LoneTrackBar&)> input;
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

// The Qt slider's table of inputs, as messages. Wine's track bar ignores the mouse wheel, so the
// wheel's cases are left out here.
void CheckTrackBar(Checks& checks) {
  const TrackBarCase cases[] = {
      {"RightKeyStepsOne", 10, [](auto& t) { t.Key(VK_RIGHT); }, {11}},
      {"LeftKeyStepsOne", 10, [](auto& t) { t.Key(VK_LEFT); }, {9}},
      {"PageDownStepsTwo", 10, [](auto& t) { t.Key(VK_NEXT); }, {12}},
      {"PageUpStepsTwoBack", 10, [](auto& t) { t.Key(VK_PRIOR); }, {8}},
      {"RightKeyAtTheMaximumNotifiesUnmoved",
       kMaximum,
       [](auto& t) { t.Key(VK_RIGHT); },
       {kMaximum}},
      {"LeftKeyAtTheMinimumNotifiesUnmoved", kMinimum, [](auto& t) { t.Key(VK_LEFT); }, {kMinimum}},
      {"EndKeyAtTheMaximumNotifiesUnmoved", kMaximum, [](auto& t) { t.Key(VK_END); }, {kMaximum}},
      {"HomeKeyGoesToTheMinimum", 10, [](auto& t) { t.Key(VK_HOME); }, {kMinimum}},
      {"AKeyThatIsNoTrackBarKeyIsSilent", 10, [](auto& t) { t.Key('A'); }, {}},
      {"GrooveClickPagesOnce", 10, [](auto& t) { t.ClickBesideThumb(30); }, {12}},
      {"GrooveClickLeftPagesOnceDown", 10, [](auto& t) { t.ClickBesideThumb(-30); }, {8}},
      {"ReleasingTheThumbEndsADragEvenUnmoved", 10, [](auto& t) { t.ClickBesideThumb(0); }, {10}},
      {"ADragNotifiesItsStepAndItsEnd",
       10,
       [](auto& t) { t.DragThumbToTheEnd(); },
       {kMaximum, kMaximum}},
      {"SetPositionMoves", 10, [](auto& t) { t.Control().SetPosition(5); }, {5}},
      {"SetPositionOutOfRangeClampsAndMoves",
       10,
       [](auto& t) { t.Control().SetPosition(99); },
       {kMaximum}},
      {"SetPositionToTheSameValueIsSilent", 10, [](auto& t) { t.Control().SetPosition(10); }, {}},
      {"LoweringTheMaximumBelowThePositionMovesIt",
       10,
       [](auto& t) { t.Control().SetMax(4); },
       {4}},
      {"RaisingTheMaximumIsSilent", 10, [](auto& t) { t.Control().SetMax(40); }, {}},
  };
  for (const TrackBarCase& c : cases) {
    LoneTrackBar track_bar(c.start);
    c.input(track_bar);
    checks.Expect(track_bar.notified == c.notified, std::string(c.name) + ": " +
                                                        Listed(track_bar.notified) + ", expected " +
                                                        Listed(c.notified));
  }
}

namespace {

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
  while (panel.Log().front() == kFirstLine && clicks < 100) {
    panel.Click("Button3");
    ++clicks;
  }
  const Lines log = panel.Log();
  const bool whole_lines = std::all_of(log.begin() + 1, log.end(), [](const std::string& line) {
    return line == "Работаем мы с каналом номер - > 016" ||
           line == "Мы присваиваем каналу номер 016 значение - > 128" ||
           line.starts_with("Каналов у нас - > ");
  });
  checks.Expect(log.front() == "Журнал переполнен: первая половина его строк удалена" &&
                    whole_lines &&
                    log.back() == "Мы присваиваем каналу номер 016 значение - > 128" &&
                    GetWindowTextLengthW(memo) <= capacity,
                "a full log makes room, says so at its top and keeps whole lines: " +
                    std::to_string(log.size()) + " lines after " + std::to_string(clicks) +
                    " Data actions, the first: " + log.front());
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
  checks.Expect(log.front() == kFirstLine && log.back() == "Каналов у нас - > 064",
                "a click at the log's start leaves the new line at its end: " + log.back());

  SendMessageW(memo, EM_SETSEL, 0, 5);
  panel.Click("Button3");
  log = panel.Log();
  checks.Expect(
      log.front() == kFirstLine && log.back() == "Мы присваиваем каналу номер 016 значение - > 128",
      "a selection is neither replaced nor moved into: " + log.front());

  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
  PostMessageW(memo, WM_CHAR, L'ж', 1);
  Pump(panel.Window());
  panel.Click("Button6");
  log = panel.Log();
  checks.Expect(log.size() >= 2 && log[log.size() - 2].ends_with("128ж") &&
                    log.back() == "Сервер на связи...",
                "what the user typed stays, and the next line starts below it");

  const size_t lines_before = log.size();
  constexpr int kDataClicks = 400;  // two lines, 87 characters with their line breaks
  for (int i = 0; i < kDataClicks; ++i) {
    panel.Click("Button3");
  }
  log = panel.Log();
  checks.Expect(
      GetWindowTextLengthW(memo) > 34000 && log.size() == lines_before + 2 * kDataClicks &&
          log.back() == "Мы присваиваем каналу номер 016 значение - > 128",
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
  CheckFullLog(checks);
}

int wmain(int argc, wchar_t** argv) {
  const std::map<std::wstring, std::function<void(Checks&)>> groups = {
      {L"session", CheckSession}, {L"slider", CheckTrackBar},    {L"log", CheckLog},
      {L"layout", CheckLayout},   {L"dpi144", CheckLayoutAt144}, {L"program", CheckProgram},
  };
  const auto group = argc == 2 ? groups.find(argv[1]) : groups.end();
  if (group == groups.end()) {
    std::fprintf(stderr, "usage: window_test session|slider|log|layout|dpi144|program\n");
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
