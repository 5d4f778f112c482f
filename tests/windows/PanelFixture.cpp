/*
 * Works the panel's window from the test's own process and steers the session DLL behind it. The
 * DLL file is bound as a device and also opened for its test exports, which set its answers and
 * return its journal as text. Window methods look a control up by its design name in form_ and
 * pass the handle on to a driver function or to Win32. GetFocus sees just the calling thread's
 * windows, so a Panel has to be used on the thread that made it.
 */
#include "tests/windows/PanelFixture.h"

#include <algorithm>

#include "device/WindowsText.h"
#include "tests/windows/WindowDriver.h"

namespace window_testing {
namespace {

Lines SplitLines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    // With no newline left, find gives npos and min turns it into the text's end, so an unfinished
    // last line is kept. For "a\nb\n" start reaches 4, the size, after "b", and no empty line is
    // added.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string Joined(const Lines& lines, const char* separator) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : separator) + line;
  }
  return text;
}

// file_ has to stay declared ahead of the other two members: members are initialized in
// declaration order, and both of them read it.
SessionLibrary::SessionLibrary()
    : file_(device::PathText(device::ProgramFolder() / "session" / "Z7315d.dll")),
      device_(device::LibraryDevice::BindFile(file_)),
      exports_(device::SharedLibrary::Open(file_)) {}

Lines SessionLibrary::Calls() const {
  Lines calls;
  for (const std::string& call : SplitLines(Export<const char* (*)()>("TestJournal")())) {
    if (call != "call GetIrCode()") {
      calls.push_back(call);
    }
  }
  return calls;
}

void SessionLibrary::SetConnected(bool connected) const {
  Export<void (*)(uint8_t)>("TestSetConnected")(connected ? 1 : 0);
}

void SessionLibrary::SetMaxChanel(int32_t answer) const {
  Export<void (*)(int32_t)>("TestSetMaxChanel")(answer);
}

void SessionLibrary::QueueIrCode(const device::IrPacket& bytes) const {
  Export<void (*)(const uint8_t*)>("TestQueueIrCode")(bytes.data());
}

Panel::Panel(device::Device& device) : form_(device) {
  form_.Show(SW_SHOWNORMAL);
  SetForegroundWindow(form_.Window());
  Pump(form_.Window());
}

bool Panel::Click(const char* button) {
  // Qualified because the member Click hides the free function of the same name.
  return window_testing::Click(Window(), form_.Find(button));
}

void Panel::PressKey(const char* control, UINT key) {
  window_testing::PressKey(Window(), form_.Find(control), key);
}

void Panel::PressKeyOnFocus(UINT key) {
  HWND focus = GetFocus();
  window_testing::PressKey(Window(), focus != nullptr ? focus : Window(), key);
}

std::string Panel::Focused() const {
  HWND focus = GetFocus();
  for (const ui::ControlDesign& control : ui::Form1Design()) {
    if (focus != nullptr && design::IsOnScreen(control.kind) && focus == form_.Find(control.name)) {
      return control.name;
    }
  }
  return focus == nullptr ? "nothing" : "a window outside the design";
}

Lines Panel::Log() const { return LogLines(form_.Find("Memo1")); }

std::string Panel::Caption(const char* control) const {
  return device::Utf8(Text(form_.Find(control)));
}

std::string Panel::EnabledControls() const {
  static const char* const kNames[] = {"Button1", "Button2",   "Button3",   "Button4",
                                       "Button5", "Button6",   "Button7",   "Button8",
                                       "Button9", "TrackBar1", "TrackBar2", "TrackBar3"};
  Lines enabled;
  for (const char* name : kNames) {
    if (IsWindowEnabled(form_.Find(name))) {
      enabled.emplace_back(name);
    }
  }
  return Joined(enabled, " ");
}

}  // namespace window_testing
