/*
 * Creates a push button that Tab can reach and turns its BN_CLICKED notifications into OnClick,
 * ignoring other codes.
 */
#include "ui/win32/Win32Button.h"

#include <commctrl.h>

namespace ui {

Win32Button::Win32Button(const CreateArgs& args)
    : ChildControl(CreateChild(args, {WC_BUTTONW, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0})) {}

void Win32Button::SetEnabled(bool enabled) { SetWindowEnabled(enabled); }

void Win32Button::OnCommand(WORD code) {
  if (code == BN_CLICKED) {
    panel::Raise(OnClick);
  }
}

}  // namespace ui
