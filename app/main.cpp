// device-panel: binds the device library, then shows the panel until its window closes.
#include <QApplication>
#include <cstring>
#include <iostream>
#include <memory>

#include "device/LibraryDevice.h"
#include "ui/qt/CloseOnStopSignals.h"
#include "ui/qt/Form1.h"
#include "ui/qt/StartupError.h"

namespace {

// Start-up runs in a fixed order: a lone information option is answered first, then the library is
// bound, and only then are QApplication and the window made. A failed binding is reported and
// exits with 1 before main makes its QApplication; otherwise the exit code is the event loop's.
constexpr const char* kHelp =
    "Usage: device-panel [Qt options]\n"
    "A test panel for the libZ7315d.so multi-channel output device library: one window to try\n"
    "the library's functions by hand and read what each call did in its event log.\n"
    "\n"
    "The library is loaded from the program's own folder first, then from ../lib/<multiarch>\n"
    "beside it, then from the system's library path. The stand-in library talks to\n"
    "device-server(1) on $Z7315D_SOCKET, else $XDG_RUNTIME_DIR/z7315d.sock.\n"
    "\n"
    "Options:\n"
    "  --help     Print this help and exit\n"
    "  --version  Print the version and exit\n"
    "Qt's own options, such as -platform offscreen, are taken as well.\n";

// --help and --version answer without a library or a display, as help2man runs them.
bool AnswersInformationOption(int argc, char** argv) {
  // argc counts the program name too, so "--help -platform offscreen" gives 4 and goes on to start
  // the panel.
  if (argc != 2) {
    return false;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::cout << kHelp;
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << "device-panel " DEVICE_PANEL_VERSION "\n";
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswersInformationOption(argc, argv)) {
    return 0;
  }
  // Declared outside the try block and ahead of form1, which is built on a reference to the
  // device: locals are destroyed in reverse order, so the window goes before the device.
  std::unique_ptr<device::LibraryDevice> device;
  try {
    device = device::LibraryDevice::Bind();
  } catch (const device::LibraryError& error) {
    ui::ReportStartupError(argc, argv, error.what());
    return 1;
  }
  QApplication application(argc, argv);
  ui::Form1 form1(*device);
  ui::CloseOnStopSignals(form1);
  form1.show();
  return application.exec();
}
