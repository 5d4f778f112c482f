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

#include "UserInput.h"
#include "support/RecordingDevice.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::RecordingDevice;
using testing_support::Trace;
using ui_testing::Click;
using ui_testing::DragHandle;
using ui_testing::EnabledControls;
using ui_testing::Find;
using ui_testing::LogLines;
using ui_testing::PressKey;

const QString kIdle = QStringLiteral("Button1 Button5");
const QString kConfigured = QStringLiteral(
    "Button2 Button3 Button4 Button5 Button6 Button7 Button8 Button9 TrackBar1 TrackBar2 "
    "TrackBar3 Timer1");
const QString kFirstLine = QStringLiteral("Для начала работы нажмите кнопку   -   Start");
const QString kStartLine1 =
    QStringLiteral("Теперь задайте количество каналов кнопкой   -  ChannelCount");
const QString kStartLine2 = QStringLiteral("Таймер опроса ИК активируется после ее нажатия");

class Form1Test : public ::testing::Test {
 protected:
  Form1Test() { ui_testing::ShowActive(form); }

  // The library calls so far, without the IR timer's polls, whose number depends on time.
  Trace Calls() const {
    Trace calls;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(calls),
                 [](const std::string& call) { return call != "call GetIrCode()"; });
    return calls;
  }

  // The log lines added since the log had the given number of lines.
  QStringList LogSince(qsizetype lines) const { return LogLines(form).mid(lines); }

  QString Caption(const char* label) const { return Find<QLabel>(form, label).text(); }

  QSlider& Slider(const char* name) const { return Find<QSlider>(form, name); }

  void StartAndConfigure() {
    Click(form, "Button1");
    Click(form, "Button2");
    trace.clear();
  }

  Trace trace;
  RecordingDevice device{trace};
  ui::Form1 form{device};
};

TEST_F(Form1Test, StartsIdleWithTheDesignTextsAndCallsNothing) {
  EXPECT_EQ(EnabledControls(form), kIdle);
  EXPECT_THAT(LogLines(form), ElementsAre(kFirstLine));
  EXPECT_EQ(Caption("Label1"), QStringLiteral("Каналов у нас - > 64 "));
  EXPECT_EQ(Caption("Label2"), QStringLiteral("Работаем мы с каналом номер - > 16"));
  EXPECT_EQ(Caption("Label3"), QStringLiteral("Мы присваиваем каналу номер 16 значение - > 128"));
  EXPECT_EQ(Caption("Label4"), QStringLiteral("GetIrCode на таймере"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Это программа вызывает DLL и передает ей данные."));
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1").currentWidget()->objectName(), "TabSheet2");
  const std::vector<std::tuple<const char*, int, int, int>> sliders = {
      {"TrackBar1", 1, 512, 64}, {"TrackBar2", 1, 64, 16}, {"TrackBar3", 0, 255, 128}};
  for (const auto& [name, min, max, position] : sliders) {
    EXPECT_EQ(Slider(name).minimum(), min) << name;
    EXPECT_EQ(Slider(name).maximum(), max) << name;
    EXPECT_EQ(Slider(name).value(), position) << name;
  }
  const QTimer& timer = Find<QTimer>(form, "Timer1");
  EXPECT_EQ(timer.interval(), 150);
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  EXPECT_THAT(trace, IsEmpty());
}

TEST_F(Form1Test, AWholeSessionLogsAndCallsInOrder) {
  Click(form, "Button1");
  EXPECT_EQ(EnabledControls(form), "Button2 Button4 Button5 TrackBar1");
  Click(form, "Button2");
  EXPECT_EQ(EnabledControls(form), kConfigured);
  PressKey(form, "TrackBar1", Qt::Key_Left);
  PressKey(form, "TrackBar2", Qt::Key_Right);
  PressKey(form, "TrackBar3", Qt::Key_PageUp);
  Click(form, "Button3");
  Click(form, "Button6");
  device.connected = false;
  Click(form, "Button6");
  Click(form, "Button7");
  EXPECT_EQ(Caption("Label2"), QStringLiteral("Работаем мы с каналом номер - > Все"));
  Click(form, "Button8");
  device.maxChannels = 1000;
  Click(form, "Button9");
  const qsizetype beforePacket = LogLines(form).size();
  device.irPackets.push_back({0, 1, 10, 15, 16, 127, 200, 255});
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= beforePacket + 4; }));
  Click(form, "Button4");
  EXPECT_EQ(EnabledControls(form), kIdle);
  Click(form, "Button5");

  EXPECT_FALSE(form.isVisible());
  EXPECT_THAT(Calls(),
              ElementsAre("call StartDevice()", "call SetChannelCount(64)",
                          "call SetChannelCount(63)", "call SetData(17, 128)",
                          "call SetData(17, 130)", "call SetData(17, 130)", "call Connected()",
                          "call Connected()", "call SetAllData(130)", "call EnterBootBlock()",
                          "call GetMaxChanel()", "call StopDevice()", "call StopDevice()"));
  EXPECT_THAT(
      LogLines(form),
      ElementsAre(
          kFirstLine, kStartLine1, kStartLine2, "Каналов у нас - > 064", "Каналов у нас - > 063",
          "Работаем мы с каналом номер - > 017", "Мы присваиваем каналу номер 017 значение - > 128",
          "Работаем мы с каналом номер - > 017", "Мы присваиваем каналу номер 017 значение - > 130",
          "Работаем мы с каналом номер - > 017", "Мы присваиваем каналу номер 017 значение - > 130",
          "Сервер на связи...", "Сервера нет!!!", "Мы присваиваем Всем каналам значение - > 130",
          "Команда на сервер отправлена успешно...", "Железо умеет 000 каналов",
          "GetIrCode на таймере вернула истину",
          "Мы получили IR посылку = 0,1,10,15,16,127,200,255;",
          "И эта же посылка, но в Hex виде = 00010A0F107FC8FF", ""));
  EXPECT_EQ(Caption("Label1"), QStringLiteral("Каналов у нас - > 063"));
  EXPECT_EQ(Caption("Label3"), QStringLiteral("Мы присваиваем Всем каналам значение - > 130"));
}

TEST_F(Form1Test, AKeyAtTheEndOfTheRangeRunsTheActionAgain) {
  StartAndConfigure();
  PressKey(form, "TrackBar3", Qt::Key_End);
  const qsizetype lines = LogLines(form).size();
  PressKey(form, "TrackBar3", Qt::Key_Right);
  PressKey(form, "TrackBar2", Qt::Key_Home);
  PressKey(form, "TrackBar2", Qt::Key_Left);

  EXPECT_THAT(Calls(), ElementsAre("call SetData(16, 255)", "call SetData(16, 255)",
                                   "call SetData(1, 255)", "call SetData(1, 255)"));
  EXPECT_THAT(LogSince(lines), ElementsAre("Работаем мы с каналом номер - > 016",
                                           "Мы присваиваем каналу номер 016 значение - > 255",
                                           "Работаем мы с каналом номер - > 001",
                                           "Мы присваиваем каналу номер 001 значение - > 255",
                                           "Работаем мы с каналом номер - > 001",
                                           "Мы присваиваем каналу номер 001 значение - > 255"));
}

// Each step of the drag sends the level it reached, and letting go sends the last one again.
TEST_F(Form1Test, DraggingTheLevelSendsSetDataLive) {
  StartAndConfigure();
  QSlider& level = Slider("TrackBar3");
  DragHandle(level, {20, 40, 60});

  const int reached = level.value();
  EXPECT_GT(reached, 128);
  const Trace calls = Calls();
  ASSERT_EQ(calls.size(), 4U);
  std::vector<int> levels;
  for (const std::string& call : calls) {
    int channel = 0;
    int sent = 0;
    ASSERT_EQ(std::sscanf(call.c_str(), "call SetData(%d, %d)", &channel, &sent), 2) << call;
    EXPECT_EQ(channel, 16);
    levels.push_back(sent);
  }
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_GT(levels[0], 128);
  EXPECT_LT(levels[0], levels[2]);
  EXPECT_EQ(levels[2], reached);
  EXPECT_EQ(levels[3], reached);
  EXPECT_EQ(Caption("Label3"), QStringLiteral("Мы присваиваем каналу номер 016 значение - > ") +
                                   QString::number(reached).rightJustified(3, QLatin1Char('0')));
}

TEST_F(Form1Test, TheCountSliderClampsTheChannelSlider) {
  StartAndConfigure();
  const qsizetype lines = LogLines(form).size();
  PressKey(form, "TrackBar1", Qt::Key_Home);
  EXPECT_EQ(Slider("TrackBar2").value(), 1);
  EXPECT_EQ(Slider("TrackBar2").maximum(), 1);
  PressKey(form, "TrackBar1", Qt::Key_End);
  EXPECT_EQ(Slider("TrackBar2").value(), 1);
  EXPECT_EQ(Slider("TrackBar2").maximum(), 512);
  PressKey(form, "TrackBar2", Qt::Key_End);

  EXPECT_THAT(Calls(), ElementsAre("call SetData(1, 128)", "call SetChannelCount(1)",
                                   "call SetChannelCount(512)", "call SetData(512, 128)"));
  EXPECT_THAT(LogSince(lines), ElementsAre("Работаем мы с каналом номер - > 001",
                                           "Мы присваиваем каналу номер 001 значение - > 128",
                                           "Каналов у нас - > 001", "Каналов у нас - > 512",
                                           "Работаем мы с каналом номер - > 512",
                                           "Мы присваиваем каналу номер 512 значение - > 128"));
}

TEST_F(Form1Test, StopEndsPollingAndAStartNeedsTheCountAgain) {
  StartAndConfigure();
  Click(form, "Button4");
  EXPECT_EQ(EnabledControls(form), kIdle);
  Click(form, "Button1");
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer.remainingTime() <= 100; }, 1000));
  const int remaining = timer.remainingTime();
  Click(form, "Button2");
  EXPECT_TRUE(timer.isActive());
  EXPECT_LE(timer.remainingTime(), remaining);
}

TEST_F(Form1Test, ClosingCallsStopDeviceOnceWhicheverWayTheWindowCloses) {
  form.close();
  EXPECT_FALSE(form.isVisible());
  form.close();
  EXPECT_THAT(trace, ElementsAre("call StopDevice()"));
}

TEST_F(Form1Test, ExitClosesTheWindowThroughFormClose) {
  Click(form, "Button5");
  EXPECT_FALSE(form.isVisible());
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
  cursor.movePosition(QTextCursor::Start);
  memo.setTextCursor(cursor);
  for (int i = 0; i < 30; ++i) {
    Click(form, "Button1");
    Click(form, "Button4");
  }
  const QStringList lines = LogLines(form);
  EXPECT_EQ(lines.first(), kFirstLine + "typed");
  EXPECT_EQ(lines.size(), 61);
  EXPECT_EQ(lines.last(), kStartLine2);
  const QScrollBar& scrollBar = *memo.verticalScrollBar();
  EXPECT_GT(scrollBar.maximum(), 0);
  EXPECT_EQ(scrollBar.value(), scrollBar.maximum());
}

}  // namespace
