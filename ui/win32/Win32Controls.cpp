#include "ui/win32/Win32Controls.h"

#include <commctrl.h>

#include <algorithm>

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

namespace {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

void Win32Label::SetCaption(const std::string& caption) {
  const std::wstring text = device::Utf16(caption);
  // A level drag gives Label2 the text it has at every step; setting it again would only
  // repaint the label as it is.
  if (text == WindowText(Handle())) {
    return;
  }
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
  const std::wstring text = device::Utf16(line);
  while (!AppendWhole(text) && DropOlderHalf()) {
  }
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

bool Win32Memo::AppendWhole(const std::wstring& line) {
  const int length = GetWindowTextLengthW(Handle());
  const std::wstring text = (length > 0 ? L"\r\n" : L"") + line;
  // A collapsed selection at the end: EM_SETSEL(-1, -1) would only collapse it where it is.
  Replace(length, length, text);
  const int added = GetWindowTextLengthW(Handle()) - length;
  if (added == static_cast<int>(text.size())) {
    return true;
  }
  // A refused line may still have been put in as far as it fitted, and would read as whole.
  Replace(length, length + added, L"");
  return false;
}

bool Win32Memo::DropOlderHalf() {
  const int lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  if (lines < 4) {
    return false;
  }
  Replace(0, ParagraphStartFrom(lines / 2, lines),
          L"Журнал переполнен: первая половина его строк удалена\r\n");
  return true;
}

int Win32Memo::ParagraphStartFrom(int line, int lines) const {
  // The log's own lines seldom wrap, so a break is near.
  constexpr int kLinesToSearch = 64;
  const int last = std::min(line + kLinesToSearch, lines - 1);
  for (int candidate = line; candidate <= last; ++candidate) {
    const int previous = LineStart(candidate - 1);
    const auto previous_length =
        static_cast<int>(SendMessageW(Handle(), EM_LINELENGTH, static_cast<WPARAM>(previous), 0));
    // A line break is the two characters CR LF; a wrap leaves nothing or the spaces it broke at.
    if (LineStart(candidate) - previous - previous_length == 2) {
      return LineStart(candidate);
    }
  }
  return LineStart(line);
}

int Win32Memo::LineStart(int line) const {
  return static_cast<int>(SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

void Win32Memo::Replace(int start, int end, const std::wstring& text) {
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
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
