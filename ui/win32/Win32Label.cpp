/*
 * Makes a static text control that fits its window to each new caption and draws in a colour taken
 * from the design. SetCaption skips a caption already shown; otherwise it sets the text, measures
 * it and resizes the window.
 */
#include "ui/win32/Win32Label.h"

#include <commctrl.h>

#include "device/WindowsText.h"

namespace ui {
namespace {

std::wstring WindowText(HWND window) {
  // The extra unit is room for the terminating null; the resize then keeps just the units copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

Win32Label::Win32Label(const CreateArgs& args)
    : ChildControl(
          CreateChild(args, {WC_STATICW, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0})),
      text_colour_(TextColourOf(args.design)) {}

void Win32Label::SetCaption(const std::string& caption) {
  const std::wstring text = device::Utf16(caption);
  // A level drag gives Label2 the text it has at every step; setting it again would only
  // repaint the label as it is.
  if (text == WindowText(Handle())) {
    return;
  }
  SetWindowTextW(Handle(), text.c_str());
  // A DC from GetDC starts with the system font, so the label's own must be selected for the
  // measurement to match.
  HDC dc = GetDC(Handle());
  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(Handle(), dc);
  SetWindowPos(Handle(), nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBRUSH Win32Label::OnColorStatic(HDC dc) {
  HBRUSH background = ChildControl::OnColorStatic(dc);
  SetTextColor(dc, text_colour_);
  return background;
}

}  // namespace ui
