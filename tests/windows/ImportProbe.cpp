// Calls the test DLL through its import library, as a program linked against a vendor's import
// library would. Windows loads the program only when the import library names the DLL's plain
// exports, so a wrong one fails before main.
#include <cstdio>

#include "device/Z7315d.h"

int main() {
  uint8_t b[8] = {};
  StartDevice();
  SetData(3, 255);
  const bool answered = Connected() != 0 && GetMaxChanel() == 4242 &&
                        GetIrCode(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 0 &&
                        b[1] == 30 && b[7] == 210;
  StopDevice();
  std::printf("%s the DLL answers through its import library\n%d passed, %d failed\n",
              answered ? "pass" : "FAIL", answered ? 1 : 0, answered ? 0 : 1);
  return answered ? 0 : 1;
}
