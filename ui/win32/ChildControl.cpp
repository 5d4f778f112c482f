#include "ui/win32/ChildControl.h"

#include <commctrl.h>

namespace ui {
namespace {

ChildControl* ControlOf(HWND handle) {
  return handle == nullptr
             ? nullptr
             : reinterpret_cast<ChildControl*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

}  // namespace

ChildControl::ChildControl(HWND handle) : handle_(handle) {
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The form's own colours: window text on the button face, like every surface behind a control.
HBRUSH ChildControl::OnColorStatic(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

std::optional<LRESULT> NotifyChild(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lparam))) {
        control->OnCommand(HIWORD(wparam));
        return 0;
      }
      break;
    case WM_HSCROLL:
      if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lparam))) {
        control->OnScroll(LOWORD(wparam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (ChildControl* control = ControlOf(header.hwndFrom)) {
        control->OnNotify(header);
        return 0;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (ChildControl* control = ControlOf(reinterpret_cast<HWND>(lparam))) {
        return reinterpret_cast<LRESULT>(control->OnColorStatic(reinterpret_cast<HDC>(wparam)));
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace ui
