// A child window of the form that reacts to the notifications its parent receives about it.
#pragma once

#include <windows.h>

#include <optional>

namespace ui {

class ChildControl {
 public:
  // Ties the object to its window, so that a parent finds it from the window alone. The object
  // must outlive the window's notifications.
  explicit ChildControl(HWND handle);
  virtual ~ChildControl() = default;
  ChildControl(const ChildControl&) = delete;
  ChildControl& operator=(const ChildControl&) = delete;

  HWND Handle() const { return handle_; }

  // WM_COMMAND with this control as its sender.
  virtual void OnCommand(WORD /*code*/) {}
  // WM_HSCROLL with this control as its sender.
  virtual void OnScroll(WORD /*code*/) {}
  // WM_NOTIFY with this control as its sender.
  virtual void OnNotify(const NMHDR& /*header*/) {}
  // WM_CTLCOLORSTATIC for this control: how it paints its text and background.
  virtual HBRUSH OnColorStatic(HDC dc);

 private:
  HWND handle_;
};

// What a parent window answers for a notification about one of its children, or nothing when the
// message is no such notification (or the child has no ChildControl): the parent then passes it
// on to its default handling. Every window that holds the form's controls calls this first.
std::optional<LRESULT> NotifyChild(UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ui
