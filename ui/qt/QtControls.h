// The panel's window operations implemented on Qt widgets.
#pragma once

#include <string>

#include "panel/Controls.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace ui {

class TrackBarSlider;

// Raises OnClick for every click, by mouse or keyboard.
class QtButton final : public panel::TButton {
 public:
  explicit QtButton(QAbstractButton& button);
  void SetEnabled(bool enabled) override;

 private:
  QAbstractButton& button_;
};

// Raises OnChange whenever the slider notifies a change (see TrackBarSlider).
class QtTrackBar final : public panel::TTrackBar {
 public:
  explicit QtTrackBar(TrackBarSlider& slider);
  void SetEnabled(bool enabled) override;
  int Position() const override;
  void SetPosition(int position) override;
  void SetMax(int max) override;

 private:
  TrackBarSlider& slider_;
};

// Sizes the label to its new text, as the design's self-sizing labels do.
class QtLabel final : public panel::TLabel {
 public:
  explicit QtLabel(QLabel& label);
  void SetCaption(const std::string& caption) override;

 private:
  QLabel& label_;
};

// Appends below everything, whatever the user typed or where the cursor is, and scrolls so the
// new line shows.
class QtMemo final : public panel::TMemo {
 public:
  explicit QtMemo(QPlainTextEdit& memo);
  void AppendLine(const std::string& line) override;

 private:
  QPlainTextEdit& memo_;
};

// Raises OnTimer on every tick; enabling a running timer leaves its period alone.
class QtTimer final : public panel::TTimer {
 public:
  explicit QtTimer(QTimer& timer);
  void SetEnabled(bool enabled) override;

 private:
  QTimer& timer_;
};

}  // namespace ui
