/*
 * Converts the text to UTF-16 and shows it in an error box without an owner.
 */
#include "ui/win32/StartupError.h"

#include <windows.h>

#include "device/WindowsText.h"

namespace ui {

void ReportStartupError(const std::string& message) {
  MessageBoxW(nullptr, device::Utf16(message).c_str(), L"device-panel", MB_OK | MB_ICONERROR);
}

}  // namespace ui
