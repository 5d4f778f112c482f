#include "ui/win32/ChildControl.h"

#include <commctrl.h>

#include <string>

#include "device/WindowsText.h"
#include "ui/win32/SystemError.h"
#include "ui/win32/WindowTie.h"

namespace ui {
namespace {

constexpr WindowTie<ChildControl> kChildControls(L"device-panel.ChildControl");
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

ChildControl* ChildControl::Of(HWND window) { return kChildControls.Find(window); }

void ChildControl::RegisterOwnClass(HINSTANCE instance, const wchar_t* name, HICON icon) {
  WNDCLASSEXW own{};
  own.cbSize = sizeof(own);
  own.lpfnWndProc = OwnClassProc;
  own.cbWndExtra = sizeof(ChildControl*);
  own.hInstance = instance;
  own.hIcon = icon;
  own.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  own.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  own.lpszClassName = name;
  if (RegisterClassExW(&own) == 0) {
    const DWORD error = GetLastError();
    ThrowSystemError("register the window class " + device::Utf8(name), error);
  }
}

ChildControl::ChildControl(HWND handle) : handle_(handle) {
  if (!kChildControls.Tie(handle_, *this)) {
    const DWORD error = GetLastError();
    ThrowSystemError("tie a control to its window", error);
  }
}

ChildControl::~ChildControl() { Untie(); }

bool ChildControl::IsOwnClass() const {
  return GetWindowLongPtrW(handle_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(OwnClassProc);
}

void ChildControl::HearMessages() {
  if (IsOwnClass()) {
    SetWindowLongPtrW(handle_, 0, reinterpret_cast<LONG_PTR>(this));
    return;
  }
  if (!SetWindowSubclass(handle_, Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    const DWORD error = GetLastError();
    ThrowSystemError("tie a control to its window", error);
  }
  subclassed_ = true;
}

// The window no longer reaches the object, nor the object the window: whichever goes first
// leaves the other alone.
void ChildControl::Untie() {
  if (handle_ == nullptr) {
    return;
  }
  if (subclassed_) {
    RemoveWindowSubclass(handle_, Subclass, kSubclassId);
  } else if (IsOwnClass() && GetWindowLongPtrW(handle_, 0) == reinterpret_cast<LONG_PTR>(this)) {
    // A window made since under a handle of one gone holds another object, which stays.
    SetWindowLongPtrW(handle_, 0, 0);
  }
  kChildControls.Untie(handle_, *this);
  handle_ = nullptr;
}

// The form's own colours: window text on the button face, like every surface behind a control.
HBRUSH ChildControl::OnColorStatic(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

LRESULT ChildControl::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return Default(message, wparam, lparam);
}

void ChildControl::SetWindowEnabled(bool enabled) const {
  if (!enabled && GetFocus() == handle_) {
    SendMessageW(GetAncestor(handle_, GA_ROOT), WM_NEXTDLGCTL, FALSE, FALSE);
  }
  EnableWindow(handle_, enabled);
}

LRESULT ChildControl::Default(UINT message, WPARAM wparam, LPARAM lparam) const {
  return subclassed_ ? DefSubclassProc(handle_, message, wparam, lparam)
                     : DefWindowProcW(handle_, message, wparam, lparam);
}

LRESULT CALLBACK ChildControl::OwnClassProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  auto* control = reinterpret_cast<ChildControl*>(GetWindowLongPtrW(window, 0));
  if (control == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (message != WM_NCDESTROY) {
    return control->OnMessage(message, wparam, lparam);
  }
  // The window's last message: after it, nothing reaches the object through it.
  control->Untie();
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK ChildControl::Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR /*id*/, DWORD_PTR data) {
  auto* control = reinterpret_cast<ChildControl*>(data);
  if (message != WM_NCDESTROY) {
    return control->OnMessage(message, wparam, lparam);
  }
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  control->Untie();
  return result;
}

}  // namespace ui
