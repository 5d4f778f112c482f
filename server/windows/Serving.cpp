// Serving's edges on Windows: readiness told by setting an event that the starter named.
#include <windows.h>

#include <stdexcept>

#include "device/OwnedHandle.h"
#include "device/WindowsText.h"
#include "server/Commands.h"
#include "server/Platform.h"

namespace server {

// A write to a client that has gone fails with an error; nothing ends the process.
void PrepareToServe() {}

void AnnounceReady(const ServeOptions& options) {
  if (options.ready_event.empty()) {
    return;
  }
  const device::OwnedHandle event(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, device::Utf16(options.ready_event).c_str()));
  if (!device::IsValid(event.get()) || !SetEvent(event.get())) {
    const DWORD error = GetLastError();
    throw std::runtime_error("cannot set the --ready-event " + options.ready_event + ": " +
                             device::ErrorText(error));
  }
}

}  // namespace server
