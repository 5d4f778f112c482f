/*
 * Makes a child window from a design row and its kind's class. One overload scales the designed
 * place and passes it to the other, which creates the window, throws if that fails, and sets the
 * font.
 */
#include "ui/win32/CreateChild.h"

#include <string>

#include "device/WindowsText.h"
#include "ui/win32/SystemError.h"

namespace ui {

HWND CreateChild(const CreateArgs& args, const WindowClass& window_class) {
  const Place& place = args.design.place;
  // Edges are scaled rather than sizes, so neighbours that touch still touch: at 120 dpi, left 2
  // and width 2 span 3 to 5, where a scaled width of 3 would reach 6.
  const RECT scaled = {Scaled(place.left, args.dpi), Scaled(place.top, args.dpi),
                       Scaled(place.left + place.width, args.dpi),
                       Scaled(place.top + place.height, args.dpi)};
  return CreateChild(args, window_class, scaled);
}

HWND CreateChild(const CreateArgs& args, const WindowClass& window_class, const RECT& place) {
  const DWORD disabled = args.design.enabled ? 0 : WS_DISABLED;
  HWND control = CreateWindowExW(
      window_class.extended_style, window_class.name, device::Utf16(args.design.text).c_str(),
      WS_CHILD | disabled | window_class.style, place.left, place.top, place.right - place.left,
      place.bottom - place.top, args.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)),
      GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    const DWORD error = GetLastError();
    ThrowSystemError("create the control " + std::string(args.design.name), error);
  }
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
  return control;
}

}  // namespace ui
