// A child window of the form that reacts to the notifications its parent receives about it.
#pragma once

#include <windows.h>

#include <optional>

namespace ui {

class ChildControl {
 public:
  // Ties the object to its window, so that a parent finds it from the window alone, until the
  // object goes. Throws std::runtime_error when the window cannot hold the tie.
  explicit ChildControl(HWND handle);
  virtual ~ChildControl();
  ChildControl(const ChildControl&) = delete;
  ChildControl& operator=(const ChildControl&) = delete;

  HWND Handle() const { return handle_; }
  // The object the window is tied to, or nullptr for a window tied to none.
  static ChildControl* Of(HWND window);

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
// message is no such notification, or the window it names is tied to no ChildControl (a foreign
// one, or a control whose object has gone): the parent then passes it on to its default
// handling. Every window that holds the form's controls calls this first.
std::optional<LRESULT> NotifyChild(UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ui
