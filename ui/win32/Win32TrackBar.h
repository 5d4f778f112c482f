// A track bar of the design: TrackBar1 to TrackBar3, each with its range and start position.
#pragma once

#include <windows.h>

#include "panel/Controls.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/CreateChild.h"

namespace ui {

// A track bar that raises OnChange once for every scroll notification that moved the thumb or
// might have (a key, a page click, each drag step, the end of a drag), and once for a key or
// click that moved nothing and so notified only its end. The end the control sends after every
// such input (once after a key, twice after a mouse action) raises nothing more.
class Win32TrackBar final : public panel::TTrackBar, public ChildControl {
 public:
  explicit Win32TrackBar(const CreateArgs& args);

  void SetEnabled(bool enabled) override;
  int Position() const override;
  // TBM_SETPOS and TBM_SETRANGEMAX notify nothing; these raise OnChange themselves when the
  // position moved.
  void SetPosition(int position) override;
  void SetMax(int max) override;

  void OnScroll(WORD code) override;

 protected:
  // Marks where a user input begins, so that OnScroll can tell its first end from a repeat.
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  template <typename Change>
  void RaiseIfMoved(Change change);

  bool input_pending_ = false;   // a key or button went down and its end has not come yet
  bool input_notified_ = false;  // that input raised OnChange already
};

}  // namespace ui
