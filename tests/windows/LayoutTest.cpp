// The Win32 window as drawn: every control at its designed place and size in its parent, shown
// on the screen, with the design's captions, pages, fonts and tab order, and a level step
// redrawing only the label it changes; and at 144 dpi, the same design in proportion.
#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "device/WindowsText.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"

namespace {

using window_testing::Centre;
using window_testing::Joined;
using window_testing::Lines;
using window_testing::Panel;
using window_testing::PlaceInParent;
using window_testing::Pump;
using window_testing::PumpUntil;
using window_testing::SessionLibrary;
using window_testing::TabText;
using window_testing::Text;

struct Placement {
  const char* name;
  const char* parent;
  int left, top, width, height;  // at 96 dpi
};

const Placement kDesign[] = {
    {"PageControl1", "Form1", 0, 0, 513, 193},      {"GroupBox1", "Form1", 0, 200, 513, 241},
    {"Button5", "Form1", 0, 448, 513, 25},          {"Label31", "TabSheet1", 120, 0, 252, 40},
    {"LabelVer", "TabSheet1", 208, 40, 67, 29},     {"Label33", "TabSheet1", 136, 104, 234, 29},
    {"LabelAutor", "TabSheet1", 128, 137, 251, 20}, {"Button1", "TabSheet2", 8, 4, 89, 25},
    {"Button2", "TabSheet2", 8, 44, 89, 25},        {"Button3", "TabSheet2", 8, 86, 89, 25},
    {"Button4", "TabSheet2", 8, 127, 89, 25},       {"TrackBar1", "TabSheet2", 96, 16, 409, 41},
    {"TrackBar2", "TabSheet2", 96, 72, 409, 41},    {"TrackBar3", "TabSheet2", 96, 127, 409, 41},
    {"Label1", "TabSheet2", 104, 0, 105, 13},       {"Label2", "TabSheet2", 104, 56, 190, 13},
    {"Label3", "TabSheet2", 104, 112, 262, 13},     {"Button6", "GroupBox1", 8, 16, 97, 25},
    {"Button7", "GroupBox1", 8, 48, 97, 25},        {"Button8", "GroupBox1", 8, 80, 97, 25},
    {"Button9", "GroupBox1", 8, 112, 97, 25},       {"Label4", "GroupBox1", 0, 144, 109, 13},
    {"Memo1", "GroupBox1", 112, 16, 393, 217},
};

// Known to be off: the design ends TrackBar3 (top 127, height 41) at 168, one pixel below the
// page, whose height is the tab control's display area, 167 at 96 dpi, so the page clips the
// bar's lowest pixel row. The design's places are kept as they are; a layout that fits the bar
// inside its page passes too.
constexpr int kTrackBar3KnownOverhang = 1;

// Design pixels at the given resolution, halves rounded up as the system's own scaling does.
int At(int pixels, int dpi) { return (pixels * dpi + 48) / 96; }

std::string Describe(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
         std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

void CheckPlaces(Checks& checks, const Panel& panel, int dpi) {
  RECT frame{};
  GetWindowRect(panel.Window(), &frame);
  checks.Expect(
      frame.right - frame.left == At(529, dpi) && frame.bottom - frame.top == At(513, dpi),
      "the window's outer size: " + Describe(frame));
  for (const Placement& design : kDesign) {
    HWND control = panel[design.name];
    const RECT expected = {At(design.left, dpi), At(design.top, dpi),
                           At(design.left + design.width, dpi),
                           At(design.top + design.height, dpi)};
    const RECT place = PlaceInParent(control);
    checks.Expect(GetParent(control) == panel[design.parent] && EqualRect(&place, &expected),
                  std::string(design.name) + " in " + design.parent + ": " + Describe(place) +
                      ", designed " + Describe(expected));
  }
}

// The face, height and character set that text in the control is really drawn with.
struct DrawnFont {
  std::string face;
  LONG height;
  BYTE char_set;
  LONG weight;
  SIZE extent;  // of the control's own text
};

DrawnFont FontOf(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const std::wstring text = Text(control);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return {device::Utf8(face), metrics.tmHeight - metrics.tmInternalLeading, metrics.tmCharSet,
          metrics.tmWeight, extent};
}

void CheckFonts(Checks& checks, const Panel& panel) {
  struct FontCase {
    const char* control;
    const char* face;
    LONG pixels;
    bool bold;
    BYTE char_set;
  };
  // The About page's Latin lines ask for no code page: the script face has no Cyrillic one.
  const FontCase cases[] = {
      {"Button1", "MS Sans Serif", 11, false, RUSSIAN_CHARSET},
      {"Label1", "MS Sans Serif", 11, false, RUSSIAN_CHARSET},
      {"Memo1", "MS Sans Serif", 11, false, RUSSIAN_CHARSET},
      {"GroupBox1", "MS Sans Serif", 11, false, RUSSIAN_CHARSET},
      {"PageControl1", "MS Sans Serif", 11, false, RUSSIAN_CHARSET},
      {"Label31", "Comic Sans MS", 29, false, DEFAULT_CHARSET},
      {"LabelVer", "Comic Sans MS", 21, false, DEFAULT_CHARSET},
      {"Label33", "MS Sans Serif", 24, true, RUSSIAN_CHARSET},
      {"LabelAutor", "MS Sans Serif", 16, true, RUSSIAN_CHARSET},
  };
  for (const FontCase& c : cases) {
    LOGFONTW asked{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(panel[c.control], WM_GETFONT, 0, 0)),
               sizeof(asked), &asked);
    const DrawnFont drawn = FontOf(panel[c.control]);
    checks.Expect(device::Utf8(asked.lfFaceName) == c.face && asked.lfHeight == -c.pixels &&
                      asked.lfCharSet == c.char_set && (asked.lfWeight >= FW_BOLD) == c.bold &&
                      drawn.face == c.face,
                  std::string(c.control) + " asks " + device::Utf8(asked.lfFaceName) + " " +
                      std::to_string(-asked.lfHeight) + " px and is drawn in " + drawn.face);
  }
  // The raster face holds the Cyrillic letters only in its code page 1251 variant.
  const DrawnFont label = FontOf(panel["Label2"]);
  checks.Expect(
      label.char_set == RUSSIAN_CHARSET && label.extent.cx == 190 && label.extent.cy == 13,
      "Label2's Russian text is drawn in the Cyrillic face at its designed size: " +
          std::to_string(label.extent.cx) + "x" + std::to_string(label.extent.cy));
}

void CheckCaptionsAndPages(Checks& checks, const Panel& panel) {
  checks.Expect(Text(panel.Window()) == L"Это программа вызывает DLL и передает ей данные.",
                "the window's caption");
  checks.Expect(GetClassLongPtrW(panel.Window(), GCLP_HBRBACKGROUND) == COLOR_BTNFACE + 1,
                "the window's background is the button face");
  HWND tabs = panel["PageControl1"];
  checks.Expect(TabCtrl_GetItemCount(tabs) == 2 && TabText(tabs, 0) == "  About  " &&
                    TabText(tabs, 1) == "  Пример работы с 4 функциями  ",
                "two pages, About first: '" + TabText(tabs, 0) + "' '" + TabText(tabs, 1) + "'");
  checks.Expect(TabCtrl_GetCurSel(tabs) == 1 && IsWindowVisible(panel["TabSheet2"]) &&
                    !IsWindowVisible(panel["TabSheet1"]),
                "the work page is shown at start");
  checks.Expect(Text(panel["GroupBox1"]) == L"  Не стандартные - дополнительные функции  ",
                "the group box's caption");
  const Lines buttons = {"Button1 Start",      "Button2 ChannelCount",   "Button3 Data",
                         "Button4 Stop",       "Button5 Exit",           "Button6 Connected",
                         "Button7 SetAllData", "Button8 EnterBootBlock", "Button9 GetMaxChanel"};
  Lines captions;
  for (const std::string& button : buttons) {
    const std::string name = button.substr(0, button.find(' '));
    captions.push_back(name + " " + device::Utf8(Text(panel[name.c_str()])));
  }
  checks.Expect(captions == buttons, "the buttons' captions: " + Joined(captions, ", "));
  for (const char* name : {"TrackBar1", "TrackBar2", "TrackBar3"}) {
    HWND bar = panel[name];
    const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
    const LRESULT range =
        SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) - SendMessageW(bar, TBM_GETRANGEMIN, 0, 0);
    checks.Expect((style & (TBS_VERT | TBS_TOP | TBS_NOTICKS)) == 0 && (style & TBS_AUTOTICKS) &&
                      SendMessageW(bar, TBM_GETNUMTICS, 0, 0) == range + 1 &&
                      SendMessageW(bar, TBM_GETLINESIZE, 0, 0) == 1 &&
                      SendMessageW(bar, TBM_GETPAGESIZE, 0, 0) == 2,
                  std::string(name) + ": horizontal, a tick below at every value, steps 1 and 2");
  }
}

// A screen's worth of the control's rectangle shows more than one colour.
bool DrawnOnScreen(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  HDC screen = GetDC(nullptr);
  COLORREF first = GetPixel(screen, place.left, place.top);
  bool varies = false;
  for (LONG y = place.top; y < place.bottom && !varies; ++y) {
    for (LONG x = place.left; x < place.right && !varies; ++x) {
      varies = GetPixel(screen, x, y) != first;
    }
  }
  ReleaseDC(nullptr, screen);
  return varies;
}

void ShowPage(const Panel& panel, int index) {
  HWND tabs = panel["PageControl1"];
  RECT tab{};
  TabCtrl_GetItemRect(tabs, index, &tab);
  window_testing::Drag(panel.Window(), tabs, Centre(tab), {});
}

// Every control is on the screen, uncovered; a click on a page's control reaches it through
// the tab control the page lies over; labels on a page paint the page's background.
void CheckShown(Checks& checks, const Panel& panel) {
  SetForegroundWindow(panel.Window());
  Pump(panel.Window());
  for (int page : {0, 1}) {
    ShowPage(panel, page);
    for (const Placement& design : kDesign) {
      HWND control = panel[design.name];
      if (!IsWindowVisible(control)) {
        continue;
      }
      HWND parent = GetParent(control);
      POINT centre = Centre(PlaceInParent(control));
      const HWND seen = ChildWindowFromPointEx(parent, centre, CWP_SKIPINVISIBLE);
      const bool drawn = PumpUntil(panel.Window(), [control] { return DrawnOnScreen(control); });
      checks.Expect(seen == control && drawn,
                    std::string(design.name) + " shows uncovered on the screen");
    }
  }
  checks.Expect(TabCtrl_GetCurSel(panel["PageControl1"]) == 1 && IsWindowVisible(panel["Button1"]),
                "a click on the work page's tab shows it again");
  RECT start{};
  GetWindowRect(panel["Button1"], &start);
  checks.Expect(WindowFromPoint(Centre(start)) == panel["Button1"],
                "a click on Start reaches it, not the tab control");
  RECT label{};
  GetWindowRect(panel["Label1"], &label);
  const bool same_background = PumpUntil(panel.Window(), [&label] {
    HDC screen = GetDC(nullptr);
    const COLORREF inside = GetPixel(screen, label.right - 1, label.top);
    const COLORREF beside = GetPixel(screen, label.right + 2, label.top);
    ReleaseDC(nullptr, screen);
    return inside == beside;
  });
  checks.Expect(same_background, "Label1 paints the page's background");
  RECT page{};
  GetClientRect(panel["TabSheet2"], &page);
  const RECT bar = PlaceInParent(panel["TrackBar3"]);
  checks.Expect(bar.bottom - page.bottom <= kTrackBar3KnownOverhang,
                "TrackBar3 reaches " + std::to_string(bar.bottom - page.bottom) +
                    " px below its page, at most the known " +
                    std::to_string(kTrackBar3KnownOverhang));
}

// With every control usable, Tab walks them in the design's order: the window's Exit, the
// pages, the page's controls, then the group's.
void CheckTabOrder(Checks& checks, const Panel& panel) {
  for (const Placement& design : kDesign) {
    EnableWindow(panel[design.name], TRUE);
  }
  SetForegroundWindow(panel.Window());
  SetFocus(panel["Button5"]);
  Lines order;
  for (int i = 0; i < 15; ++i) {
    std::string name = "?";
    for (const Placement& design : kDesign) {
      if (GetFocus() == panel[design.name]) {
        name = design.name;
      }
    }
    order.push_back(name);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, static_cast<LPARAM>(3u << 30));
    Pump(panel.Window());
  }
  checks.Expect(Joined(order, " ") ==
                    "Button5 PageControl1 Button1 Button2 Button3 Button4 TrackBar1 TrackBar2 "
                    "TrackBar3 Button6 Button7 Button8 Button9 Memo1 Button5",
                "Tab walks " + Joined(order, " "));
}

// A static control asks its parent for its colours each time it draws, at once on a new text
// too; counted here by the control that asked.
LRESULT CALLBACK CountDrawings(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                               UINT_PTR /*id*/, DWORD_PTR drawings) {
  if (message == WM_CTLCOLORSTATIC) {
    ++(*reinterpret_cast<std::map<HWND, int>*>(drawings))[reinterpret_cast<HWND>(lparam)];
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// A level step redraws Label3, whose text it changes, and not Label2, which it gives the text
// it shows already: painting nobody could see.
void CheckLabelsRedrawn(Checks& checks, Panel& panel) {
  panel.Click("Button1");
  panel.Click("Button2");
  panel.PressKey("TrackBar3", VK_RIGHT);
  std::map<HWND, int> drawings;
  HWND page = panel["TabSheet2"];
  SetWindowSubclass(page, CountDrawings, 0, reinterpret_cast<DWORD_PTR>(&drawings));
  panel.PressKey("TrackBar3", VK_RIGHT);
  RemoveWindowSubclass(page, CountDrawings, 0);
  const int label2 = drawings[panel["Label2"]];
  const int label3 = drawings[panel["Label3"]];
  checks.Expect(label2 == 0 && label3 > 0, "a level step draws Label3 (" + std::to_string(label3) +
                                               " times), not Label2 (" + std::to_string(label2) +
                                               ")");
}

}  // namespace

void CheckLayout(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  RECT frame{};
  GetWindowRect(panel.Window(), &frame);
  checks.Expect(panel.Form().Dpi() == 96 && frame.left == 256 && frame.top == 139,
                "at 96 dpi, the window starts at 256,139: " + Describe(frame));
  checks.Expect(GetFocus() == panel["Button5"], "Exit, first in the tab order, has the focus");
  CheckPlaces(checks, panel, 96);
  CheckCaptionsAndPages(checks, panel);
  CheckFonts(checks, panel);
  CheckShown(checks, panel);
  CheckTabOrder(checks, panel);
  CheckLabelsRedrawn(checks, panel);
}

void CheckLayoutAt144(Checks& checks) {
  SessionLibrary library;
  Panel panel(library.Device());
  checks.Expect(panel.Form().Dpi() == 144, "the system's resolution is 144 dpi");
  CheckPlaces(checks, panel, 144);
  const DrawnFont label = FontOf(panel["Label2"]);
  const double width_ratio = label.extent.cx / 190.0;
  checks.Expect(std::abs(width_ratio - 1.5) < 0.1 && label.height >= 16,
                "the design font grows with the resolution: Label2's text " +
                    std::to_string(label.extent.cx) + " px wide, " + std::to_string(label.height) +
                    " px high");
}
