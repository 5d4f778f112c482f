// Controls that behave as the panel's window platform does, recording what the panel does to
// them into the same trace as the device's calls.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panel/Controls.h"
#include "panel/Unit1.h"
#include "support/Design.h"
#include "support/LogLines.h"
#include "support/RecordingDevice.h"

namespace test_support {

// How the trace records a line added to the log, and a label's new caption.
inline std::string LogEntry(const std::string& line) { return "log " + line; }
// Keeps the order and makes one entry a line, so expected log lines can be set beside a recorded
// trace: the line "a" becomes "log a".
inline Trace LogEntries(const Lines& lines) {
  Trace entries;
  std::transform(lines.begin(), lines.end(), std::back_inserter(entries), LogEntry);
  return entries;
}
inline std::string CaptionEntry(const std::string& label, const std::string& caption) {
  return "caption " + label + " " + caption;
}

// Starts disabled until SetEnabled(true). Neither enabling nor clicking writes to the trace here;
// a click shows there only through what its handler does.
class FakeButton final : public panel::TButton {
 public:
  void SetEnabled(bool value) override { enabled = value; }
  // A user's click: only an enabled button reacts.
  void Click() {
    if (enabled) {
      panel::Raise(OnClick);
    }
  }

  bool enabled = false;
};

// Keeps position_ private so that a move goes through SetPosition or UserMovesTo, which both clamp
// it to min..max. The design's starting position is taken as it is and raises nothing.
class FakeTrackBar final : public panel::TTrackBar {
 public:
  explicit FakeTrackBar(const SliderDesign& design)
      : min(design.minimum), max(design.maximum), position_(design.position) {}

  void SetEnabled(bool value) override { enabled = value; }
  int Position() const override { return position_; }
  // Compares after clamping, so a request beyond the end is no change when the slider is already
  // there: at 10 of 0..10, SetPosition(15) raises nothing. The position is stored before OnChange,
  // so a handler that reads Position() sees the new value, and one that sets the same value again
  // does not recurse.
  void SetPosition(int position) override {
    const int clamped = std::clamp(position, min, max);
    if (clamped != position_) {
      position_ = clamped;
      panel::Raise(OnChange);
    }
  }
  // Lowering the maximum can move the slider: at 80, SetMax(50) clamps it to 50 and raises
  // OnChange once, while SetMax(90) leaves it at 80 in silence. maximum must not be below min,
  // since std::clamp requires ordered bounds.
  void SetMax(int maximum) override {
    max = maximum;
    SetPosition(position_);
  }
  // A change notification from the user: it raises OnChange whether the position moved or not.
  void UserMovesTo(int position) {
    if (enabled) {
      position_ = std::clamp(position, min, max);
      panel::Raise(OnChange);
    }
  }

  bool enabled = false;
  int min;
  int max;

 private:
  int position_;
};

// Holds the trace by reference, so the trace must outlive the label. The design caption is set
// without an entry.
class FakeLabel final : public panel::TLabel {
 public:
  FakeLabel(const LabelDesign& design, Trace& trace)
      : caption(design.caption), name_(design.name), trace_(trace) {}
  // Records every call, even one that repeats the caption already shown.
  void SetCaption(const std::string& text) override {
    caption = text;
    trace_.push_back(CaptionEntry(name_, text));
  }

  std::string caption;

 private:
  std::string name_;
  Trace& trace_;
};

class FakeMemo final : public panel::TMemo {
 public:
  explicit FakeMemo(Trace& trace) : trace_(trace) {}
  void AppendLine(const std::string& line) override {
    lines.push_back(line);
    trace_.push_back(LogEntry(line));
  }

  // The log opens with a line that has no trace entry, so lines holds one more line than the memo
  // has recorded.
  std::vector<std::string> lines{kFirstLogLine};

 private:
  Trace& trace_;
};

class FakeTimer final : public panel::TTimer {
 public:
  void SetEnabled(bool value) override { enabled = value; }
  // One period elapsing: a timer that is off delivers nothing.
  void Elapse() {
    if (enabled) {
      panel::Raise(OnTimer);
    }
  }

  bool enabled = false;
};

class FakeForm final : public panel::TForm {
 public:
  explicit FakeForm(Trace& trace) : trace_(trace) {}
  void Close() override {
    // Recorded before OnClose is raised, so entries made by the close handler follow "close" in
    // the trace.
    trace_.push_back("close");
    panel::Raise(OnClose);
  }

 private:
  Trace& trace_;
};

// The main window in its design state.
struct FakeWindow final : panel::ControlsByName {
  // Labels, memo and form share the one trace, which keeps their entries in the order they
  // happened; it must outlive the window. Only Button1 and Button5 start enabled: the other
  // buttons, the sliders and the timer keep their default of false.
  explicit FakeWindow(Trace& trace)
      : Form1(trace),
        Label1(kLabel1Design, trace),
        Label2(kLabel2Design, trace),
        Label3(kLabel3Design, trace),
        Memo1(trace) {
    Button1.enabled = true;
    Button5.enabled = true;
  }

  panel::ControlsByName& Controls() { return *this; }

  panel::TForm& Form() override { return Form1; }
  // The panel reaches a control by its name through the interface, while a test uses the public
  // members below directly and so sees the fakes' own state, such as enabled.
  panel::TButton& Button(std::string_view name) override {
    return Named<panel::TButton>(name, {{"Button1", &Button1},
                                        {"Button2", &Button2},
                                        {"Button3", &Button3},
                                        {"Button4", &Button4},
                                        {"Button5", &Button5},
                                        {"Button6", &Button6},
                                        {"Button7", &Button7},
                                        {"Button8", &Button8},
                                        {"Button9", &Button9}});
  }
  panel::TTrackBar& TrackBar(std::string_view name) override {
    return Named<panel::TTrackBar>(
        name, {{"TrackBar1", &TrackBar1}, {"TrackBar2", &TrackBar2}, {"TrackBar3", &TrackBar3}});
  }
  panel::TLabel& Label(std::string_view name) override {
    return Named<panel::TLabel>(name,
                                {{"Label1", &Label1}, {"Label2", &Label2}, {"Label3", &Label3}});
  }
  panel::TMemo& Memo(std::string_view name) override {
    return Named<panel::TMemo>(name, {{"Memo1", &Memo1}});
  }
  panel::TTimer& Timer(std::string_view name) override {
    return Named<panel::TTimer>(name, {{"Timer1", &Timer1}});
  }

  FakeForm Form1;
  FakeButton Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9;
  FakeTrackBar TrackBar1{kTrackBar1Design};
  FakeTrackBar TrackBar2{kTrackBar2Design};
  FakeTrackBar TrackBar3{kTrackBar3Design};
  FakeLabel Label1, Label2, Label3;
  FakeMemo Memo1;
  FakeTimer Timer1;

 private:
  // Control is named explicitly by the callers, so the braced list of fakes converts to a map of
  // interface pointers. That map lasts only for the call, but the reference returned is to a
  // member of the window and stays valid as long as the window does.
  template <typename Control>
  static Control& Named(std::string_view name,
                        const std::map<std::string_view, Control*>& controls) {
    const auto found = controls.find(name);
    if (found == controls.end()) {
      // An unknown name fails loudly here instead of handing the panel a null control.
      throw std::runtime_error("the fake window has no such control: " + std::string(name));
    }
    return *found->second;
  }
};

}  // namespace test_support
