// device-trace record on Windows, where a program looks for its DLLs in its own folder before
// any other: the trace goes there with `install` instead.
#include <iostream>

#include "device/SharedLibrary.h"
#include "trace/Commands.h"

namespace trace {

int Record(const RecordOptions& /*options*/) {
  std::cerr << "device-trace: on Windows a program finds Z7315d.dll in its own folder first; put "
               "the trace there with `device-trace install FOLDER`\n";
  return kUsageStatus;
}

std::string TraceLibraryFolder() { return device::PathText(device::ProgramFolder() / "trace"); }

}  // namespace trace
