// The child's side of its channel on Windows: the write end of an anonymous pipe it inherited,
// named by its handle's number.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "check/Platform.h"

namespace check {
namespace {

HANDLE channel = nullptr;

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
