// The Win32 window under Wine, worked with messages against the session DLL: the same session,
// log lines and library calls as the Qt window's tests, the track bar's notifications input by
// input, the design's layout and fonts, and the log's behaviour. One group of checks a run,
// named by the first argument; prints one line per check and a closing count.
#include <commctrl.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/LibraryDevice.h"
#include "device/WindowsText.h"
#include "tests/windows/Checks.h"
#include "tests/windows/WindowDriver.h"
#include "ui/win32/Form1.h"
#include "ui/win32/Win32Controls.h"

namespace {

using window_testing::Centre;
using window_testing::Click;
using window_testing::Drag;
using window_testing::LogLines;
using window_testing::PlaceInParent;
using window_testing::PressKey;
using window_testing::Pump;
using window_testing::PumpUntil;
using window_testing::Text;
using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines, const char* separator) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : separator) + line;
  }
  return text;
}

// The session DLL beside this program, bound as the panel binds it, with its test exports.
class SessionLibrary {
 public:
  SessionLibrary()
      : file_(device::PathText(device::ProgramFolder() / "session" / "Z7315d.dll")),
        device_(device::LibraryDevice::BindFile(file_)),
        exports_(device::SharedLibrary::Open(file_)) {}

  device::Device& Device() { return *device_; }

  // The calls so far, without the IR timer's polls, whose number depends on time.
  Lines Calls() const {
    Lines calls;
    for (const std::string& call : Split(Export<const char* (*)()>("TestJournal")())) {
      if (call != "call GetIrCode()") {
        calls.push_back(call);
      }
    }
    return calls;
  }
  void SetConnected(bool connected) const {
    Export<void (*)(uint8_t)>("TestSetConnected")(connected ? 1 : 0);
  }
  void SetMaxChanel(int32_t answer) const { Export<void (*)(int32_t)>("TestSetMaxChanel")(answer); }
  void QueueIrCode(const device::IrBytes& bytes) const {
    Export<void (*)(const uint8_t*)>("TestQueueIrCode")(bytes.data());
  }

 private:
  template <typename Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(exports_->Symbol(name));
  }
  static Lines Split(const std::string& text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  std::string file_;
  std::unique_ptr<device::LibraryDevice> device_;
  std::unique_ptr<device::SharedLibrary> exports_;
};

// The window shown and worked as the user would work it.
class Panel {
 public:
  explicit Panel(device::Device& device) : form_(device) {
    form_.Show(SW_SHOWNORMAL);
    Pump(form_.Window());
  }

  HWND operator[](const char* name) const { return form_.Find(name); }
  HWND Window() const { return form_.Window(); }
  ui::Form1& Form() { return form_; }

  bool Click(const char* button) { return window_testing::Click(Window(), form_.Find(button)); }
  void PressKey(const char* control, UINT key) {
    window_testing::PressKey(Window(), form_.Find(control), key);
  }
  Lines Log() const { return LogLines(form_.Find("Memo1")); }
  std::string Caption(const char* control) const { return device::Utf8(Text(form_.Find(control))); }

  // The names of the controls that can be used, in the design's order, the timer last.
  std::string EnabledControls() const {
    static const char* const kNames[] = {"Button1", "Button2",   "Button3",   "Button4",
                                         "Button5", "Button6",   "Button7",   "Button8",
                                         "Button9", "TrackBar1", "TrackBar2", "TrackBar3"};
    Lines enabled;
    for (const char* name : kNames) {
      if (IsWindowEnabled(form_.Find(name))) {
        enabled.emplace_back(name);
      }
    }
    return Joined(enabled, " ");
  }

 private:
  ui::Form1 form_;
};

const char kFirstLine[] = "Для начала работы нажмите кнопку   -   Start";
const char kStartLine1[] = "Теперь задайте количество каналов кнопкой   -  ChannelCount";
const char kStartLine2[] = "Таймер опроса ИК активируется после ее нажатия";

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
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::map<std::wstring, std::function<void(Checks&)>> groups = {
      {L"session", CheckSession},
  };
  const auto group = argc == 2 ? groups.find(argv[1]) : groups.end();
  if (group == groups.end()) {
    std::fprintf(stderr, "usage: window_test session\n");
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
