/*
 * Carries the panel's operations to Qt widgets and Qt's signals back to the panel's handlers. The
 * connections capture the wrapper but end with the widget, so a wrapper must outlive any signal
 * its widget can still emit.
 */
#include "ui/qt/QtControls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "ui/qt/TrackBarSlider.h"

namespace ui {

QtButton::QtButton(QAbstractButton& button) : button_(button) {
  QObject::connect(&button_, &QAbstractButton::clicked, &button_,
                   [this] { panel::Raise(OnClick); });
}

void QtButton::SetEnabled(bool enabled) { button_.setEnabled(enabled); }

QtTrackBar::QtTrackBar(TrackBarSlider& slider) : slider_(slider) {
  QObject::connect(&slider_, &TrackBarSlider::changeNotified, &slider_,
                   [this] { panel::Raise(OnChange); });
}

void QtTrackBar::SetEnabled(bool enabled) { slider_.setEnabled(enabled); }

int QtTrackBar::Position() const { return slider_.value(); }

// QSlider keeps the value in range and emits valueChanged before returning when it moved.
void QtTrackBar::SetPosition(int position) { slider_.setValue(position); }

// A maximum below the position pulls the position down and raises OnChange: at 80, a maximum of 50
// leaves 50.
void QtTrackBar::SetMax(int max) { slider_.setMaximum(max); }

QtLabel::QtLabel(QLabel& label) : label_(label) {}

void QtLabel::SetCaption(const std::string& caption) {
  label_.setText(QString::fromStdString(caption));
  label_.adjustSize();
}

QtMemo::QtMemo(QPlainTextEdit& memo) : memo_(memo) {}

void QtMemo::AppendLine(const std::string& line) {
  memo_.appendPlainText(QString::fromStdString(line));
  QScrollBar& scroll_bar = *memo_.verticalScrollBar();
  // appendPlainText follows new text only when the view was already at the bottom; the maximum is
  // read after appending, so it includes the new line.
  scroll_bar.setValue(scroll_bar.maximum());
}

QtTimer::QtTimer(QTimer& timer) : timer_(timer) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { panel::Raise(OnTimer); });
}

void QtTimer::SetEnabled(bool enabled) {
  if (!enabled) {
    timer_.stop();
  } else if (!timer_.isActive()) {
    // Starting a running QTimer begins its interval again, so frequent enabling could hold off the
    // tick.
    timer_.start();
  }
}

}  // namespace ui
