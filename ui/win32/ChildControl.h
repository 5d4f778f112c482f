// A window of the form worked by an object of its own, which hears every message the window
// receives and every notification its container receives about it.
#pragma once

#include <windows.h>

namespace ui {

class ChildControl {
 public:
  // Ties the object to its window, so that a container finds it from the window alone, until
  // the object or the window goes, whichever goes first. Throws std::runtime_error when the
  // window cannot hold the tie.
  explicit ChildControl(HWND handle);
  virtual ~ChildControl();
  ChildControl(const ChildControl&) = delete;
  ChildControl& operator=(const ChildControl&) = delete;

  // nullptr once the window has gone.
  HWND Handle() const { return handle_; }
  // The object the window is tied to, or nullptr for a window tied to none.
  static ChildControl* Of(HWND window);

  // WM_COMMAND with this control as its sender.
  virtual void OnCommand(WORD /*code*/) {}
  // WM_HSCROLL with this control as its sender.
  virtual void OnScroll(WORD /*code*/) {}
  // WM_NOTIFY with this control as its sender: what its container answers.
  virtual LRESULT OnNotify(const NMHDR& /*header*/) { return 0; }
  // WM_CTLCOLORSTATIC and WM_CTLCOLORBTN for this control: how it paints its text and
  // background.
  virtual HBRUSH OnColorStatic(HDC dc);

 protected:
  // A message to the window, before the window's class handles it, which Default does.
  virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam) const;

 private:
  static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR data);
  void Untie();

  HWND handle_;
};

}  // namespace ui
