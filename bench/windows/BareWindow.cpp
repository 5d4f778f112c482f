// The first reference for startup-benchmark: an empty window of the form's size, which imports
// neither the common controls nor anything else the panel's controls need.
#include <windows.h>

#include "bench/windows/ReferenceWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  return bench::ShowReferenceWindow(bench::Clock::now(), instance, show_command);
}
