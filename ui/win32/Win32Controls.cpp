#include "ui/win32/Win32Controls.h"

#include <commctrl.h>

#include "device/WindowsText.h"

namespace ui {

void Win32Button::SetEnabled(bool enabled) { EnableWindow(Handle(), enabled); }

void Win32Button::OnCommand(WORD code) {
  if (code == BN_CLICKED) {
    panel::Raise(OnClick);
  }
}

Win32TrackBar::Win32TrackBar(HWND handle) : ChildControl(handle) {
  SetWindowSubclass(Handle(), WatchInput, 0, reinterpret_cast<DWORD_PTR>(this));
}

Win32TrackBar::~Win32TrackBar() { RemoveWindowSubclass(Handle(), WatchInput, 0); }

void Win32TrackBar::SetEnabled(bool enabled) { EnableWindow(Handle(), enabled); }

int Win32TrackBar::Position() const {
  return static_cast<int>(SendMessageW(Handle(), TBM_GETPOS, 0, 0));
}

template <typename Change>
void Win32TrackBar::RaiseIfMoved(Change change) {
  const int before = Position();
  change();
  if (Position() != before) {
    panel::Raise(OnChange);
  }
}

void Win32TrackBar::SetPosition(int position) {
  RaiseIfMoved([&] { SendMessageW(Handle(), TBM_SETPOS, TRUE, position); });
}

void Win32TrackBar::SetMax(int max) {
  RaiseIfMoved([&] { SendMessageW(Handle(), TBM_SETRANGEMAX, TRUE, max); });
}

void Win32TrackBar::OnScroll(WORD code) {
  if (code != TB_ENDTRACK) {
    input_notified_ = true;
    panel::Raise(OnChange);
    return;
  }
  // The first end of an input that moved nothing still counts, as a key at the range's end.
  const bool unmoved_input = input_pending_ && !input_notified_;
  input_pending_ = false;
  input_notified_ = false;
  if (unmoved_input) {
    panel::Raise(OnChange);
  }
}

// Marks where a user input begins, so that OnScroll can tell its first end from a repeat.
LRESULT CALLBACK Win32TrackBar::WatchInput(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR /*id*/, DWORD_PTR self) {
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_MOUSEWHEEL) {
    auto& track_bar = *reinterpret_cast<Win32TrackBar*>(self);
    track_bar.input_pending_ = true;
    track_bar.input_notified_ = false;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

Win32Label::Win32Label(HWND handle, COLORREF text_colour)
    : ChildControl(handle), text_colour_(text_colour) {}

void Win32Label::SetCaption(const std::string& caption) {
  const std::wstring text = device::Utf16(caption);
  SetWindowTextW(Handle(), text.c_str());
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

Win32Memo::Win32Memo(HWND handle) : ChildControl(handle) {
  // Zero lifts the 30,000-character default to the most the control can hold.
  SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
}

void Win32Memo::AppendLine(const std::string& line) {
  const int length = GetWindowTextLengthW(Handle());
  const std::wstring text = (length > 0 ? L"\r\n" : L"") + device::Utf16(line);
  // A collapsed selection at the end: EM_SETSEL(-1, -1) would only collapse it where it is.
  SendMessageW(Handle(), EM_SETSEL, length, length);
  SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

Win32Timer::Win32Timer(HWND window, UINT_PTR id, UINT interval_ms)
    : window_(window), id_(id), interval_ms_(interval_ms) {}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled && !running_) {
    running_ = SetTimer(window_, id_, interval_ms_, nullptr) != 0;
  } else if (!enabled && running_) {
    KillTimer(window_, id_);
    running_ = false;
  }
}

}  // namespace ui
