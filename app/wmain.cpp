// device-panel for Windows: binds the device library, then shows the panel until its window
// closes.
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "device/LibraryDevice.h"
#include "ui/win32/Form1.h"
#include "ui/win32/StartupError.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  // The device library is looked for beside the program, then on the system's path; never in
  // the current folder, where anyone could have put a DLL of that name.
  SetDllDirectoryW(L"");
  std::unique_ptr<device::LibraryDevice> device;
  std::unique_ptr<ui::Form1> form1;
  try {
    device = device::LibraryDevice::Bind();
    form1 = std::make_unique<ui::Form1>(*device);
  } catch (const std::exception& error) {
    ui::ReportStartupError(error.what());
    return 1;
  }
  form1->Show(show_command);
  return form1->Run();
}
