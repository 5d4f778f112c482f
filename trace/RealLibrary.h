// The real device library the trace passes each call on to: named by $Z7315D_TRACE_LIBRARY, else
// by the name file beside the trace library (trace/RealLibraryName.h).
#pragma once

#include <memory>
#include <string>

#include "device/ContractFunctions.h"
#include "device/SharedLibrary.h"

namespace trace {

class RealLibrary {
 public:
  // Binds it, or says why not on standard error and in the trace.
  RealLibrary();
  // Its functions, or null when there is none: each call then answers as the stand-in does
  // with no server.
  const device::Functions* functions() const { return library_ ? &functions_ : nullptr; }

 private:
  std::unique_ptr<device::SharedLibrary> library_;
  device::Functions functions_{};
};

// The process's one, bound on the first call.
const RealLibrary& TheRealLibrary();

}  // namespace trace
