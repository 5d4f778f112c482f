// The child's side of its channel on Windows: the write end of an anonymous pipe it inherited,
// named by its handle's number.
#include <windows.h>
// After windows.h, which it needs.
#include <process.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "check/ChildMessages.h"
#include "check/Platform.h"

namespace check {
namespace {

HANDLE channel = nullptr;

unsigned __stdcall TellWhenEnded(void* thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  SendToParent(EncodeMessage(MessageKind::kEnded, ""));
  return 0;
}

// ExitThread ends a thread without unwinding its stack, so no code of the call's sees it: a
// thread of the channel's own waits for the one that calls the library, and tells the parent
// when it ends while the process goes on.
void WatchCallingThread() {
  HANDLE caller = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &caller,
                       SYNCHRONIZE, FALSE, 0)) {
    throw std::runtime_error("cannot follow the thread that calls the library");
  }
  const uintptr_t watcher = _beginthreadex(nullptr, 0, TellWhenEnded, caller, 0, nullptr);
  if (watcher == 0) {
    CloseHandle(caller);
    throw std::runtime_error("cannot start a thread to follow the one that calls the library");
  }
  CloseHandle(reinterpret_cast<HANDLE>(watcher));
}

}  // namespace

void OpenParentChannel(std::string_view handle) {
  uintptr_t value = 0;
  const auto [end, error] = std::from_chars(handle.data(), handle.data() + handle.size(), value);
  const auto pipe = reinterpret_cast<HANDLE>(value);
  DWORD flags = 0;
  if (error != std::errc() || end != handle.data() + handle.size() || value == 0 ||
      !GetHandleInformation(pipe, &flags) || GetFileType(pipe) != FILE_TYPE_PIPE) {
    throw std::runtime_error("the channel " + std::string(handle) + " is no pipe");
  }
  // Not for the processes the library starts: one that inherited it would keep the channel
  // open after this process ended.
  SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
  channel = pipe;
  WatchCallingThread();
}

void SendToParent(std::string_view line) {
  while (!line.empty()) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(std::min<size_t>(line.size(), 1 << 20));
    if (!WriteFile(channel, line.data(), count, &written, nullptr) || written == 0) {
      return;  // the parent has gone, and the child goes with it
    }
    line.remove_prefix(written);
  }
}

// The job object the parent put this process in keeps every process the library started until
// the parent has looked at them, so the child need not wait to be released.
void AwaitRelease() {}

}  // namespace check
