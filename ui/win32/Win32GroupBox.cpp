#include "ui/win32/Win32GroupBox.h"

#include <commctrl.h>

namespace ui {

Win32GroupBox::Win32GroupBox(const CreateArgs& args)
    : Container(CreateChild(
          args, {WC_BUTTONW, WS_VISIBLE | BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT})) {}

LRESULT Win32GroupBox::OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // A multi-line edit moves the focus on Tab by asking its parent, as in a dialog.
  if (message == WM_NEXTDLGCTL) {
    return SendMessageW(GetAncestor(Handle(), GA_ROOT), message, wparam, lparam);
  }
  // And on Escape it posts its parent WM_CLOSE, which would destroy the group box with the log
  // and the buttons in it; Escape in the log does nothing, as in the Qt window.
  if (message == WM_CLOSE) {
    return 0;
  }
  // The group box's own drawing covers only its frame and caption, so it is given the form's
  // background inside.
  if (message == WM_ERASEBKGND) {
    RECT inside{};
    GetClientRect(Handle(), &inside);
    FillRect(reinterpret_cast<HDC>(wparam), &inside, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return Default(message, wparam, lparam);
}

}  // namespace ui
