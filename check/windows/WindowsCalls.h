// What several of device-check's Windows files need beside the owned handle that every Windows
// part shares: the error of a failed call, a module's path and a file read a chunk at a time.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/OwnedHandle.h"
#include "device/WindowsText.h"

namespace check {

using device::IsValid;
using device::OwnedHandle;

// The caller reads error right after the call that failed: building what may overwrite it.
[[noreturn]] inline void ThrowSystemError(const std::string& what, DWORD error) {
  throw std::runtime_error(what + ": " + device::ErrorText(error));
}

// The full path of a module of this process, however long.
inline std::filesystem::path ModuleFile(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      const DWORD error = GetLastError();
      ThrowSystemError("cannot name a loaded module", error);
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Hands the whole file to use, a chunk at a time.
inline void ReadEachChunk(const std::filesystem::path& file,
                          const std::function<void(const char* bytes, DWORD count)>& use) {
  const std::string name = device::Utf8(file.wstring());
  const OwnedHandle opened(CreateFileW(file.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!IsValid(opened.get())) {
    const DWORD error = GetLastError();
    ThrowSystemError("cannot read " + name, error);
  }
  std::vector<char> chunk(1 << 16);
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(opened.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr)) {
      const DWORD error = GetLastError();
      ThrowSystemError("cannot read " + name, error);
    }
    if (count == 0) {
      return;
    }
    use(chunk.data(), count);
  }
}

}  // namespace check
