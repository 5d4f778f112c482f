/*
 * Drives panel::TForm1 through fake controls and a recording device, with no real window or
 * hardware. Controls and device write to one shared trace, so a test can check captions, log lines
 * and device calls in a single order. Most tests bring the panel to a state, note the trace's size
 * as a mark, act, and compare what Since(mark) returns. The order of actions matters: Button1
 * starts the device, and only setting a count with Button2 or TrackBar1 then enables the data
 * controls and the timer that polls for IR packets.
 */
#include "panel/Unit1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/CaseNames.h"
#include "support/FakeWindow.h"
#include "support/LogLines.h"
#include "support/RecordingDevice.h"

namespace {

using test_support::CaptionEntry;
using test_support::ChannelLine;
using test_support::CountLine;
using test_support::FakeWindow;
using test_support::LevelLine;
using test_support::LogEntry;
using test_support::PrintTo;
using test_support::RecordingDevice;
using test_support::Trace;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// These three texts are compared whole with EnabledControls(), so the names must stand in the
// order that method uses, with one space between them.
const std::string kIdle = "Button1 Button5";
const std::string kStarted = "Button2 Button4 Button5 TrackBar1";
// Every control in the list except Button1, as a device already running cannot be started again.
const std::string kConfigured =
    "Button2 Button3 Button4 Button5 Button6 Button7 Button8 Button9 TrackBar1 TrackBar2 "
    "TrackBar3 Timer1";

// Builds a fresh panel for each test, so no state or trace entry carries over from one to the
// next.
class PanelTest : public ::testing::Test {
 protected:
  // Everything that happened after the given number of trace entries.
  Trace Since(size_t mark) const {
    // Returns a copy, which later actions do not change. The mark must be an earlier trace.size(),
    // as a larger one would start past the end.
    return Trace(trace.begin() + static_cast<std::ptrdiff_t>(mark), trace.end());
  }

  // Sends the count as it stands on the slider, leaving channel 16 and level 128 as the values
  // that the tests below start from.
  void StartAndConfigure() {
    window.Button1.Click();
    window.Button2.Click();
  }

  // The names of the enabled controls, in a fixed order, as one text.
  std::string EnabledControls() const {
    // The order here fixes the order of names in the result. A new control needs an entry here and
    // in the state texts above, or its state goes unchecked.
    const std::vector<std::pair<const char*, bool>> controls = {
        {"Button1", window.Button1.enabled},     {"Button2", window.Button2.enabled},
        {"Button3", window.Button3.enabled},     {"Button4", window.Button4.enabled},
        {"Button5", window.Button5.enabled},     {"Button6", window.Button6.enabled},
        {"Button7", window.Button7.enabled},     {"Button8", window.Button8.enabled},
        {"Button9", window.Button9.enabled},     {"TrackBar1", window.TrackBar1.enabled},
        {"TrackBar2", window.TrackBar2.enabled}, {"TrackBar3", window.TrackBar3.enabled},
        {"Timer1", window.Timer1.enabled}};
    std::string names;
    for (const auto& [name, enabled] : controls) {
      if (enabled) {
        // The space goes in only ahead of a second or later name, so the text never starts with
        // one; with nothing enabled it is empty.
        names += (names.empty() ? "" : " ") + std::string(name);
      }
    }
    return names;
  }

  // Declared first, so it is built before and destroyed after the device and the window that write
  // to it. The form comes last because it needs both.
  Trace trace;
  RecordingDevice device{trace};
  FakeWindow window{trace};
  panel::TForm1 form{window.Controls(), device};
};

// --- Panel states -------------------------------------------------------------------------

struct StateCase {
  const char* name;
  // Run in order on a new panel. An empty list checks the panel just as it was built.
  std::vector<std::function<void(FakeWindow&)>> actions;
  std::string expected;
};

void Start(FakeWindow& w) { w.Button1.Click(); }
void Stop(FakeWindow& w) { w.Button4.Click(); }
void CountButton(FakeWindow& w) { w.Button2.Click(); }
// Moving the slider must lead to the same state as pressing Button2, with no button press needed.
void CountSlider(FakeWindow& w) { w.TrackBar1.UserMovesTo(100); }

class PanelStateTest : public PanelTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PanelStateTest, EnablesExactlyTheControlsOfTheState) {
  for (const auto& action : GetParam().actions) {
    action(window);
  }
  // Comparing the full text also catches a control that is enabled when it should not be.
  EXPECT_EQ(EnabledControls(), GetParam().expected);
}

// Stopping forgets the configured state: after a restart the panel is only started, and the count
// has to be set again before the data controls come back.
INSTANTIATE_TEST_SUITE_P(
    Transitions, PanelStateTest,
    ::testing::Values(
        StateCase{"AtStartIdle", {}, kIdle}, StateCase{"StartGivesStarted", {Start}, kStarted},
        StateCase{"CountButtonGivesConfigured", {Start, CountButton}, kConfigured},
        StateCase{"CountSliderGivesConfigured", {Start, CountSlider}, kConfigured},
        StateCase{"CountAgainStaysConfigured", {Start, CountButton, CountSlider}, kConfigured},
        StateCase{"StopFromStartedGivesIdle", {Start, Stop}, kIdle},
        StateCase{"StopFromConfiguredGivesIdle", {Start, CountButton, Stop}, kIdle},
        StateCase{"StartAgainAfterStopGivesStarted", {Start, Stop, Start}, kStarted},
        StateCase{
            "StartAgainAfterConfiguredGivesStarted", {Start, CountButton, Stop, Start}, kStarted},
        StateCase{"CountAfterRestartGivesConfigured",
                  {Start, CountButton, Stop, Start, CountButton},
                  kConfigured}),
    test_support::ByCaseName());

TEST_F(PanelTest, StartCallsTheDeviceThenWritesItsTwoLines) {
  window.Button1.Click();
  EXPECT_THAT(trace,
              ElementsAreArray(test_support::Joined(
                  {{"call StartDevice()"}, test_support::LogEntries(test_support::kStartLines)})));
}

TEST_F(PanelTest, StopFromStartedOnlyStopsTheDevice) {
  window.Button1.Click();
  const size_t mark = trace.size();
  window.Button4.Click();
  // Stopping changes no caption and writes no log line, so the device call is the only entry.
  EXPECT_THAT(Since(mark), ElementsAre("call StopDevice()"));
}

TEST_F(PanelTest, SliderPositionsSurviveStopAndStartWithoutBeingSent) {
  StartAndConfigure();
  window.TrackBar1.UserMovesTo(200);
  window.TrackBar3.UserMovesTo(7);
  window.Button4.Click();
  const size_t mark = trace.size();
  window.Button1.Click();
  EXPECT_EQ(window.TrackBar1.Position(), 200);
  EXPECT_EQ(window.TrackBar3.Position(), 7);
  EXPECT_THAT(Since(mark), ::testing::Contains("call StartDevice()"));
  // The slider still shows 200, but starting again must not pass it on; the device gets a count
  // only from a count action.
  EXPECT_THAT(Since(mark), ::testing::Not(::testing::Contains("call SetChannelCount(200)")));
}

// --- Channel output -----------------------------------------------------------------------

TEST_F(PanelTest, CountBelowChannelClampsChannelFirst) {
  window.Button1.Click();
  const size_t mark = trace.size();
  window.TrackBar1.UserMovesTo(10);
  // The channel starts at 16, so a count of 10 first pulls it down to 10 and runs the whole data
  // action for it. Only then is the new count shown, logged and sent.
  EXPECT_THAT(Since(mark),
              ElementsAre(CaptionEntry("Label2", ChannelLine(10)), LogEntry(ChannelLine(10)),
                          CaptionEntry("Label3", LevelLine(10, 128)), LogEntry(LevelLine(10, 128)),
                          "call SetData(10, 128)", CaptionEntry("Label1", CountLine(10)),
                          LogEntry(CountLine(10)), "call SetChannelCount(10)"));
  EXPECT_EQ(window.TrackBar2.Position(), 10);
  // The channel slider's upper end follows the count, which keeps the user from choosing a channel
  // above it.
  EXPECT_EQ(window.TrackBar2.max, 10);
  EXPECT_TRUE(window.Timer1.enabled);
}

class CountNotBelowChannelTest : public PanelTest, public ::testing::WithParamInterface<int> {};

// A count that still includes channel 16 leaves the channel alone, so nothing but the count's own
// caption, log line and call may appear.
TEST_P(CountNotBelowChannelTest, RunsNoDataAction) {
  window.Button1.Click();
  const size_t mark = trace.size();
  window.TrackBar1.UserMovesTo(GetParam());
  EXPECT_THAT(Since(mark), ElementsAre(CaptionEntry("Label1", CountLine(GetParam())),
                                       LogEntry(CountLine(GetParam())),
                                       "call SetChannelCount(" + std::to_string(GetParam()) + ")"));
  EXPECT_EQ(window.TrackBar2.Position(), 16);
  EXPECT_EQ(window.TrackBar2.max, GetParam());
}

// 16 is the edge case, equal to the channel and so not below it.
INSTANTIATE_TEST_SUITE_P(Counts, CountNotBelowChannelTest, ::testing::Values(16, 64, 512));

TEST_F(PanelTest, RaisedCountLetsChannelReachIt) {
  StartAndConfigure();
  window.TrackBar1.UserMovesTo(300);
  const size_t mark = trace.size();
  // The move asks for 512 but ends at 300, the limit set by the count, and the level is sent for
  // channel 300.
  window.TrackBar2.UserMovesTo(512);
  EXPECT_EQ(window.TrackBar2.Position(), 300);
  EXPECT_THAT(Since(mark).back(), "call SetData(300, 128)");
}

TEST_F(PanelTest, DataWritesBothLabelsAndLinesThenSendsTheLevel) {
  StartAndConfigure();
  window.TrackBar2.UserMovesTo(5);
  // The mark is set after the channel has moved, so the entries belong to the level slider alone.
  // It still rewrites the channel's caption and log line.
  const size_t mark = trace.size();
  window.TrackBar3.UserMovesTo(200);
  EXPECT_THAT(Since(mark),
              ElementsAre(CaptionEntry("Label2", ChannelLine(5)), LogEntry(ChannelLine(5)),
                          CaptionEntry("Label3", LevelLine(5, 200)), LogEntry(LevelLine(5, 200)),
                          "call SetData(5, 200)"));
}

TEST_F(PanelTest, LevelZeroIsSentAsZeroAndShownAsThreeZeros) {
  StartAndConfigure();
  window.TrackBar3.UserMovesTo(0);
  EXPECT_EQ(window.Label3.caption, LevelLine(16, 0));
  EXPECT_EQ(trace.back(), "call SetData(16, 0)");
}

TEST_F(PanelTest, RepeatedNotificationsRunTheActionAgain) {
  StartAndConfigure();
  const size_t mark = trace.size();
  // The level is 128 already, so even the first move changes nothing, yet each notification must
  // send it again.
  window.TrackBar3.UserMovesTo(128);
  window.TrackBar3.UserMovesTo(128);
  window.TrackBar1.UserMovesTo(64);
  window.TrackBar1.UserMovesTo(64);
  const Trace since = Since(mark);
  EXPECT_EQ(std::count(since.begin(), since.end(), "call SetData(16, 128)"), 2);
  EXPECT_EQ(std::count(since.begin(), since.end(), "call SetChannelCount(64)"), 2);
  EXPECT_EQ(std::count(since.begin(), since.end(), LogEntry(CountLine(64))), 2);
}

TEST_F(PanelTest, ButtonsRunTheSameActionsAsTheirSliders) {
  StartAndConfigure();
  const size_t mark = trace.size();
  window.Button3.Click();
  EXPECT_EQ(trace.back(), "call SetData(16, 128)");
  // The five entries of a data action: two captions, two log lines and one device call.
  EXPECT_EQ(Since(mark).size(), 5U);
}

// --- Additional functions -----------------------------------------------------------------

TEST_F(PanelTest, SetAllDataRewritesLabelsLogsOnlyTheLevel) {
  StartAndConfigure();
  window.TrackBar3.UserMovesTo(0);
  const size_t mark = trace.size();
  window.Button7.Click();
  // Both captions change, but only the level gets a log line, unlike the data action for a single
  // channel.
  EXPECT_THAT(Since(mark),
              ElementsAre(CaptionEntry("Label2", test_support::kAllChannelsCaption),
                          CaptionEntry("Label3", test_support::AllChannelsLevelLine(0)),
                          LogEntry(test_support::AllChannelsLevelLine(0)), "call SetAllData(0)"));
  // The next data action must put the single channel back in the label that spoke of all channels.
  window.Button3.Click();
  EXPECT_EQ(window.Label2.caption, ChannelLine(16));
}

// A yes-or-no query: the button that asks it, the device's answer and what the log then says.
struct AnswerCase {
  const char* name;
  // Pointers to members let one test body press a different button and preset a different answer
  // for each case.
  test_support::FakeButton FakeWindow::*button;
  bool RecordingDevice::*answer;
  bool value;
  std::string call;
  std::string expected;
};

class AnswerTest : public PanelTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, LogsTheAnswerAndStaysConfigured) {
  StartAndConfigure();
  // The answer has to be in place before the click, because the panel asks the device during it.
  device.*GetParam().answer = GetParam().value;
  const size_t mark = trace.size();
  (window.*GetParam().button).Click();
  EXPECT_THAT(Since(mark), ElementsAre(GetParam().call, LogEntry(GetParam().expected)));
  // A false answer is only logged: it must not disable any control or leave the configured state.
  EXPECT_EQ(EnabledControls(), kConfigured);
}

// Each query runs with both answers. A false one gives the same log line for both, while a true
// one has its own.
INSTANTIATE_TEST_SUITE_P(
    Queries, AnswerTest,
    ::testing::Values(
        AnswerCase{"ConnectedTrue", &FakeWindow::Button6, &RecordingDevice::connected, true,
                   "call Connected()", test_support::kServerAnswersLine},
        AnswerCase{"ConnectedFalse", &FakeWindow::Button6, &RecordingDevice::connected, false,
                   "call Connected()", test_support::kNoServerLine},
        AnswerCase{"EnterBootBlockTrue", &FakeWindow::Button8, &RecordingDevice::boot_block_sent,
                   true, "call EnterBootBlock()", test_support::kCommandSentLine},
        AnswerCase{"EnterBootBlockFalse", &FakeWindow::Button8, &RecordingDevice::boot_block_sent,
                   false, "call EnterBootBlock()", test_support::kNoServerLine}),
    test_support::ByCaseName());

struct MaxChannelCase {
  const char* name;
  int32_t result;
  // The text expected in the log, always three characters long however large the result is.
  std::string shown;
};

class GetMaxChanelTest : public PanelTest, public ::testing::WithParamInterface<MaxChannelCase> {};

TEST_P(GetMaxChanelTest, LogsThreeDigits) {
  StartAndConfigure();
  device.max_channels = GetParam().result;
  const size_t mark = trace.size();
  window.Button9.Click();
  EXPECT_THAT(Since(mark), ElementsAre("call GetMaxChanel()",
                                       LogEntry(test_support::MaxChannelsLine(GetParam().shown))));
  // The answer is for display only and must not change the range of the count slider, even at 1024
  // or a negative value.
  EXPECT_EQ(window.TrackBar1.max, 512);
}

// Only the last three digits are shown, so 1000 gives 000 and 1024 gives 024. A negative result
// keeps its sign and two digits: -5 gives -05, and INT_MIN, which ends in 48, gives -48.
INSTANTIATE_TEST_SUITE_P(Results, GetMaxChanelTest,
                         ::testing::Values(MaxChannelCase{"Max512", 512, "512"},
                                           MaxChannelCase{"Max1000", 1000, "000"},
                                           MaxChannelCase{"Max1024", 1024, "024"},
                                           MaxChannelCase{"Negative", -5, "-05"},
                                           MaxChannelCase{"Minimum", INT_MIN, "-48"}),
                         test_support::ByCaseName());

// --- IR monitor ---------------------------------------------------------------------------

const test_support::Lines kExamplePacketLines =
    test_support::IrPacketLines("0,1,10,15,16,127,200,255", "00010A0F107FC8FF");

TEST_F(PanelTest, IrPacketTakesFourLines) {
  StartAndConfigure();
  // The values include 0, 255 and both sides of the step from one hex digit to two: 15 must be
  // written 0F and 16 as 10.
  device.ir_packets.push_back({0, 1, 10, 15, 16, 127, 200, 255});
  const size_t mark = trace.size();
  window.Timer1.Elapse();
  EXPECT_THAT(Since(mark),
              ElementsAreArray(test_support::Joined(
                  {{"call GetIrCode()"}, test_support::LogEntries(kExamplePacketLines)})));
}

TEST_F(PanelTest, EmptyPollLogsNothing) {
  StartAndConfigure();
  const size_t lines = window.Memo1.lines.size();
  window.Timer1.Elapse();
  // The poll still reaches the device, and as the last entry in the trace it has no caption or log
  // line after it.
  EXPECT_EQ(trace.back(), "call GetIrCode()");
  EXPECT_EQ(window.Memo1.lines.size(), lines);
}

TEST_F(PanelTest, TwoPacketsGiveTwoBlocksInOrder) {
  StartAndConfigure();
  device.ir_packets.push_back({0, 1, 10, 15, 16, 127, 200, 255});
  device.ir_packets.push_back({255, 0, 0, 0, 0, 0, 0, 1});
  const size_t lines = window.Memo1.lines.size();
  // One elapse takes one packet, so two are needed. The older packet must be logged first.
  window.Timer1.Elapse();
  window.Timer1.Elapse();
  const std::vector<std::string> logged(
      window.Memo1.lines.begin() + static_cast<std::ptrdiff_t>(lines), window.Memo1.lines.end());
  EXPECT_THAT(logged, ElementsAreArray(test_support::Joined(
                          {kExamplePacketLines,
                           test_support::IrPacketLines("255,0,0,0,0,0,0,1", "FF00000000000001")})));
}

TEST_F(PanelTest, StopEndsPolling) {
  StartAndConfigure();
  // A packet is waiting, so the empty trace shows that polling has ended and not merely that there
  // was nothing to fetch.
  device.ir_packets.push_back({1, 2, 3, 4, 5, 6, 7, 8});
  window.Button4.Click();
  const size_t mark = trace.size();
  window.Timer1.Elapse();
  EXPECT_THAT(Since(mark), IsEmpty());
}

// --- Closing ------------------------------------------------------------------------------

struct CloseCase {
  // The actions bring the panel to a state before the mark is taken; close is then the one step
  // whose entries are checked.
  const char* name;
  std::vector<std::function<void(FakeWindow&)>> actions;
  std::function<void(FakeWindow&)> close;
};

// The panel's own button and the window's close command are two ways out that must leave the same
// trace.
void ExitButton(FakeWindow& w) { w.Button5.Click(); }
void CloseCommand(FakeWindow& w) { w.Form1.Close(); }

class CloseTest : public PanelTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, StopsTheDeviceOnceAndLogsNothing) {
  for (const auto& action : GetParam().actions) {
    action(window);
  }
  const size_t mark = trace.size();
  GetParam().close(window);
  // StopDevice comes once, after the window's close entry, whatever state the panel is in.
  EXPECT_THAT(Since(mark), ElementsAre("close", "call StopDevice()"));
}

// The device is stopped on closing even if it never started. After an earlier stop it is called
// again: Button4's call lies before the mark, so the one seen here comes from closing.
INSTANTIATE_TEST_SUITE_P(
    States, CloseTest,
    ::testing::Values(CloseCase{"ExitWhenIdle", {}, ExitButton},
                      CloseCase{"CloseCommandWhenIdle", {}, CloseCommand},
                      CloseCase{"ExitWhenStarted", {Start}, ExitButton},
                      CloseCase{"ExitWhenConfigured", {Start, CountButton}, ExitButton},
                      CloseCase{"CloseCommandWhenConfigured", {Start, CountButton}, CloseCommand},
                      CloseCase{"ExitAfterStop", {Start, CountButton, Stop}, ExitButton}),
    test_support::ByCaseName());

// The fixture has built the form by now, so an empty trace means that building it neither called
// the device nor wrote a caption or log line.
TEST_F(PanelTest, ConstructionCallsNothing) { EXPECT_THAT(trace, IsEmpty()); }

}  // namespace
