// The panel's main window on the Win32 API: the design, worked by the panel logic.
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "device/Device.h"
#include "panel/Controls.h"
#include "ui/win32/Design.h"

namespace ui {

// The design's fonts at the system's resolution, for as long as the window uses them.
class DesignFonts {
 public:
  explicit DesignFonts(int dpi);
  ~DesignFonts();
  DesignFonts(const DesignFonts&) = delete;
  DesignFonts& operator=(const DesignFonts&) = delete;

  HFONT operator[](DesignFont font) const { return fonts_[static_cast<size_t>(font)]; }

 private:
  std::array<HFONT, 5> fonts_{};
};

class Form1 final : public panel::TForm {
 public:
  // Builds the window in its design state, not yet shown, and ties it to the panel logic;
  // nothing is called on the device until the user acts. Throws std::runtime_error naming the
  // control or resource that could not be made.
  explicit Form1(device::Device& device);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Shows the window with the first control in the tab order focused.
  void Show(int show_command);
  void Close() override;
  // Runs the message loop, with the dialog keys (Tab, arrows, Enter) moving between the
  // controls, until the window is gone; returns the program's exit code.
  int Run();

  HWND Window() const { return window_; }
  // The window of a control by its design name, or nullptr for a name the design lacks.
  HWND Find(std::string_view name) const;
  // The system's resolution the window was laid out for.
  int Dpi() const { return dpi_; }

 private:
  struct Controls;

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  HWND CreateControl(const ControlDesign& design);
  int Scaled(int pixels) const { return MulDiv(pixels, dpi_, kDesignDpi); }

  int dpi_;
  DesignFonts fonts_;
  HWND window_ = nullptr;
  std::map<std::string, HWND, std::less<>> windows_;
  std::unique_ptr<Controls> controls_;
  bool closed_ = false;
};

}  // namespace ui
