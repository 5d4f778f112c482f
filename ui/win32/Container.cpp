#include "ui/win32/Container.h"

#include <optional>

namespace ui {
namespace {

// What the container answers for a notification about one of its children, or nothing when
// the message is no such notification, or the window it names is tied to no ChildControl (a
// foreign one, or a control whose object has gone).
std::optional<LRESULT> Reflect(UINT message, WPARAM wparam, LPARAM lparam) {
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
  if (std::optional<LRESULT> result = Reflect(message, wparam, lparam)) {
    return *result;
  }
  return OnContainerMessage(message, wparam, lparam);
}

LRESULT Container::OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return Default(message, wparam, lparam);
}

}  // namespace ui
