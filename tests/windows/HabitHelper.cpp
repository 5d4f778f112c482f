// The helper program that the helper-process habit library starts beside itself: it does
// nothing and outlives whatever started it, holding the standard handles it inherited.
#include <windows.h>

int main() {
  for (;;) {
    Sleep(INFINITE);
  }
}
