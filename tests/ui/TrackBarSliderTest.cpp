// The slider's change notifications, input by input: once per move, once per user input that
// moves nothing, never twice, and always with the new value in place.
#include "ui/qt/TrackBarSlider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>
#include <ostream>
#include <vector>

#include "support/CaseNames.h"
#include "support/UserInput.h"

namespace {

using test_support::PrintTo;

using ::testing::ElementsAreArray;

// Feeds a slider one input per case and compares the values read at its change notifications with
// the expected list. The fixture prepares the slider and starts recording; the case's function
// then drives it by key, wheel, mouse, accessibility or direct setter. The list is compared whole,
// so a missing, doubled or stale notification fails the case.
constexpr int kMinimum = 0;
constexpr int kMaximum = 20;

void Key(ui::TrackBarSlider& slider, Qt::Key key) { QTest::keyClick(&slider, key); }

// An angle delta of 120 is one notch of an ordinary wheel. The cases expect it to move the value
// by 2, from 10 to 12. sendEvent delivers at once, so the slider has handled the event when this
// returns.
void WheelUp(ui::TrackBarSlider& slider) {
  const QPointF inside = QPointF(slider.rect().center());
  QWheelEvent wheel(inside, slider.mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&slider, &wheel);
}

// A failed ASSERT_NE leaves only this helper, which must return void for that; the test body still
// goes on to compare the notifications.
void SetByAccessibility(ui::TrackBarSlider& slider, int value) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->valueInterface(), nullptr);
  accessible->valueInterface()->setCurrentValue(value);
}

// A list holding just the start value means the input is reported though nothing moved; an empty
// list demands silence.
struct NotificationCase {
  const char* name;
  int start;
  std::function<void(ui::TrackBarSlider&)> input;
  std::vector<int> notifiedValues;  // the value seen at each notification
};

class TrackBarSliderTest : public ::testing::TestWithParam<NotificationCase> {
 protected:
  TrackBarSliderTest() {
    slider.setRange(kMinimum, kMaximum);
    slider.setSingleStep(1);
    slider.setPageStep(2);
    slider.setTickPosition(QSlider::TicksBelow);
    slider.setGeometry(0, 0, 409, 41);
    slider.setValue(GetParam().start);
    // Connected after the start value is set, since moving the slider to 10 would itself be
    // recorded. The value is read inside the slot, so a notification sent ahead of the change
    // would record the old value.
    QObject::connect(&slider, &ui::TrackBarSlider::changeNotified,
                     [this] { notified.push_back(slider.value()); });
    test_support::ShowActive(slider);
    slider.setFocus();
  }

  ui::TrackBarSlider slider;
  std::vector<int> notified;
};

TEST_P(TrackBarSliderTest, NotifiesOncePerInput) {
  GetParam().input(slider);
  EXPECT_THAT(notified, ElementsAreArray(GetParam().notifiedValues));
}

// User input that moves nothing is still reported: Right at 20 expects {20}. A setter that changes
// nothing is not: setValue(10) at 10 expects {}. Clamping counts as one move, so setValue(99)
// gives {20} and setMaximum(4) pulls 10 down to {4}.
const NotificationCase kCases[] = {
    {"RightKeyStepsOne", 10, [](auto& s) { Key(s, Qt::Key_Right); }, {11}},
    {"LeftKeyStepsOne", 10, [](auto& s) { Key(s, Qt::Key_Left); }, {9}},
    {"PageUpStepsTwo", 10, [](auto& s) { Key(s, Qt::Key_PageUp); }, {12}},
    {"PageDownStepsTwo", 10, [](auto& s) { Key(s, Qt::Key_PageDown); }, {8}},
    {"RightKeyAtTheMaximumNotifiesUnmoved",
     kMaximum,
     [](auto& s) { Key(s, Qt::Key_Right); },
     {kMaximum}},
    {"LeftKeyAtTheMinimumNotifiesUnmoved",
     kMinimum,
     [](auto& s) { Key(s, Qt::Key_Left); },
     {kMinimum}},
    {"EndKeyAtTheMaximumNotifiesUnmoved",
     kMaximum,
     [](auto& s) { Key(s, Qt::Key_End); },
     {kMaximum}},
    {"AKeyThatIsNoSliderKeyIsSilent", 10, [](auto& s) { Key(s, Qt::Key_A); }, {}},
    {"WheelMoves", 10, WheelUp, {12}},
    {"WheelAtTheMaximumNotifiesUnmoved", kMaximum, WheelUp, {kMaximum}},
    {"GrooveClickPagesOnce", 10, [](auto& s) { test_support::ClickGroove(s, 30); }, {12}},
    {"GrooveClickLeftPagesOnceDown", 10, [](auto& s) { test_support::ClickGroove(s, -30); }, {8}},
    {"ReleasingTheHandleEndsADragEvenUnmoved",
     10,
     [](auto& s) { test_support::DragHandle(s, {}); },
     {10}},
    {"SetValueMoves", 10, [](auto& s) { s.setValue(5); }, {5}},
    {"SetValueOutOfRangeClampsAndMoves", 10, [](auto& s) { s.setValue(99); }, {kMaximum}},
    {"SetValueToTheSameValueIsSilent", 10, [](auto& s) { s.setValue(10); }, {}},
    {"LoweringTheMaximumBelowTheValueMovesIt", 10, [](auto& s) { s.setMaximum(4); }, {4}},
    {"AccessibilityMoves", 10, [](auto& s) { SetByAccessibility(s, 7); }, {7}},
};

INSTANTIATE_TEST_SUITE_P(Inputs, TrackBarSliderTest, ::testing::ValuesIn(kCases),
                         test_support::ByCaseName());

}  // namespace
