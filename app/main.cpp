// device-panel: binds the device library, then shows the panel until its window closes.
#include <QApplication>
#include <memory>

#include "device/LibraryDevice.h"
#include "ui/qt/CloseOnStopSignals.h"
#include "ui/qt/Form1.h"
#include "ui/qt/StartupError.h"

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
  ui::CloseOnStopSignals(form1);
  form1.show();
  return application.exec();
}
