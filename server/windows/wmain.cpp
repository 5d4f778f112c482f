// device-server on Windows: the arguments arrive as UTF-16 and go on as UTF-8.
#include <windows.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "device/WindowsText.h"
#include "server/Commands.h"

int wmain(int argc, wchar_t** argv) {
  // Neither Windows' error report nor Wine's debugger is started to wait for a person.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(device::Utf8(argv[i]));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  try {
    return server::RunCommandLine(argc, pointers.data());
  } catch (const std::exception& error) {
    std::cerr << "device-server: " << error.what() << '\n';
    return 1;
  }
}
