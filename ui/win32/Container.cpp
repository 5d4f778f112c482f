#include "ui/win32/Container.h"

#include <optional>

#include "ui/win32/Win32Timer.h"

namespace ui {
namespace {

// What the container answers for a notification about one of its children or a tick of one of
// its timers, or nothing when the message is no such notification, or what it names is tied to
// no object of this program's (a foreign window, a control or timer whose object has gone).
std::optional<LRESULT> Reflect(HWND container, UINT message, WPARAM wparam, LPARAM lparam) {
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
        return control->OnNotify(header);
      }
      break;
    }
    case WM_TIMER:
      if (Win32Timer* timer = Win32Timer::Of(container, wparam)) {
        timer->OnTick();
        return 0;
      }
      break;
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

}  // namespace

LRESULT Container::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> result = Reflect(Handle(), message, wparam, lparam)) {
    return *result;
  }
  return OnContainerMessage(message, wparam, lparam);
}

LRESULT Container::OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return Default(message, wparam, lparam);
}

}  // namespace ui
