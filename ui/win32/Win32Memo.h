// The design's event log, Memo1.
#pragma once

#include <windows.h>

#include <string>

#include "panel/Controls.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/CreateChild.h"

namespace ui {

// Appends below everything, whatever the user typed or selected, and scrolls so the new line
// shows. The control's own limit on its text is lifted; should the control still refuse a line
// whole (its memory spent, or a limit set on it since), the older half of the log's text, typed
// or not, goes to make room, as often as it takes, and the log's first line then says so. When
// too little is left to halve, all of it goes; a line that does not fit even then goes in as far
// as it fits, ending in a mark that says it was cut. Nothing goes silently: only a control
// without room for the marks themselves would show less.
class Win32Memo final : public panel::TMemo, public ChildControl {
 public:
  explicit Win32Memo(const CreateArgs& args);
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

}  // namespace ui
