#include "ui/win32/Win32TrackBar.h"

#include <commctrl.h>

namespace ui {

Win32TrackBar::Win32TrackBar(const CreateArgs& args)
    : ChildControl(CreateChild(
          args,
          {TRACKBAR_CLASSW, WS_VISIBLE | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | WS_TABSTOP, 0})) {
  HearMessages();
  const design::TrackBarDesign& range = design::TrackBarOf(args.design);
  SendMessageW(Handle(), TBM_SETRANGE, FALSE, MAKELPARAM(range.minimum, range.maximum));
  SendMessageW(Handle(), TBM_SETLINESIZE, 0, design::kTrackBarLineStep);
  // The control's own page size is a fifth of the range.
  SendMessageW(Handle(), TBM_SETPAGESIZE, 0, design::kTrackBarPageStep);
  SendMessageW(Handle(), TBM_SETTICFREQ, design::kTrackBarTickInterval, 0);
  SendMessageW(Handle(), TBM_SETPOS, TRUE, range.start);
}

void Win32TrackBar::SetEnabled(bool enabled) { SetWindowEnabled(enabled); }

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
  // Lowering the maximum to 50 with the thumb at 80 moves it to 50 and raises; at 30 it stays and
  // nothing is raised.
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
  // Cleared at the first end, so the second end of a mouse action finds no input pending.
  input_pending_ = false;
  input_notified_ = false;
  if (unmoved_input) {
    panel::Raise(OnChange);
  }
}

LRESULT Win32TrackBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_MOUSEWHEEL) {
    input_pending_ = true;
    input_notified_ = false;
  }
  return Default(message, wparam, lparam);
}

}  // namespace ui
