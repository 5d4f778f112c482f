// SIGINT and SIGTERM close the window as its own close command does, so the device is stopped
// on that way out too.
#pragma once

class QWidget;

namespace ui {

// Installs the handlers for the rest of the program; window must live as long. Call it once,
// before the event loop runs. Throws std::system_error when the handlers cannot be set up.
void CloseOnStopSignals(QWidget& window);

}  // namespace ui
