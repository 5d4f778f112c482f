#include "ui/win32/Win32PageControl.h"

#include <commctrl.h>

#include <string>

#include "device/WindowsText.h"

namespace ui {
namespace {

constexpr wchar_t kPageClass[] = L"TTabSheet";

RECT DisplayArea(HWND tabs) {
  RECT area{};
  GetClientRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  return area;
}

// The page's window has no text: its title is its tab's.
HWND CreatePage(const CreateArgs& args) {
  const std::wstring title = device::Utf16(args.design.text);
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = const_cast<wchar_t*>(title.c_str());
  TabCtrl_InsertItem(args.parent, TabCtrl_GetItemCount(args.parent), &tab);
  RECT place = DisplayArea(args.parent);
  HWND form = GetParent(args.parent);
  MapWindowPoints(args.parent, form, reinterpret_cast<POINT*>(&place), 2);
  ControlDesign untitled = args.design;
  untitled.text = "";
  return CreateChild({untitled, form, args.font, args.dpi, args.id},
                     {kPageClass, 0, WS_EX_CONTROLPARENT}, place);
}

}  // namespace

void Win32TabSheet::RegisterClass(HINSTANCE instance) {
  RegisterOwnClass(instance, kPageClass, nullptr);
}

Win32TabSheet::Win32TabSheet(const CreateArgs& args) : Container(CreatePage(args)) {}

Win32PageControl::Win32PageControl(const CreateArgs& args)
    : ChildControl(CreateChild(args, {WC_TABCONTROLW, WS_VISIBLE | WS_TABSTOP, 0})),
      first_page_(design::PageControlOf(args.design).first_page) {
  HearMessages();
}

void Win32PageControl::Select(int index) {
  // TabCtrl_SetCurSel sends no TCN_SELCHANGE, so the pages are switched here as well.
  TabCtrl_SetCurSel(Handle(), index);
  ShowSelected();
}

LRESULT Win32PageControl::OnNotify(const NMHDR& header) {
  if (header.code == TCN_SELCHANGE) {
    ShowSelected();
  }
  return 0;
}

void Win32PageControl::ShowSelected() {
  // With no tab selected this is -1, which matches no index, and every page is hidden.
  const int selected = TabCtrl_GetCurSel(Handle());
  for (size_t i = 0; i < pages_.size(); ++i) {
    ShowWindow(pages_[i], static_cast<int>(i) == selected ? SW_SHOW : SW_HIDE);
  }
}

LRESULT Win32PageControl::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT && wparam == 0) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    const RECT area = DisplayArea(Handle());
    // The clipping holds for the control's own drawing because Default gets this DC in wparam and
    // paints into it.
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    Default(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EndPaint(Handle(), &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    // This DC belongs to the sender of the message, so its clipping is put back afterwards.
    const int saved = SaveDC(dc);
    const RECT area = DisplayArea(Handle());
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    const LRESULT result = Default(message, wparam, lparam);
    RestoreDC(dc, saved);
    return result;
  }
  return Default(message, wparam, lparam);
}

}  // namespace ui
