// Making a control's window: what every control is made from (its design row, where it goes,
// what the form gives it) and its kind's window class.
#pragma once

#include <windows.h>

#include "ui/win32/DesignConversions.h"

namespace ui {

struct CreateArgs {
  const ControlDesign& design;
  HWND parent;
  HFONT font;  // the design's font at the form's resolution
  int dpi;
  int id;
};

// A kind's window class and the styles it adds to a child's.
struct WindowClass {
  const wchar_t* name;
  DWORD style;
  DWORD extended_style;
};

// Creates the control's window, visible and in its designed enabled state, at its designed place
// with its text and font. Throws std::runtime_error naming the control the system refused.
HWND CreateChild(const CreateArgs& args, const WindowClass& window_class);
// The same at a place of its own, in the parent's client area at the form's resolution.
HWND CreateChild(const CreateArgs& args, const WindowClass& window_class, const RECT& place);

}  // namespace ui
