// A window of the form worked by an object of its own, which hears every notification its
// container receives about it and, where it asks to, every message the window receives.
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

  // Registers one of this program's own window classes, once: on the button face, with the
  // arrow cursor and the icon given (nullptr for none), its windows worked by their objects
  // through OwnClassProc. Throws std::runtime_error naming the class.
  static void RegisterOwnClass(HINSTANCE instance, const wchar_t* name, HICON icon);
  // The window procedure of this program's own window classes, whose windows hold their
  // object's address in their one pointer of extra bytes (cbWndExtra), set by HearMessages.
  static LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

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
  // From here on the window's messages reach OnMessage: through OwnClassProc for a window of
  // this program's own class, through a subclass for any other. Only the kinds that need them
  // ask, as under Wine every message through a subclass costs a round trip to its server.
  // Throws std::runtime_error when the window cannot take the subclass.
  void HearMessages();
  // A message to the window, before the window's class handles it, which Default does.
  virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam) const;
  // Enables or disables the window. One that has the focus as it is disabled first hands it on
  // with WM_NEXTDLGCTL, as the dialog manager would, to the next control in the tab order that
  // can take it: a disabled window loses the focus to nothing, and the keys with it.
  void SetWindowEnabled(bool enabled) const;

 private:
  static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR data);
  bool IsOwnClass() const;
  void Untie();

  HWND handle_;
  bool subclassed_ = false;
};

}  // namespace ui
