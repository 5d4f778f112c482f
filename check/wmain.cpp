// device-check on Windows: the arguments arrive as UTF-16 and go on as UTF-8, which the console
// is set to show as it stands while the program runs.
#include <windows.h>

#include <exception>
#include <iostream>

#include "check/Commands.h"
#include "device/WindowsText.h"

namespace {

// A process that an exception would end goes at once with the exception's code as its exit
// status, which is how its parent learns what happened: neither Windows' error report nor
// Wine's debugger is started to wait for a person.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* /*exception*/) {
  return EXCEPTION_EXECUTE_HANDLER;
}

// The console's output code page, UTF-8 until the program ends, then what it was.
class Utf8Console {
 public:
  Utf8Console() : before_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() { SetConsoleOutputCP(before_); }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT before_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Parent and child alike, before the library or anything else can run; the C runtime has set
  // its own filter by now, which this one replaces.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithExceptionCode);
  // The library is looked for as the panel looks for it: never in the current folder, where
  // anyone could have put a DLL of that name. Each check's child is this program too.
  SetDllDirectoryW(L"");
  const Utf8Console console;
  device::Utf8Arguments arguments(argc, argv);
  try {
    return check::RunCommandLine(argc, arguments.argv());
  } catch (const std::exception& error) {
    std::cerr << "device-check: " << error.what() << '\n';
    return check::kUsageStatus;
  }
}
