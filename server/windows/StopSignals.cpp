// Ctrl+C, Ctrl+Break and the console's closing turned into an event, so that a loop ends
// cleanly.
#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "server/Platform.h"

namespace server {
namespace {

// The console's handler runs in a thread of its own and takes no argument: the one event of
// the process's StopSignals is where it finds it.
HANDLE stop_event = nullptr;

BOOL WINAPI NoteStop(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  SetEvent(stop_event);
  if (type == CTRL_CLOSE_EVENT) {
    // The process is ended once this returns: the main thread ends it first, cleanly.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

struct StopSignals::State {
  HANDLE event = nullptr;
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
  if (stop_event != nullptr) {
    throw std::logic_error("a process notes its stop requests once at a time");
  }
  state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state_->event == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEvent");
  }
  stop_event = state_->event;
  if (!SetConsoleCtrlHandler(NoteStop, TRUE)) {
    const DWORD error = GetLastError();
    stop_event = nullptr;
    CloseHandle(state_->event);
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "SetConsoleCtrlHandler");
  }
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(NoteStop, FALSE);
  stop_event = nullptr;
  CloseHandle(state_->event);
}

WaitHandle StopSignals::wait_handle() const { return state_->event; }

Woken WaitForStopOr(const StopSignals& stop, std::optional<WaitHandle> other,
                    std::chrono::milliseconds timeout) {
  const HANDLE handles[] = {stop.wait_handle(), other.value_or(nullptr)};
  const DWORD count = other ? 2 : 1;
  const DWORD woken = WaitForMultipleObjects(
      count, handles, FALSE, static_cast<DWORD>(std::min<int64_t>(timeout.count(), INFINITE - 1)));
  if (woken == WAIT_OBJECT_0) {
    return Woken::kStop;
  }
  return woken == WAIT_OBJECT_0 + 1 ? Woken::kInput : Woken::kTimeout;
}

}  // namespace server
