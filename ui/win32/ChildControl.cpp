#include "ui/win32/ChildControl.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "ui/win32/WindowTie.h"

namespace ui {
namespace {

constexpr WindowTie<ChildControl> kChildControls(L"device-panel.ChildControl");

}  // namespace

ChildControl* ChildControl::Of(HWND window) { return kChildControls.Find(window); }

ChildControl::ChildControl(HWND handle) : handle_(handle) {
  if (!kChildControls.Tie(handle_, *this)) {
    const DWORD error = GetLastError();
    throw std::runtime_error("cannot tie a control to its window (system error " +
                             std::to_string(error) + ")");
  }
}

ChildControl::~ChildControl() { kChildControls.Untie(handle_, *this); }

// The form's own colours: window text on the button face, like every surface behind a control.
HBRUSH ChildControl::OnColorStatic(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

std::optional<LRESULT> NotifyChild(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (ChildControl* control = ChildControl::Of(reinterpret_cast<HWND>(lparam))) {
        control->OnCommand(HIWORD(wparam));
        return 0;
      }
      break;
    case WM_HSCROLL:
      if (ChildControl* control = ChildControl::Of(reinterpret_cast<HWND>(lparam))) {
        control->OnScroll(LOWORD(wparam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (ChildControl* control = ChildControl::Of(header.hwndFrom)) {
        control->OnNotify(header);
        return 0;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (ChildControl* control = ChildControl::Of(reinterpret_cast<HWND>(lparam))) {
        return reinterpret_cast<LRESULT>(control->OnColorStatic(reinterpret_cast<HDC>(wparam)));
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace ui
