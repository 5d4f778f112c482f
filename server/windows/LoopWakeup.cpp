// The loop's wakeup on Windows: a manual-reset event among the handles that the loop waits for.
#include <windows.h>

#include <system_error>

#include "server/Platform.h"

namespace server {

struct LoopWakeup::State {
  HANDLE event = nullptr;
};

LoopWakeup::LoopWakeup() : state_(std::make_unique<State>()) {
  state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state_->event == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEvent");
  }
}

LoopWakeup::~LoopWakeup() { CloseHandle(state_->event); }

WaitHandle LoopWakeup::wait_handle() const { return state_->event; }

void LoopWakeup::Wake() { SetEvent(state_->event); }

void LoopWakeup::Clear() { ResetEvent(state_->event); }

}  // namespace server
