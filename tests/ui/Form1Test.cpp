// The real window worked by mouse and keyboard against a recording device: the log, the
// captions, the enabled controls and the library calls.
#include "ui/qt/Form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>

#include "support/Design.h"
#include "support/LogLines.h"
#include "support/RecordingDevice.h"
#include "support/UserInput.h"

namespace {

using test_support::ChannelLine;
using test_support::Click;
using test_support::CountLine;
using test_support::DragHandle;
using test_support::EnabledControls;
using test_support::Find;
using test_support::LevelLine;
using test_support::LogLines;
using test_support::LogLinesSince;
using test_support::PressKey;
using test_support::RecordingDevice;
using test_support::Trace;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What can be used while the device is stopped: starting it and leaving the program.
const QString kIdle = QStringLiteral("Button1 Button5");
// What is enabled once the channel count has been sent, in the order EnabledControls gives: names
// sorted, then the timer.
const QString kConfigured = QStringLiteral(
    "Button2 Button3 Button4 Button5 Button6 Button7 Button8 Button9 TrackBar1 TrackBar2 "
    "TrackBar3 Timer1");

class Form1Test : public ::testing::Test {
 protected:
  // Each test gets its own window, already active, because PressKey throws when a slider cannot
  // take the focus.
  Form1Test() { test_support::ShowActive(form); }

  // The library calls so far, without the IR timer's polls, whose number depends on time.
  Trace Calls() const {
    // Polls are dropped from a copy; the trace itself keeps them, so tests that compare it
    // directly also prove that no poll happened.
    Trace calls;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(calls),
                 [](const std::string& call) { return call != "call GetIrCode()"; });
    return calls;
  }

  std::string Caption(const char* label) const {
    return Find<QLabel>(form, label).text().toStdString();
  }

  QSlider& Slider(const char* name) const { return Find<QSlider>(form, name); }

  // Brings the window to the kConfigured state and forgets the calls that took. The log is not
  // cleared, so a test that checks new lines must note the line count first.
  void StartAndConfigure() {
    Click(form, "Button1");
    Click(form, "Button2");
    trace.clear();
  }

  // The order matters: the device records into the trace and the form calls the device, so each is
  // built after what it uses and destroyed before it.
  Trace trace;
  RecordingDevice device{trace};
  ui::Form1 form{device};
};

TEST_F(Form1Test, StartsIdleWithTheDesignTextsAndCallsNothing) {
  EXPECT_EQ(EnabledControls(form), kIdle);
  EXPECT_THAT(LogLines(form), ElementsAre(test_support::kFirstLogLine));
  for (const test_support::LabelDesign& label : test_support::kLabelDesigns) {
    EXPECT_EQ(Caption(label.name), label.caption);
  }
  EXPECT_EQ(Caption("Label4"), "GetIrCode на таймере");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Это программа вызывает DLL и передает ей данные."));
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1").currentWidget()->objectName(), "TabSheet2");
  for (const auto& [name, minimum, maximum, position] : test_support::kSliderDesigns) {
    EXPECT_EQ(Slider(name).minimum(), minimum) << name;
    EXPECT_EQ(Slider(name).maximum(), maximum) << name;
    EXPECT_EQ(Slider(name).value(), position) << name;
  }
  const QTimer& timer = Find<QTimer>(form, "Timer1");
  EXPECT_EQ(timer.interval(), 150);
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  // Compared without the filter: building and showing the window must not even poll.
  EXPECT_THAT(trace, IsEmpty());
}

TEST_F(Form1Test, AWholeSessionLogsAndCallsInOrder) {
  Click(form, "Button1");
  EXPECT_EQ(EnabledControls(form), "Button2 Button4 Button5 TrackBar1");
  Click(form, "Button2");
  EXPECT_EQ(EnabledControls(form), kConfigured);
  // The three keys move the count from 64 to 63, the channel from 16 to 17 and the level from 128
  // to 130. Moving the channel sends the present level to the new one, hence SetData(17, 128)
  // before SetData(17, 130); Button3 then sends the last pair once more.
  PressKey(form, "TrackBar1", Qt::Key_Left);
  PressKey(form, "TrackBar2", Qt::Key_Right);
  PressKey(form, "TrackBar3", Qt::Key_PageUp);
  Click(form, "Button3");
  Click(form, "Button6");
  // The same button is clicked with the device answering and then not, so both log lines appear
  // one after the other.
  device.connected = false;
  Click(form, "Button6");
  Click(form, "Button7");
  // Checked at once, while Button7 is the last action to have set the captions.
  EXPECT_EQ(Caption("Label2"), test_support::kAllChannelsCaption);
  Click(form, "Button8");
  // A four-digit count: the log is expected to show 1000 as 000, its last three digits.
  device.max_channels = 1000;
  Click(form, "Button9");
  const size_t before_packet = LogLines(form).size();
  // The packet is only queued here; a timer poll has to fetch it. The wait runs the event loop
  // until its four lines are in the log, before Button4 ends the polling.
  device.ir_packets.push_back({0, 1, 10, 15, 16, 127, 200, 255});
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= before_packet + 4; }));
  Click(form, "Button4");
  EXPECT_EQ(EnabledControls(form), kIdle);
  Click(form, "Button5");

  EXPECT_FALSE(form.isVisible());
  // StopDevice is expected twice, once from Button4 and once from closing the window, even though
  // the device was already stopped.
  EXPECT_THAT(Calls(),
              ElementsAre("call StartDevice()", "call SetChannelCount(64)",
                          "call SetChannelCount(63)", "call SetData(17, 128)",
                          "call SetData(17, 130)", "call SetData(17, 130)", "call Connected()",
                          "call Connected()", "call SetAllData(130)", "call EnterBootBlock()",
                          "call GetMaxChanel()", "call StopDevice()", "call StopDevice()"));
  // Neither stop leaves a line, so the packet's lines end the log.
  EXPECT_THAT(LogLines(form),
              ElementsAreArray(test_support::Joined(
                  {{test_support::kFirstLogLine},
                   test_support::kStartLines,
                   {CountLine(64), CountLine(63), ChannelLine(17), LevelLine(17, 128),
                    ChannelLine(17), LevelLine(17, 130), ChannelLine(17), LevelLine(17, 130),
                    test_support::kServerAnswersLine, test_support::kNoServerLine,
                    test_support::AllChannelsLevelLine(130), test_support::kCommandSentLine,
                    test_support::MaxChannelsLine("000")},
                   test_support::IrPacketLines("0,1,10,15,16,127,200,255", "00010A0F107FC8FF")})));
  // The captions keep the last count and level after the stop and the close.
  EXPECT_EQ(Caption("Label1"), CountLine(63));
  EXPECT_EQ(Caption("Label3"), test_support::AllChannelsLevelLine(130));
}

TEST_F(Form1Test, AKeyAtTheEndOfTheRangeRunsTheActionAgain) {
  StartAndConfigure();
  PressKey(form, "TrackBar3", Qt::Key_End);
  // Taken after End, so the log check covers three actions with two lines each, while the calls
  // below also include the one End made.
  const size_t lines = LogLines(form).size();
  // The level is already 255 and the value cannot change, yet the call must be repeated. Left does
  // the same for channel 1, after Home has moved the channel from 16 to 1.
  PressKey(form, "TrackBar3", Qt::Key_Right);
  PressKey(form, "TrackBar2", Qt::Key_Home);
  PressKey(form, "TrackBar2", Qt::Key_Left);

  EXPECT_THAT(Calls(), ElementsAre("call SetData(16, 255)", "call SetData(16, 255)",
                                   "call SetData(1, 255)", "call SetData(1, 255)"));
  EXPECT_THAT(LogLinesSince(form, lines),
              ElementsAre(ChannelLine(16), LevelLine(16, 255), ChannelLine(1), LevelLine(1, 255),
                          ChannelLine(1), LevelLine(1, 255)));
}

// Each step of the drag sends the level it reached, and letting go sends the last one again.
TEST_F(Form1Test, DraggingTheLevelSendsSetDataLive) {
  StartAndConfigure();
  QSlider& level = Slider("TrackBar3");
  // The offsets count from the press point, so the handle moves 20 pixels further at each step.
  DragHandle(level, {20, 40, 60});

  const int reached = level.value();
  EXPECT_GT(reached, 128);
  const Trace calls = Calls();
  // Three moves and the release make four calls. This is an ASSERT because the indexes below rely
  // on it.
  ASSERT_EQ(calls.size(), 4U);
  std::vector<int> levels;
  for (const std::string& call : calls) {
    int channel = 0;
    int sent = 0;
    ASSERT_EQ(std::sscanf(call.c_str(), "call SetData(%d, %d)", &channel, &sent), 2) << call;
    EXPECT_EQ(channel, 16);
    levels.push_back(sent);
  }
  // Equal neighbours pass, as the release repeats the last level. The strict comparison of the
  // first and third calls is what proves that levels were sent during the drag, not just at its
  // end.
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_GT(levels[0], 128);
  EXPECT_LT(levels[0], levels[2]);
  EXPECT_EQ(levels[2], reached);
  EXPECT_EQ(levels[3], reached);
  EXPECT_EQ(Caption("Label3"), LevelLine(16, reached));
}

TEST_F(Form1Test, TheCountSliderClampsTheChannelSlider) {
  StartAndConfigure();
  const size_t lines = LogLines(form).size();
  // With the count at 1 the channel slider's maximum drops to 1, which pulls its value down from
  // 16. That move sends its own SetData(1, 128), and it comes before SetChannelCount(1) in the
  // calls and in the log.
  PressKey(form, "TrackBar1", Qt::Key_Home);
  EXPECT_EQ(Slider("TrackBar2").value(), 1);
  EXPECT_EQ(Slider("TrackBar2").maximum(), 1);
  // Raising the count widens the range but leaves the channel at 1, so no SetData goes with
  // SetChannelCount(512).
  PressKey(form, "TrackBar1", Qt::Key_End);
  EXPECT_EQ(Slider("TrackBar2").value(), 1);
  EXPECT_EQ(Slider("TrackBar2").maximum(), 512);
  PressKey(form, "TrackBar2", Qt::Key_End);

  EXPECT_THAT(Calls(), ElementsAre("call SetData(1, 128)", "call SetChannelCount(1)",
                                   "call SetChannelCount(512)", "call SetData(512, 128)"));
  EXPECT_THAT(LogLinesSince(form, lines),
              ElementsAre(ChannelLine(1), LevelLine(1, 128), CountLine(1), CountLine(512),
                          ChannelLine(512), LevelLine(512, 128)));
}

TEST_F(Form1Test, StopEndsPollingAndAStartNeedsTheCountAgain) {
  StartAndConfigure();
  Click(form, "Button4");
  EXPECT_EQ(EnabledControls(form), kIdle);
  Click(form, "Button1");
  // The channel and level sliders stay disabled and the timer stays off until Button2 sends the
  // count again, just as after the first start.
  EXPECT_EQ(EnabledControls(form), "Button2 Button4 Button5 TrackBar1");
  EXPECT_THAT(Calls(), ElementsAre("call StopDevice()", "call StartDevice()"));
}

// ChannelCount turns the timer on each time; a running timer must not begin its period anew,
// or a user working the count slider would starve the IR monitor.
TEST_F(Form1Test, ChannelCountAgainKeepsTheRunningTimersPeriod) {
  StartAndConfigure();
  const QTimer& timer = Find<QTimer>(form, "Timer1");
  EXPECT_EQ(timer.interval(), 150);
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  // Waits until at least 50 of the 150 ms have passed. Without that gap a restarted timer could
  // not be told from one that kept running, so the test stops here if it is never seen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer.remainingTime() <= 100; }, 1000));
  const int remaining = timer.remainingTime();
  Click(form, "Button2");
  EXPECT_TRUE(timer.isActive());
  // With 90 ms left, for example, a restarted timer would read about 150 and fail, while one left
  // alone reads 90 or less.
  EXPECT_LE(timer.remainingTime(), remaining);
}

TEST_F(Form1Test, ClosingCallsStopDeviceOnceWhicheverWayTheWindowCloses) {
  form.close();
  EXPECT_FALSE(form.isVisible());
  // Closing a window that is already hidden must not stop the device a second time. The first
  // close does call StopDevice, although the device was never started.
  form.close();
  EXPECT_THAT(trace, ElementsAre("call StopDevice()"));
}

TEST_F(Form1Test, ExitClosesTheWindowThroughFormClose) {
  Click(form, "Button5");
  EXPECT_FALSE(form.isVisible());
  // The same single call as a plain close, so the button adds no stop of its own.
  EXPECT_THAT(trace, ElementsAre("call StopDevice()"));
}

// The user may type anywhere in the log; the panel still adds whole lines at its end and
// shows the newest.
TEST_F(Form1Test, TheLogAppendsBelowWhatTheUserTypedAndScrollsToIt) {
  QPlainTextEdit& memo = Find<QPlainTextEdit>(form, "Memo1");
  EXPECT_FALSE(memo.isReadOnly());
  EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  memo.setFocus();
  QTextCursor cursor = memo.textCursor();
  cursor.movePosition(QTextCursor::End);
  memo.setTextCursor(cursor);
  QTest::keyClicks(&memo, "typed");
  // The cursor is left at the start, away from the end, so the test fails if the panel inserts its
  // lines at the cursor.
  cursor.movePosition(QTextCursor::Start);
  memo.setTextCursor(cursor);
  // Each start adds two lines and each stop none, so 30 rounds and the first line make 61.
  for (int i = 0; i < 30; ++i) {
    Click(form, "Button1");
    Click(form, "Button4");
  }
  const std::vector<std::string> lines = LogLines(form);
  EXPECT_EQ(lines.front(), std::string(test_support::kFirstLogLine) + "typed");
  EXPECT_EQ(lines.size(), 61U);
  EXPECT_EQ(lines.back(), test_support::kStartLines.back());
  const QScrollBar& scroll_bar = *memo.verticalScrollBar();
  // The log must be taller than the view; otherwise value and maximum would both be 0 and the next
  // check would prove nothing.
  EXPECT_GT(scroll_bar.maximum(), 0);
  EXPECT_EQ(scroll_bar.value(), scroll_bar.maximum());
}

}  // namespace
