// What the window's tests share: the session DLL bound as the panel binds it, and the window
// shown and worked as a user works it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "device/LibraryDevice.h"
#include "ui/win32/Form1.h"

namespace window_testing {

using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines, const char* separator);

// The session DLL in session/ beside this program, with its test exports.
class SessionLibrary {
 public:
  SessionLibrary();

  device::Device& Device() { return *device_; }
  // The calls so far, without the IR timer's polls, whose number depends on time.
  Lines Calls() const;
  void SetConnected(bool connected) const;
  void SetMaxChanel(int32_t answer) const;
  void QueueIrCode(const device::IrPacket& bytes) const;

 private:
  template <typename Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(exports_->Symbol(name));
  }

  std::string file_;
  std::unique_ptr<device::LibraryDevice> device_;
  std::unique_ptr<device::SharedLibrary> exports_;
};

class Panel {
 public:
  explicit Panel(device::Device& device);

  HWND operator[](const char* name) const { return form_.Find(name); }
  HWND Window() const { return form_.Window(); }
  const ui::Form1& Form() const { return form_; }

  bool Click(const char* button);
  void PressKey(const char* control, UINT key);
  // A key pressed where the keyboard sends it: to the focused control, or to the window itself
  // when nothing in it has the focus.
  void PressKeyOnFocus(UINT key);
  // The design name of the control that has the focus; "nothing" when no window has it.
  std::string Focused() const;
  Lines Log() const;
  std::string Caption(const char* control) const;
  // The names of the buttons and track bars that can be used, in the design's order.
  std::string EnabledControls() const;

 private:
  ui::Form1 form_;
};

}  // namespace window_testing
