// device-server: the simulated device that libZ7315d.so talks to, and its two client commands.
#include <exception>
#include <iostream>

#include "server/Commands.h"

int main(int argc, char** argv) {
  try {
    return server::RunCommandLine(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "device-server: " << error.what() << '\n';
    return 1;
  }
}
