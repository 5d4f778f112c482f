/*
 * Formats a failed action and its error number into an exception.
 */
#include "ui/win32/SystemError.h"

#include <stdexcept>

namespace ui {

void ThrowSystemError(const std::string& what, DWORD error) {
  throw std::runtime_error("cannot " + what + " (system error " + std::to_string(error) + ")");
}

}  // namespace ui
