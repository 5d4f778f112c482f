#include "ui/win32/ChildControl.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "ui/win32/WindowTie.h"

namespace ui {
namespace {

constexpr WindowTie<ChildControl> kChildControls(L"device-panel.ChildControl");
constexpr UINT_PTR kSubclassId = 1;

[[noreturn]] void FailToTie(DWORD error) {
  throw std::runtime_error("cannot tie a control to its window (system error " +
                           std::to_string(error) + ")");
}

}  // namespace

ChildControl* ChildControl::Of(HWND window) { return kChildControls.Find(window); }

ChildControl::ChildControl(HWND handle) : handle_(handle) {
  if (!kChildControls.Tie(handle_, *this)) {
    FailToTie(GetLastError());
  }
  if (!SetWindowSubclass(handle_, Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    const DWORD error = GetLastError();
    kChildControls.Untie(handle_, *this);
    FailToTie(error);
  }
}

ChildControl::~ChildControl() { Untie(); }

void ChildControl::Untie() {
  if (handle_ != nullptr) {
    RemoveWindowSubclass(handle_, Subclass, kSubclassId);
    kChildControls.Untie(handle_, *this);
    handle_ = nullptr;
  }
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

LRESULT ChildControl::Default(UINT message, WPARAM wparam, LPARAM lparam) const {
  return DefSubclassProc(handle_, message, wparam, lparam);
}

LRESULT CALLBACK ChildControl::Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR /*id*/, DWORD_PTR data) {
  auto* control = reinterpret_cast<ChildControl*>(data);
  if (message != WM_NCDESTROY) {
    return control->OnMessage(message, wparam, lparam);
  }
  // The window's last message: after it, nothing reaches the object through it, and the
  // object, going later, leaves the window's handle alone.
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  control->Untie();
  return result;
}

}  // namespace ui
