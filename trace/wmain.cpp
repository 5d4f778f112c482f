// device-trace on Windows: the arguments arrive as UTF-16 and go on as UTF-8, which the console
// is set to show while the program runs.
#include <windows.h>

#include <exception>
#include <iostream>

#include "device/WindowsText.h"
#include "trace/Commands.h"

int wmain(int argc, wchar_t** argv) {
  const UINT before = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  device::Utf8Arguments arguments(argc, argv);
  int status = trace::kUsageStatus;
  try {
    status = trace::RunCommandLine(argc, arguments.argv());
  } catch (const std::exception& error) {
    std::cerr << "device-trace: " << error.what() << '\n';
  }
  SetConsoleOutputCP(before);
  return status;
}
