// The second reference for startup-benchmark: the least window that pays what every program of
// common controls pays. It imports comctl32, whose version 6 the manifest selects, calls
// InitCommonControlsEx and shows one button, the panel's Exit button in the design's font: the
// one control every such program has, drawn by comctl32 v6 and drawing text, the cheapest the
// panel holds. A track bar would make a larger reference (its own class, an offscreen bitmap and
// tick marks on every paint) and draw no text, which any window of the panel's kind pays.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <stdexcept>

#include "bench/windows/ReferenceWindow.h"
#include "device/WindowsText.h"
#include "ui/win32/DesignConversions.h"

namespace {

const ui::ControlDesign& ExitButton() {
  const auto found = std::find_if(
      ui::Form1Design().begin(), ui::Form1Design().end(),
      [](const ui::ControlDesign& design) { return std::strcmp(design.name, "Button5") == 0; });
  if (found == ui::Form1Design().end()) {
    throw std::runtime_error("the design has no Button5");
  }
  return *found;
}

// The design's standard face at 96 dpi, which the window keeps until it is closed. Made, not
// yet realised: the face is loaded when the button first draws its text.
HFONT StandardFont() {
  const LOGFONTW face = ui::LogicalFont(ui::Win32FontOf(ui::DesignFont::kStandard));
  return CreateFontIndirectW(&face);
}

void AddExitButton(HWND window) {
  const INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  const ui::ControlDesign& design = ExitButton();
  HWND button = CreateWindowExW(0, WC_BUTTONW, device::Utf16(design.text).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                design.place.left, design.place.top, design.place.width,
                                design.place.height, window, nullptr, nullptr, nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(StandardFont()), FALSE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  try {
    return bench::ShowReferenceWindow(bench::Clock::now(), instance, show_command,
                                      {"InitCommonControlsEx and the button", AddExitButton});
  } catch (const std::exception& error) {
    // startup-benchmark then reports that this program showed no window.
    std::fprintf(stderr, "one-button-window: %s\n", error.what());
    return 1;
  }
}
