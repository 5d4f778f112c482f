// The fair reference for startup-benchmark: the panel's window made by hand, the same work the
// panel does to show it, with no panel logic, no device library and none of ui/win32's objects.
// One function creates the design's windows with plain Win32 calls: the same classes, styles,
// fonts, texts, ranges and tick marks, the pages over the tab control's display area, and shows
// them as Form1::Show does. The window procedures give the labels their colours, the group box
// its background and the tab control its pages' area, as the panel's controls do.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "bench/windows/WindowsProcess.h"
#include "device/WindowsText.h"
#include "ui/win32/DesignConversions.h"

namespace {

using ui::ControlDesign;
using ui::ControlKind;

constexpr wchar_t kFormClass[] = L"HandMadeForm1";
constexpr wchar_t kPageClass[] = L"HandMadeTabSheet";
// The colour travels by this property from the creation loop, which sets it on the label, to
// ContainerProc, which reads it whenever that label is about to be drawn.
constexpr const wchar_t* kColourProperty = L"hand-made-window.colour";

// Starts from the whole client area and lets the control cut off its tabs and borders; FALSE asks
// for that direction. The result is in the tab control's own client coordinates, so it fits
// clipping as it is but must be mapped before it can place a window with another parent.
RECT DisplayArea(HWND tabs) {
  RECT area{};
  GetClientRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  return area;
}

// The form and its pages: window text on the button face for their labels, the blue one's
// colour kept on the label itself.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A child sends these to its parent before drawing itself, with its device context in wparam and
  // its own handle in lparam.
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
    auto* dc = reinterpret_cast<HDC>(wparam);
    const auto label = reinterpret_cast<HWND>(lparam);
    const HANDLE colour = GetPropW(label, kColourProperty);
    // Takes off the one that was added when the property was set: black, 0, is stored as 1 and
    // comes back as 0. A label without the property gets the system's window text colour.
    SetTextColor(dc, colour != nullptr
                         ? static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(colour) - 1)
                         : GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // The child fills its background with the returned brush. It is a system brush, which must not
    // be deleted.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  // The pages share this procedure and are destroyed along with the form. They have a parent, so
  // only the top-level form's end stops the message loop.
  if (message == WM_DESTROY && GetParent(window) == nullptr) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Labels and buttons inside the group box ask it, not the form, for their colours, so it passes
// those two messages to ContainerProc and they look the same as elsewhere. Everything but the
// background goes on to the button class.
LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                              UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
    return ContainerProc(window, message, wparam, lparam);
  }
  if (message == WM_ERASEBKGND) {
    RECT inside{};
    GetClientRect(window, &inside);
    FillRect(reinterpret_cast<HDC>(wparam), &inside, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// The pages are children of the form, lying over the tab control as its siblings, and neither has
// WS_CLIPSIBLINGS. The tab control would therefore paint across the visible page; both branches
// cut the display area out of the clip region first.
LRESULT CALLBACK TabsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                          DWORD_PTR /*data*/) {
  // A nonzero wparam is a device context supplied by the sender, and such a paint goes unchanged
  // to the control below.
  if (message == WM_PAINT && wparam == 0) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT area = DisplayArea(window);
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    // With the context in wparam the control draws into it instead of calling BeginPaint itself,
    // so the clipping above holds.
    DefSubclassProc(window, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    // This context belongs to the sender, so its clip region is put back afterwards. The one from
    // BeginPaint needs no such care, as EndPaint ends its use.
    const int saved = SaveDC(dc);
    const RECT area = DisplayArea(window);
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
    RestoreDC(dc, saved);
    return result;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// Taken in this order, each one ending a part of the start and beginning the next.
struct Moments {
  bench::Clock::time_point classes;
  bench::Clock::time_point form;
  bench::Clock::time_point controls;
  bench::Clock::time_point shown;
};

// Everything the panel's start does to show its window, written out.
HWND ShowDesignByHand(HINSTANCE instance, int show_command, Moments& at) {
  // The track bar and tab control classes must be registered before the loop below creates windows
  // of them.
  INITCOMMONCONTROLSEX classes{sizeof(classes),
                               ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof(form_class);
  form_class.lpfnWndProc = ContainerProc;
  form_class.hInstance = instance;
  form_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form_class.lpszClassName = kFormClass;
  RegisterClassExW(&form_class);
  WNDCLASSEXW page_class = form_class;
  page_class.hIcon = nullptr;
  page_class.lpszClassName = kPageClass;
  RegisterClassExW(&page_class);
  // Indexed by DesignFont. WM_SETFONT hands over the handle, not a copy, so the fonts must last as
  // long as the windows that draw with them.
  HFONT fonts[design::kDesignFontCount];
  for (size_t i = 0; i < design::kDesignFontCount; ++i) {
    const LOGFONTW face = ui::LogicalFont(ui::Win32FontOf(static_cast<design::DesignFont>(i)));
    fonts[i] = CreateFontIndirectW(&face);
  }
  at.classes = bench::Clock::now();

  const ui::Place& frame = ui::kForm1.frame;
  HWND form =
      CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, device::Utf16(ui::kForm1.caption).c_str(),
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame.left, frame.top, frame.width,
                      frame.height, nullptr, nullptr, instance, nullptr);
  SendMessageW(form, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[0]), FALSE);
  at.form = bench::Clock::now();

  // Finds a parent by its design name. A parent must come before its children in the design: an
  // unknown name yields a null handle, and a WS_CHILD window cannot be created without a parent.
  std::map<std::string, HWND> windows = {{"Form1", form}};
  std::vector<HWND> pages;
  int id = 101;
  for (const ControlDesign& control : ui::Form1Design()) {
    if (!design::IsOnScreen(control.kind)) {
      continue;
    }
    HWND parent = windows[control.parent];
    const ui::Place& place = control.place;
    // Kept as edges, not as a size, so that a page can replace it with the display area; the width
    // is worked out again at creation. Left 10 and width 100 give right 110, and 110 - 10 is 100
    // again.
    RECT at_place = {place.left, place.top, place.left + place.width, place.top + place.height};
    std::wstring text = device::Utf16(control.text);
    // The button class serves both push buttons and group boxes, which differ only in style.
    const wchar_t* window_class = WC_BUTTONW;
    DWORD style = WS_VISIBLE;
    DWORD extended_style = 0;
    switch (control.kind) {
      case ControlKind::kButton:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case ControlKind::kTrackBar:
        window_class = TRACKBAR_CLASSW;
        style |= TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | WS_TABSTOP;
        break;
      case ControlKind::kLabel:
        window_class = WC_STATICW;
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
        break;
      case ControlKind::kMemo:
        window_class = WC_EDITW;
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
        extended_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kGroupBox:
        style |= BS_GROUPBOX | WS_CLIPCHILDREN;
        extended_style = WS_EX_CONTROLPARENT;
        break;
      case ControlKind::kPageControl:
        window_class = WC_TABCONTROLW;
        style |= WS_TABSTOP;
        break;
      // A tab sheet becomes two things: a tab holding its text, added after the existing ones, and
      // a page window without text. Style 0 drops WS_VISIBLE, so every page starts hidden.
      case ControlKind::kTabSheet: {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = text.data();
        TabCtrl_InsertItem(parent, TabCtrl_GetItemCount(parent), &tab);
        at_place = DisplayArea(parent);
        // Moves both corners of the rectangle from the tab control's coordinates to the form's,
        // since the form becomes the page's parent.
        MapWindowPoints(parent, form, reinterpret_cast<POINT*>(&at_place), 2);
        parent = form;
        text.clear();
        window_class = kPageClass;
        style = 0;
        extended_style = WS_EX_CONTROLPARENT;
        break;
      }
      case ControlKind::kTimer:
        break;
    }
    HWND window = CreateWindowExW(
        extended_style, window_class, text.c_str(),
        WS_CHILD | (control.enabled ? 0 : WS_DISABLED) | style, at_place.left, at_place.top,
        at_place.right - at_place.left, at_place.bottom - at_place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    SendMessageW(window, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts[static_cast<size_t>(control.font)]), FALSE);
    if (control.kind == ControlKind::kTrackBar) {
      const design::TrackBarDesign& range = design::TrackBarOf(control);
      // The range goes first, because the control holds a position within its current range.
      // MAKELPARAM packs both ends into 16 bits each.
      SendMessageW(window, TBM_SETRANGE, FALSE, MAKELPARAM(range.minimum, range.maximum));
      SendMessageW(window, TBM_SETLINESIZE, 0, design::kTrackBarLineStep);
      SendMessageW(window, TBM_SETPAGESIZE, 0, design::kTrackBarPageStep);
      SendMessageW(window, TBM_SETTICFREQ, design::kTrackBarTickInterval, 0);
      SendMessageW(window, TBM_SETPOS, TRUE, range.start);
    } else if (control.kind == ControlKind::kMemo) {
      // Zero stands for the largest limit the control allows, not for an empty log.
      SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
    } else if (control.kind == ControlKind::kGroupBox) {
      SetWindowSubclass(window, GroupBoxProc, 0, 0);
    } else if (control.kind == ControlKind::kPageControl) {
      SetWindowSubclass(window, TabsProc, 0, 0);
    } else if (control.kind == ControlKind::kTabSheet) {
      pages.push_back(window);
    } else if (control.kind == ControlKind::kLabel && control.text_colour != design::kWindowText) {
      // One more than the colour, so that black is not the missing property's nullptr.
      SetPropW(window, kColourProperty,
               reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(ui::TextColourOf(control)) + 1));
    }
    windows[control.name] = window;
  }
  const int shown_page = 1;
  // Selecting a tab by message sends no change notification, so the loop below shows the matching
  // page itself. Index 1 is the second tab, and pages has the order in which the tabs were added.
  TabCtrl_SetCurSel(windows["PageControl1"], shown_page);
  for (size_t i = 0; i < pages.size(); ++i) {
    ShowWindow(pages[i], static_cast<int>(i) == shown_page ? SW_SHOW : SW_HIDE);
  }
  at.controls = bench::Clock::now();

  ShowWindow(form, show_command);
  // Sends the pending WM_PAINT straight away instead of leaving it to the message loop, which has
  // not started, so the form's first paint falls before the last moment is taken.
  UpdateWindow(form);
  // After ShowWindow, since a form that is being activated takes the focus itself by default.
  SetFocus(windows["Button5"]);
  at.shown = bench::Clock::now();
  return form;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  // Read before anything else, so that the loading part ends where the program's own work begins.
  const bench::Clock::time_point main = bench::Clock::now();
  Moments at{};
  HWND form = ShowDesignByHand(instance, show_command, at);
  // Built after the last moment is taken, so reporting adds nothing to the figures.
  bench::PartsReport report;
  report.Add("loading the program, to wWinMain", bench::Milliseconds(bench::StartedAt(), main));
  report.Add("the common controls, the window classes, the fonts",
             bench::Milliseconds(main, at.classes));
  report.Add("the form's window", bench::Milliseconds(at.classes, at.form));
  report.Add("the design's controls", bench::Milliseconds(at.form, at.controls));
  report.Add("Show, with the first paint", bench::Milliseconds(at.controls, at.shown));
  // Spans the five parts above, which meet end to end.
  report.Add("start to window shown, in all", bench::Milliseconds(bench::StartedAt(), at.shown));
  report.Write();
  MSG message{};
  // Ends on 0, which is WM_QUIT, and also on -1, which reports an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Gives the form a dialog's keyboard handling, such as Tab between controls. A message it has
    // handled must not be dispatched a second time.
    if (!IsDialogMessageW(form, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
