// device-server on Windows: the arguments arrive as UTF-16 and go on as UTF-8.
#include <windows.h>

#include <exception>
#include <iostream>

#include "device/WindowsText.h"
#include "server/Commands.h"

int wmain(int argc, wchar_t** argv) {
  // Neither Windows' error report nor Wine's debugger is started to wait for a person.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  device::Utf8Arguments arguments(argc, argv);
  try {
    return server::RunCommandLine(argc, arguments.argv());
  } catch (const std::exception& error) {
    std::cerr << "device-server: " << error.what() << '\n';
    return 1;
  }
}
