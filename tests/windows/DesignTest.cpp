// The Win32 window against the design it is built from (design/Form1Design.h): every control of
// the design is there, of its kind's class, under its parent, at its place at 96 dpi, with its
// text, font, colour, enabled state and what its kind alone has (a track bar's range and start,
// a page control's pages and first page), and the form holds no window the design lacks. Each
// control is described twice in the same words, once from its design row and once from its window,
// so that a failure shows both.
#include <windows.h>

#include <commctrl.h>

#include <set>
#include <string>
#include <variant>

#include "device/WindowsText.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"
#include "ui/win32/DesignConversions.h"

namespace {

using ui::ControlDesign;
using ui::ControlKind;
using window_testing::Panel;
using window_testing::PlaceInParent;
using window_testing::SessionLibrary;
using window_testing::TabText;
using window_testing::Text;

std::string Number(long number) { return std::to_string(number); }

std::string PlaceText(long left, long top, long width, long height) {
  return Number(left) + "," + Number(top) + " " + Number(width) + "x" + Number(height);
}

std::string ColourText(COLORREF colour) {
  return "colour " + Number(GetRValue(colour)) + "/" + Number(GetGValue(colour)) + "/" +
         Number(GetBValue(colour));
}

const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
    case ControlKind::kGroupBox:
      return "Button";
    case ControlKind::kTrackBar:
      return "msctls_trackbar32";
    case ControlKind::kLabel:
      return "Static";
    case ControlKind::kMemo:
      return "Edit";
    case ControlKind::kPageControl:
      return "SysTabControl32";
    case ControlKind::kTabSheet:
      break;
    case ControlKind::kTimer:
      return "no window";
  }
  return "TTabSheet";
}

// The page's place as the page control's display area, in the form's client area.
RECT DisplayAreaOf(HWND tabs) {
  RECT area{};
  GetClientRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  MapWindowPoints(tabs, GetParent(tabs), reinterpret_cast<POINT*>(&area), 2);
  return area;
}

// The index of the page among its page control's pages, as the design orders them.
int PageIndexOf(const ControlDesign& page) {
  int index = 0;
  for (const ControlDesign& control : ui::Form1Design()) {
    if (&control == &page) {
      return index;
    }
    if (control.kind == ControlKind::kTabSheet && std::string(control.parent) == page.parent) {
      ++index;
    }
  }
  return -1;
}

// The number of the page control's pages in the design.
long PageCountOf(const ControlDesign& page_control) {
  long count = 0;
  for (const ControlDesign& control : ui::Form1Design()) {
    count +=
        control.kind == ControlKind::kTabSheet && std::string(control.parent) == page_control.name
            ? 1
            : 0;
  }
  return count;
}

std::string TrackBarText(long minimum, long maximum, long start) {
  return " range " + Number(minimum) + ".." + Number(maximum) + " at " + Number(start);
}

std::string PagesText(long count, long shown) {
  return " " + Number(count) + " pages, page " + Number(shown) + " shown";
}

// A track bar and a page draw no text, and keep no font that WM_GETFONT would answer.
bool DrawsText(ControlKind kind) {
  return kind != ControlKind::kTrackBar && kind != ControlKind::kTabSheet;
}

constexpr const char* kNoFont = "no font of its own";

std::string DesignedFont(const ControlDesign& control) {
  if (!DrawsText(control.kind)) {
    return kNoFont;
  }
  const ui::Win32Font font = ui::Win32FontOf(control.font);
  return device::Utf8(font.face) + " " + Number(font.pixels) + " px" + (font.bold ? " bold" : "") +
         " set " + Number(font.char_set);
}

// As the design has the control, in the words Described uses for its window.
std::string Designed(const ControlDesign& control) {
  std::string text = std::string(ClassOf(control.kind)) + " in " + control.parent;
  const ui::Place& place = control.place;
  text += control.kind == ControlKind::kTabSheet
              ? " tab " + Number(PageIndexOf(control)) + " over its display area"
              : " at " + PlaceText(place.left, place.top, place.width, place.height);
  text += " '" + std::string(control.text) + "'";
  if (const auto* range = std::get_if<design::TrackBarDesign>(&control.own)) {
    text += TrackBarText(range->minimum, range->maximum, range->start);
  } else if (const auto* pages = std::get_if<design::PageControlDesign>(&control.own)) {
    text += PagesText(PageCountOf(control), pages->first_page);
  }
  text += control.enabled ? " enabled" : " disabled";
  text += ", " + DesignedFont(control);
  if (control.kind == ControlKind::kLabel) {
    text += ", " + ColourText(ui::TextColourOf(control));
  }
  return text;
}

class FoundControl {
 public:
  FoundControl(const Panel& panel, const ControlDesign& control)
      : panel_(panel), control_(control), window_(panel[control.name]) {}

  // The window as found, in the words Designed uses for the design's row.
  std::string Described() const {
    wchar_t window_class[64] = {};
    GetClassNameW(window_, window_class, 64);
    return device::Utf8(window_class) + " in " + ParentName() + Place() + " '" + OwnText() + "'" +
           Own() + (IsWindowEnabled(window_) ? " enabled" : " disabled") + ", " + Font() +
           (control_.kind == ControlKind::kLabel ? ", " + Colour() : "");
  }

 private:
  // A page's window lies on the form beside its page control, which holds its tab.
  bool IsPage() const { return control_.kind == ControlKind::kTabSheet; }
  HWND Tabs() const { return panel_[control_.parent]; }

  std::string ParentName() const {
    if (IsPage()) {
      return GetParent(Tabs()) == GetParent(window_) ? control_.parent : "another window";
    }
    const HWND parent = GetParent(window_);
    if (parent == panel_.Window()) {
      return "Form1";
    }
    for (const ControlDesign& control : ui::Form1Design()) {
      if (panel_[control.name] == parent) {
        return control.name;
      }
    }
    return "a window the design lacks";
  }

  std::string Place() const {
    const RECT place = PlaceInParent(window_);
    if (IsPage()) {
      const RECT area = DisplayAreaOf(Tabs());
      const bool over = EqualRect(&place, &area) != 0;
      return " tab " + Number(TabIndex()) +
             (over ? " over its display area"
                   : " at " + PlaceText(place.left, place.top, place.right - place.left,
                                        place.bottom - place.top));
    }
    return " at " +
           PlaceText(place.left, place.top, place.right - place.left, place.bottom - place.top);
  }

  // The tab whose title is the page's; -1 for none.
  int TabIndex() const {
    const auto count = static_cast<int>(SendMessageW(Tabs(), TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      if (TabText(Tabs(), i) == control_.text) {
        return i;
      }
    }
    return -1;
  }

  std::string OwnText() const {
    return IsPage() ? (Text(window_).empty() ? TabText(Tabs(), TabIndex()) : "a text of its own")
                    : device::Utf8(Text(window_));
  }

  // What the window has of its kind alone: a track bar's range and position, a page control's
  // pages and the one shown.
  std::string Own() const {
    if (control_.kind == ControlKind::kTrackBar) {
      return TrackBarText(static_cast<long>(SendMessageW(window_, TBM_GETRANGEMIN, 0, 0)),
                          static_cast<long>(SendMessageW(window_, TBM_GETRANGEMAX, 0, 0)),
                          static_cast<long>(SendMessageW(window_, TBM_GETPOS, 0, 0)));
    }
    if (control_.kind != ControlKind::kPageControl) {
      return "";
    }
    auto shown = static_cast<long>(SendMessageW(window_, TCM_GETCURSEL, 0, 0));
    // The shown page is the selected one.
    for (const ControlDesign& control : ui::Form1Design()) {
      if (control.kind == ControlKind::kTabSheet && std::string(control.parent) == control_.name &&
          IsWindowVisible(panel_[control.name]) && PageIndexOf(control) != shown) {
        shown = -1;
      }
    }
    return PagesText(static_cast<long>(SendMessageW(window_, TCM_GETITEMCOUNT, 0, 0)), shown);
  }

  std::string Font() const {
    const auto handle = reinterpret_cast<HGDIOBJ>(SendMessageW(window_, WM_GETFONT, 0, 0));
    if (handle == nullptr) {
      return kNoFont;
    }
    LOGFONTW font{};
    GetObjectW(handle, sizeof(font), &font);
    return device::Utf8(font.lfFaceName) + " " + Number(-font.lfHeight) + " px" +
           (font.lfWeight >= FW_BOLD ? " bold" : "") + " set " + Number(font.lfCharSet);
  }

  // The colour the label's container has it draw its text in.
  std::string Colour() const {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(GetParent(window_), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(window_));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return ColourText(colour);
  }

  const Panel& panel_;
  const ControlDesign& control_;
  HWND window_;
};

// A timer has no window to compare; the window's session sees it tick.
void CheckControls(Checks& checks, const Panel& panel) {
  for (const ControlDesign& control : ui::Form1Design()) {
    if (!design::IsOnScreen(control.kind)) {
      continue;
    }
    const std::string designed = Designed(control);
    const std::string found = FoundControl(panel, control).Described();
    checks.Expect(found == designed, std::string(control.name) + ": " + found +
                                         (found == designed ? "" : "; designed: " + designed));
  }
}

BOOL CALLBACK CollectChild(HWND window, LPARAM windows) {
  reinterpret_cast<std::set<HWND>*>(windows)->insert(window);
  return TRUE;
}

void CheckNoOtherWindow(Checks& checks, const Panel& panel) {
  std::set<HWND> designed;
  for (const ControlDesign& control : ui::Form1Design()) {
    if (design::IsOnScreen(control.kind)) {
      designed.insert(panel[control.name]);
    }
  }
  std::set<HWND> found;
  EnumChildWindows(panel.Window(), CollectChild, reinterpret_cast<LPARAM>(&found));
  checks.Expect(found == designed, "the form's " + Number(static_cast<long>(found.size())) +
                                       " windows are the design's " +
                                       Number(static_cast<long>(designed.size())) + " controls");
}

void CheckForm(Checks& checks, const Panel& panel) {
  RECT frame{};
  GetWindowRect(panel.Window(), &frame);
  const std::string found =
      "'" + device::Utf8(Text(panel.Window())) + "' at " +
      PlaceText(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  const ui::Place& place = ui::kForm1.frame;
  const std::string designed = "'" + std::string(ui::kForm1.caption) + "' at " +
                               PlaceText(place.left, place.top, place.width, place.height);
  checks.Expect(found == designed,
                "Form1: " + found + (found == designed ? "" : "; designed: " + designed));
}

}  // namespace

void CheckDesign(Checks& checks) {
  SessionLibrary library;
  const Panel panel(library.Device());
  CheckForm(checks, panel);
  CheckControls(checks, panel);
  CheckNoOtherWindow(checks, panel);
}
