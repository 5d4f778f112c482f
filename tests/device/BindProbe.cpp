// Binds the device library the way the panel does and prints what it found.
#include <iostream>

#include "device/LibraryDevice.h"

int main() {
  try {
    auto device = device::LibraryDevice::Bind();
    std::cout << "bound, max channels " << device->GetMaxChanel() << "\n";
    return 0;
  } catch (const device::LibraryError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
