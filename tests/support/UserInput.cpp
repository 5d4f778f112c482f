/*
 * Drives widgets with synthesised Qt mouse and key events, and reads the log and the enabled state
 * back. Controls are found by object name through Find, while the two slider mouse functions take
 * the slider itself and aim from the handle rectangle its style computes. ShowActive has to run
 * before PressKey, since a widget reports the focus only in the active window. The log readers
 * return copies, so a test can keep a line count and later ask for what came after it.
 */
#include "support/UserInput.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>

namespace test_support {
namespace {

// Anchored at both ends with a single digit, so labels, pages and Qt's inner widgets do not match.
const QRegularExpression kControlName(QStringLiteral("^(Button|TrackBar)[0-9]$"));

// The slider's own initStyleOption is protected, so the option is filled from public getters. The
// style places the handle from the range and sliderPosition.
QRect HandleRect(const QSlider& slider) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = slider.orientation();
  option.maximum = slider.maximum();
  option.minimum = slider.minimum();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  option.upsideDown = slider.invertedAppearance();
  option.direction = slider.layoutDirection();
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                        &slider);
}

}  // namespace

QPoint HandleCenter(const QSlider& slider) { return HandleRect(slider).center(); }

void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) {
    throw std::runtime_error("the window never became active");
  }
}

void Click(const QWidget& root, const char* button) {
  QTest::mouseClick(&Find<QAbstractButton>(root, button), Qt::LeftButton);
}

void PressKey(const QWidget& root, const char* slider, Qt::Key key) {
  QSlider& target = Find<QSlider>(root, slider);
  target.setFocus(Qt::TabFocusReason);
  // A disabled slider does not take the focus, so this also stops a test that works a control too
  // early.
  if (!target.hasFocus()) {
    throw std::runtime_error(std::string(slider) + " cannot take the focus");
  }
  QTest::keyClick(&target, key);
}

void DragHandle(QSlider& slider, const std::vector<int>& offsets) {
  const QPoint start = HandleCenter(slider);
  QTest::mousePress(&slider, Qt::LeftButton, {}, start);
  for (int offset : offsets) {
    QTest::mouseMove(&slider, start + QPoint(offset, 0));
  }
  // Releasing at the last offset keeps the value the drag reached; with no offsets the release
  // falls on the press point.
  const int last = offsets.empty() ? 0 : offsets.back();
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, start + QPoint(last, 0));
}

void ClickGroove(QSlider& slider, int pixels_beyond_handle) {
  const QRect handle = HandleRect(slider);
  // QRect's right() is the last pixel inside, so with a handle from 100 to 110, 5 clicks at 115
  // and -5 at 95, while 0 still hits the handle.
  const int x = pixels_beyond_handle >= 0 ? handle.right() + pixels_beyond_handle
                                          : handle.left() + pixels_beyond_handle;
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, handle.center().y()));
}

std::vector<std::string> LogLines(const QWidget& root) {
  std::vector<std::string> lines;
  // Empty parts are kept, so an empty log gives one empty line.
  for (const QString& line : Find<QPlainTextEdit>(root, "Memo1").toPlainText().split('\n')) {
    lines.push_back(line.toStdString());
  }
  return lines;
}

std::vector<std::string> LogLinesSince(const QWidget& root, size_t lines) {
  std::vector<std::string> all = LogLines(root);
  // The clamp gives an empty result when the log is shorter than the count.
  all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(lines, all.size())));
  return all;
}

QString EnabledControls(const QWidget& root) {
  QStringList names;
  for (const QWidget* widget : root.findChildren<QWidget*>()) {
    if (kControlName.match(widget->objectName()).hasMatch() && widget->isEnabled()) {
      names << widget->objectName();
    }
  }
  std::sort(names.begin(), names.end());
  // Added after the sort, so Timer1 stays last instead of landing before the TrackBar names.
  if (Find<QTimer>(root, "Timer1").isActive()) {
    names << QStringLiteral("Timer1");
  }
  return names.join(QLatin1Char(' '));
}

}  // namespace test_support
