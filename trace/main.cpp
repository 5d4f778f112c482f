// device-trace: every call a program makes to the device library, recorded and judged.
#include <exception>
#include <iostream>

#include "trace/Commands.h"

int main(int argc, char** argv) {
  try {
    return trace::RunCommandLine(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "device-trace: " << error.what() << '\n';
    return trace::kUsageStatus;
  }
}
