// A window that holds controls: the form, a page, the group box. Every notification a child
// sends it (WM_COMMAND, WM_NOTIFY, WM_HSCROLL and the colour messages) goes to the child's own
// object first, and its answer is the container's, as each tick of a timer it holds (WM_TIMER)
// goes to the timer's object; a container sees only the rest.
#pragma once

#include <windows.h>

#include "ui/win32/ChildControl.h"

namespace ui {

class Container : public ChildControl {
 public:
  // Hears the window's messages from here on. Throws std::runtime_error as ChildControl does.
  explicit Container(HWND handle) : ChildControl(handle) { HearMessages(); }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) final;
  // A message no child's object took: a foreign window's notification among them.
  virtual LRESULT OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam);
};

}  // namespace ui
