// device-panel: binds the device library, then shows the panel until its window closes.
#include <QApplication>
#include <memory>

#include "device/LibraryDevice.h"
#ifndef _WIN32
#include "ui/CloseOnStopSignals.h"
#endif
#include "ui/Form1.h"
#include "ui/StartupError.h"

int main(int argc, char** argv) {
  std::unique_ptr<device::LibraryDevice> device;
  try {
    device = device::LibraryDevice::Bind();
  } catch (const device::LibraryError& error) {
    ui::ReportStartupError(argc, argv, error.what());
    return 1;
  }
  QApplication application(argc, argv);
  ui::Form1 form1(*device);
#ifndef _WIN32
  ui::CloseOnStopSignals(form1);
#endif
  form1.show();
  return application.exec();
}
