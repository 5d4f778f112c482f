// The window operations the panel logic needs, one small interface per kind of control.
// A window toolkit implements them; the logic never sees the toolkit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace panel {

// An event handler; an empty one is simply not run.
using TNotifyEvent = std::function<void()>;

inline void Raise(const TNotifyEvent& event) {
  if (event) {
    event();
  }
}

class TEnablable {
 public:
  virtual ~TEnablable() = default;
  virtual void SetEnabled(bool enabled) = 0;
};

class TButton : public TEnablable {
 public:
  TNotifyEvent OnClick;
};

// A slider. SetPosition keeps the value within the range and, when the position actually
// changes, raises OnChange before it returns. SetMax keeps the position within the new range.
// The toolkit also raises OnChange for every change notification from the user, moved or not.
class TTrackBar : public TEnablable {
 public:
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetMax(int max) = 0;

  TNotifyEvent OnChange;
};

class TLabel {
 public:
  virtual ~TLabel() = default;
  virtual void SetCaption(const std::string& caption) = 0;
};

// The event log: it only ever grows by whole lines at its end.
class TMemo {
 public:
  virtual ~TMemo() = default;
  virtual void AppendLine(const std::string& line) = 0;
};

// Turning a running timer on again keeps its period.
class TTimer : public TEnablable {
 public:
  TNotifyEvent OnTimer;
};

// The main window. Close raises OnClose once, then the program ends.
class TForm {
 public:
  virtual ~TForm() = default;
  virtual void Close() = 0;

  TNotifyEvent OnClose;
};

// The window's controls by their design names: a toolkit makes every control from the design
// and gives the logic each by its name, of the kind asked for. A name the design lacks, or gives
// to a control of another kind, throws std::runtime_error naming it. What it gives lives as long
// as the window.
class ControlsByName {
 public:
  virtual ~ControlsByName() = default;
  virtual TForm& Form() = 0;
  virtual TButton& Button(std::string_view name) = 0;
  virtual TTrackBar& TrackBar(std::string_view name) = 0;
  virtual TLabel& Label(std::string_view name) = 0;
  virtual TMemo& Memo(std::string_view name) = 0;
  virtual TTimer& Timer(std::string_view name) = 0;
};

}  // namespace panel
