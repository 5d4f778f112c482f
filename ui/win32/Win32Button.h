// A push button of the design: Button1 to Button9.
#pragma once

#include <windows.h>

#include "panel/Controls.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/CreateChild.h"

namespace ui {

// Raises OnClick for every click, by mouse or keyboard (BN_CLICKED).
class Win32Button final : public panel::TButton, public ChildControl {
 public:
  explicit Win32Button(const CreateArgs& args);
  void SetEnabled(bool enabled) override;
  void OnCommand(WORD code) override;
};

}  // namespace ui
