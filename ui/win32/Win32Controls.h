// The panel's window operations implemented on the Win32 common controls.
#pragma once

#include <windows.h>

#include <string>

#include "panel/Controls.h"
#include "ui/win32/ChildControl.h"

namespace ui {

// Raises OnClick for every click, by mouse or keyboard (BN_CLICKED).
class Win32Button final : public panel::TButton, public ChildControl {
 public:
  using ChildControl::ChildControl;
  void SetEnabled(bool enabled) override;
  void OnCommand(WORD code) override;
};

// A track bar that raises OnChange once for every scroll notification that moved the thumb or
// might have (a key, a page click, each drag step, the end of a drag), and once for a key or
// click that moved nothing and so notified only its end. The end the control sends after every
// such input (once after a key, twice after a mouse action) raises nothing more.
class Win32TrackBar final : public panel::TTrackBar, public ChildControl {
 public:
  explicit Win32TrackBar(HWND handle);
  ~Win32TrackBar() override;

  void SetEnabled(bool enabled) override;
  int Position() const override;
  // TBM_SETPOS and TBM_SETRANGEMAX notify nothing; these raise OnChange themselves when the
  // position moved.
  void SetPosition(int position) override;
  void SetMax(int max) override;

  void OnScroll(WORD code) override;

 private:
  static LRESULT CALLBACK WatchInput(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR data);
  template <typename Change>
  void RaiseIfMoved(Change change);

  bool input_pending_ = false;   // a key or button went down and its end has not come yet
  bool input_notified_ = false;  // that input raised OnChange already
};

// Sizes the label to its new text, as the design's self-sizing labels do.
class Win32Label final : public panel::TLabel, public ChildControl {
 public:
  Win32Label(HWND handle, COLORREF text_colour);
  void SetCaption(const std::string& caption) override;
  HBRUSH OnColorStatic(HDC dc) override;

 private:
  COLORREF text_colour_;
};

// Appends below everything, whatever the user typed or selected, and scrolls so the new line
// shows. The control's own limit on its text is lifted; should the control still refuse a line
// whole (its memory spent, or a limit set on it since), the older half of the log's text, typed
// or not, goes to make room, as often as it takes, and the log's first line then says so. When
// too little is left to halve, all of it goes; a line that does not fit even then goes in as far
// as it fits, ending in a mark that says it was cut. Nothing goes silently: only a control
// without room for the marks themselves would show less.
class Win32Memo final : public panel::TMemo, public ChildControl {
 public:
  explicit Win32Memo(HWND handle);
  void AppendLine(const std::string& line) override;

 private:
  // Puts the text in whole at the position; false, with the text as it was, when it did not fit.
  bool InsertWhole(int position, const std::wstring& text);
  // Appends the line whole at the end, below a line break unless the log is empty.
  bool AppendWhole(const std::wstring& line);
  // Where the older half of the text ends, at the start of a line; 0 when dropping it would
  // free no more than the mark that takes its place.
  int OlderHalfEnd() const;
  // Appends as much of the line as the control takes, with the mark of the cut at its end.
  void AppendCut(const std::wstring& line);
  int Length() const;
  // The start of the first of the shown lines from line on (of lines) that follows a line
  // break, not a wrap; of line itself when none near does.
  int ParagraphStartFrom(int line, int lines) const;
  int LineStart(int line) const;
  void Replace(int start, int end, const std::wstring& text);
};

// Raises OnTimer on every tick of a window timer; enabling a running timer leaves its period
// alone.
class Win32Timer final : public panel::TTimer {
 public:
  Win32Timer(HWND window, UINT_PTR id, UINT interval_ms);
  void SetEnabled(bool enabled) override;

 private:
  HWND window_;
  UINT_PTR id_;
  UINT interval_ms_;
  bool running_ = false;
};

}  // namespace ui
