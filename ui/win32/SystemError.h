// The error a failed system call of the window's leaves.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// Throws std::runtime_error "cannot <what> (system error <error>)". The error is read by the
// caller right after the call that failed: building the message, or anything else called
// before, may overwrite it.
[[noreturn]] void ThrowSystemError(const std::string& what, DWORD error);

}  // namespace ui
