// The one way from a window to the object that works it: a window property under a name of the
// object's type alone (and of its id, for a timer, of which a window may hold several), set by
// the object and read back only as that type. Any other window,
// such as another program's that a notification names, gives nullptr: what it holds is never
// taken for one of this program's objects.
#pragma once

#include <windows.h>

namespace ui {

template <typename Object>
class WindowTie {
 public:
  // The name must belong to this program and to Object alone, and outlive the tie's use.
  explicit constexpr WindowTie(const wchar_t* name) : name_(name) {}

  // False, with GetLastError telling why, when the window cannot hold the tie.
  bool Tie(HWND window, Object& object) const { return SetPropW(window, name_, &object) != 0; }

  // Unties the window if it is tied to object; a window tied since to another is left alone.
  void Untie(HWND window, const Object& object) const {
    if (Find(window) == &object) {
      RemovePropW(window, name_);
    }
  }

  // The object the window is tied to, or nullptr for a window of another thread or one tied to
  // no Object.
  Object* Find(HWND window) const {
    if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
      return nullptr;
    }
    return static_cast<Object*>(GetPropW(window, name_));
  }

 private:
  const wchar_t* name_;
};

}  // namespace ui
