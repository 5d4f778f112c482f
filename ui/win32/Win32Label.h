// A label of the design: the three the panel rewrites and the About page's.
#pragma once

#include <windows.h>

#include <string>

#include "panel/Controls.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/CreateChild.h"

namespace ui {

// Sizes the label to its new text, as the design's self-sizing labels do.
class Win32Label final : public panel::TLabel, public ChildControl {
 public:
  explicit Win32Label(const CreateArgs& args);
  void SetCaption(const std::string& caption) override;
  HBRUSH OnColorStatic(HDC dc) override;

 private:
  COLORREF text_colour_;
};

}  // namespace ui
