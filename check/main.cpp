// device-check: tells whether a device library keeps the contract the panel relies on.
#include <exception>
#include <iostream>

#include "check/Commands.h"

int main(int argc, char** argv) {
  try {
    return check::RunCommandLine(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "device-check: " << error.what() << '\n';
    return check::kUsageStatus;
  }
}
