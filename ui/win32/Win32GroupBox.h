// The design's group box, GroupBox1, which holds the additional functions' controls.
#pragma once

#include <windows.h>

#include "ui/win32/Container.h"
#include "ui/win32/CreateChild.h"

namespace ui {

class Win32GroupBox final : public Container {
 public:
  explicit Win32GroupBox(const CreateArgs& args);

 protected:
  LRESULT OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
};

}  // namespace ui
