// Tells the user why the panel cannot start, before any window of its own exists.
#pragma once

#include <string>

namespace ui {

// A message box with the text (UTF-8); returns when the user has dismissed it.
void ReportStartupError(const std::string& message);

}  // namespace ui
