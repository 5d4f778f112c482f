// Telling the user why the panel cannot start.
#pragma once

#include <string>

namespace ui {

// Writes the message to stderr, then shows it in a message box when a display can show one.
// Returns when the user has dismissed the box, or at once without a display.
void ReportStartupError(int argc, char** argv, const std::string& message);

}  // namespace ui
