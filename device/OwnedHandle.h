// A handle closed when it goes; the null and the invalid handle are both "none".
#pragma once

#include <windows.h>

#include <memory>

namespace device {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
};

using OwnedHandle = std::unique_ptr<void, HandleCloser>;

inline bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace device
