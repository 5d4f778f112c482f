// What goes wrong around the Win32 window: a form that cannot be built leaves no window and no
// font behind, so nothing sent afterwards reaches the freed form; its error names what failed,
// with the system's code of that failure; a name the design lacks is refused by name; and a
// notification naming a window that is none of the form's controls is left alone.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/DesignConversions.h"
#include "ui/win32/Form1.h"

namespace {

using window_testing::Panel;
using window_testing::Pump;
using window_testing::SessionLibrary;

// A hook of one type on this thread for as long as it lives; handle answers whether the event is
// refused (as a WH_CBT hook may), and is only called for events the hook may act on. Throws
// std::runtime_error when the system refuses the hook.
template <int kType>
class ThreadHook {
 public:
  explicit ThreadHook(std::function<bool(int code, WPARAM wparam, LPARAM lparam)> handle)
      : handle_(std::move(handle)) {
    hook_ = SetWindowsHookExW(kType, Proc, nullptr, GetCurrentThreadId());
    if (hook_ == nullptr) {
      const DWORD error = GetLastError();
      throw std::runtime_error("cannot hook the thread (system error " + std::to_string(error) +
                               ")");
    }
    current_ = this;
  }
  ~ThreadHook() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0 && current_ != nullptr && current_->handle_(code, wparam, lparam)) {
      return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  // A hook procedure is handed no data of its own.
  static inline ThreadHook* current_ = nullptr;
  std::function<bool(int, WPARAM, LPARAM)> handle_;
  HHOOK hook_ = nullptr;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<ui::ControlDesign> PanelDesign() {
  const std::span<const ui::ControlDesign> design = ui::Form1Design();
  return {design.begin(), design.end()};
}

std::vector<ui::ControlDesign> Without(const char* name) {
  std::vector<ui::ControlDesign> design = PanelDesign();
  std::erase_if(design, [name](const ui::ControlDesign& c) { return std::string(c.name) == name; });
  return design;
}

// The design with the last control's parent renamed to one it lacks.
std::vector<ui::ControlDesign> WithAnUnknownParent() {
  std::vector<ui::ControlDesign> design = PanelDesign();
  design.back().parent = "GroupBox9";
  return design;
}

// The design with the track bar's range and start taken away.
std::vector<ui::ControlDesign> WithATrackBarLackingItsRange() {
  std::vector<ui::ControlDesign> design = PanelDesign();
  for (ui::ControlDesign& control : design) {
    if (std::string(control.name) == "TrackBar2") {
      control.own = {};
    }
  }
  return design;
}

// The code the hook leaves when it refuses a window: one no other failure here would give.
constexpr DWORD kRefusalError = ERROR_NOT_ENOUGH_QUOTA;

struct FailedStart {
  const char* name;
  std::vector<ui::ControlDesign> design;
  const wchar_t* refused_class;  // the system refuses to create windows of it; nullptr for none
  std::string error;             // what the form's constructor throws
};

// The windows of this thread that a message posted to every top-level window reaches.
std::set<HWND> BroadcastReaches() {
  const UINT probe = RegisterWindowMessageW(L"device-panel window_test broadcast");
  std::set<HWND> reached;
  ThreadHook<WH_GETMESSAGE> watch([&](int /*code*/, WPARAM /*wparam*/, LPARAM lparam) {
    const MSG& message = *reinterpret_cast<const MSG*>(lparam);
    if (message.message == probe) {
      reached.insert(message.hwnd);
    }
    return false;
  });
  PostMessageW(HWND_BROADCAST, probe, 0, 0);
  Pump(nullptr);
  return reached;
}

void CheckFailedStart(Checks& checks, const FailedStart& start) {
  SessionLibrary library;
  std::set<HFONT> fonts;
  std::set<HWND> made;
  std::string error = "nothing";
  {
    ThreadHook<WH_CALLWNDPROC> font_watch([&](int /*code*/, WPARAM /*wparam*/, LPARAM lparam) {
      const CWPSTRUCT& message = *reinterpret_cast<const CWPSTRUCT*>(lparam);
      if (message.message == WM_SETFONT && message.wParam != 0) {
        fonts.insert(reinterpret_cast<HFONT>(message.wParam));
      }
      return false;
    });
    ThreadHook<WH_CBT> creation([&](int code, WPARAM wparam, LPARAM /*lparam*/) {
      if (code != HCBT_CREATEWND) {
        return false;
      }
      auto* window = reinterpret_cast<HWND>(wparam);
      if (start.refused_class == nullptr || ClassOf(window) != start.refused_class) {
        made.insert(window);
        return false;
      }
      SetLastError(kRefusalError);
      return true;
    });
    try {
      ui::Form1 form(library.Device(), start.design);
      error = "no error";
    } catch (const std::runtime_error& thrown) {
      error = thrown.what();
    }
  }
  const std::string name = start.name;
  checks.Expect(error == start.error, name + ": the form refuses to start: " + error);
  checks.Expect(std::none_of(made.begin(), made.end(), IsWindow),
                name + ": none of the " + std::to_string(made.size()) + " windows it made remains");
  const std::set<HWND> reached = BroadcastReaches();
  checks.Expect(std::none_of(reached.begin(), reached.end(),
                             [&made](HWND window) { return made.contains(window); }),
                name + ": a broadcast afterwards reaches none of them");
  // Without the form's window no window was given a font to watch.
  const bool form_made =
      start.refused_class == nullptr || std::wstring(start.refused_class) != L"TForm1";
  const bool deleted =
      std::all_of(fonts.begin(), fonts.end(), [](HFONT font) { return GetObjectType(font) == 0; });
  checks.Expect(fonts.empty() != form_made && deleted,
                name + ": each of the " + std::to_string(fonts.size()) +
                    " fonts its windows were given is deleted");
}

void CheckFailedStarts(Checks& checks) {
  const std::string code = " (system error " + std::to_string(kRefusalError) + ")";
  const FailedStart cases[] = {
      {"AParentTheDesignLacks", WithAnUnknownParent(), nullptr,
       "the design has no control GroupBox9"},
      {"AButtonTheLogicWorksIsMissing", Without("Button3"), nullptr,
       "the design has no button Button3"},
      {"ALabelTheLogicWritesIsMissing", Without("Label2"), nullptr,
       "the design has no label Label2"},
      {"ATimerTheLogicWorksIsMissing", Without("Timer1"), nullptr,
       "the design has no timer Timer1"},
      {"ATrackBarLacksItsRange", WithATrackBarLackingItsRange(), nullptr,
       "the design row TrackBar2 lacks a track bar's own fields"},
      {"TheSystemRefusesTheLog", PanelDesign(), L"Edit", "cannot create the control Memo1" + code},
      {"TheSystemRefusesTheFormsWindow", PanelDesign(), L"TForm1",
       "cannot create the window Form1" + code},
  };
  for (const FailedStart& start : cases) {
    CheckFailedStart(checks, start);
  }
}

// The form's Find refuses a name its design lacks, naming it, instead of handing out nothing.
void CheckUnknownName(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  std::string error = "nothing";
  try {
    panel.Form().Find("Button10");
  } catch (const std::runtime_error& thrown) {
    error = thrown.what();
  }
  checks.Expect(error == "the design has no control Button10",
                "Find refuses a name the design lacks: " + error);
}

// A window that is none of the form's controls, whose user data happens to hold the address of
// Start's own object, as any window's user data may: a click notification naming it is left to
// the system and clicks nothing.
void CheckForeignWindow(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  HWND page = panel["TabSheet2"];
  HWND foreign = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, page, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(foreign, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(ui::ChildControl::Of(panel["Button1"])));
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(foreign));
  Pump(panel.Window());
  checks.Expect(ui::ChildControl::Of(foreign) == nullptr && library.Calls().empty() &&
                    panel.Log().size() == 1,
                "a click notification naming a foreign window clicks nothing: " +
                    window_testing::Joined(library.Calls(), ", "));
  DestroyWindow(foreign);
}

}  // namespace

void CheckFaults(Checks& checks) {
  CheckFailedStarts(checks);
  CheckUnknownName(checks);
  CheckForeignWindow(checks);
}
