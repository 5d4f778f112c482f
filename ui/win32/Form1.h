// The panel's main window on the Win32 API: the design, worked by the panel logic.
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "device/Device.h"
#include "panel/Controls.h"
#include "ui/win32/DesignConversions.h"

namespace panel {
class TForm1;
}

namespace ui {

// The design's fonts at the system's resolution, for as long as the window uses them. Throws
// std::runtime_error naming a font that could not be made; those made before it are deleted.
class DesignFonts {
 public:
  explicit DesignFonts(int dpi);

  HFONT operator[](DesignFont font) const { return fonts_[static_cast<size_t>(font)].get(); }

 private:
  struct Deleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  std::array<std::unique_ptr<std::remove_pointer_t<HFONT>, Deleter>, design::kDesignFontCount>
      fonts_;
};

class Form1 final : public panel::TForm {
 public:
  // Builds the window in the design's state (the panel's own by default), not yet shown, and
  // ties it to the panel logic; nothing is called on the device until the user acts. Throws
  // std::runtime_error naming the control or resource that could not be made, and then leaves
  // no window and no font behind.
  explicit Form1(device::Device& device, std::span<const ControlDesign> design = Form1Design());
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Shows the window with the first control in the tab order focused.
  void Show(int show_command);
  void Close() override;
  // Runs the message loop, with the dialog keys (Tab, arrows, Enter) moving between the
  // controls, until the window is gone; returns the program's exit code.
  int Run();

  // The form's window; nullptr once it has closed.
  HWND Window() const { return window_.get(); }
  // The window of a control by its design name. Throws std::runtime_error naming a name the
  // design lacks.
  HWND Find(std::string_view name) const;
  // The system's resolution the window was laid out for.
  int Dpi() const { return dpi_; }

 private:
  class FormWindow;
  class Controls;

  struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
  };

  // What the form answers a message of its own window, or nothing for the window's default.
  std::optional<LRESULT> OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControl(const ControlDesign& design);
  void CreateTimer(const ControlDesign& design);

  // Any order of going is right, on a failed start too: each control's object and its window
  // untie from each other when either goes first, the logic calls nothing as it goes, and no
  // window is drawn while it is destroyed.
  int dpi_;
  DesignFonts fonts_;
  bool closed_ = false;
  std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> window_;
  std::unique_ptr<FormWindow> form_window_;
  std::map<std::string, HWND, std::less<>> windows_;
  std::unique_ptr<Controls> controls_;
  std::unique_ptr<panel::TForm1> logic_;
};

}  // namespace ui
