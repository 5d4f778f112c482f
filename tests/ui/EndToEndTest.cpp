// The window against the real libZ7315d.so and a real device-server: what the user does
// reaches the simulated device, and what the device answers reaches the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QtTest/QTest>
#include <algorithm>
#include <memory>

#include "device/LibraryDevice.h"
#include "support/LogLines.h"
#include "support/ServerHarness.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::Click;
using test_support::LogLines;
using test_support::LogLinesSince;
using test_support::PressKey;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest() { test_support::ShowActive(form); }

  protocol::Status Status() const { return test_support::FetchStatus(server.socket()); }

  // Declared first, so the server is listening and its socket is named in the environment before
  // the library is bound, and it ends only after the form and the device are gone.
  test_support::LibraryServer server{{"--max-channels", "300"}};
  std::unique_ptr<device::LibraryDevice> device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  ui::Form1 form{*device};
};

TEST_F(EndToEndTest, ASessionDrivesTheSimulatedDevice) {
  Click(form, "Button1");
  EXPECT_TRUE(Status().started);
  // Button2 is not clicked here: moving the count from 64 to 63 must itself enable the level
  // slider, or the next PressKey would throw.
  PressKey(form, "TrackBar1", Qt::Key_Left);
  EXPECT_EQ(Status().channel_count, 63);
  PressKey(form, "TrackBar3", Qt::Key_End);
  // Levels are indexed from zero, so channel 16 is at 15.
  EXPECT_EQ(Status().levels[15], 255);
  // Home brings the level slider to 0, the value Button7 then sends to all channels.
  PressKey(form, "TrackBar3", Qt::Key_Home);
  Click(form, "Button7");
  protocol::Status status = Status();
  EXPECT_TRUE(std::all_of(status.levels.begin(), status.levels.end(),
                          [](uint8_t level) { return level == 0; }));

  const size_t lines = LogLines(form).size();
  Click(form, "Button6");
  Click(form, "Button9");
  Click(form, "Button8");
  EXPECT_TRUE(Status().boot_block);
  EXPECT_EQ(test_support::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10", "15",
                                            "16", "127", "200", "255"})
                .exit_code,
            0);
  // The packet arrives through the window's timer, so the test runs the event loop until seven
  // lines are added: one for each of the three buttons and four for the packet.
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= lines + 7; }));
  EXPECT_THAT(LogLinesSince(form, lines),
              ElementsAreArray(test_support::Joined(
                  {{test_support::kServerAnswersLine, test_support::MaxChannelsLine("300"),
                    test_support::kCommandSentLine},
                   test_support::IrPacketLines("0,1,10,15,16,127,200,255", "00010A0F107FC8FF")})));

  Click(form, "Button4");
  EXPECT_FALSE(Status().started);
  // Started again so that the stop seen after Button5 comes from closing the window, not from
  // Button4.
  Click(form, "Button1");
  EXPECT_TRUE(Status().started);
  Click(form, "Button5");
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Status().started);
}

TEST_F(EndToEndTest, AServerThatIsGoneIsReportedInTheLog) {
  Click(form, "Button1");
  Click(form, "Button2");
  // EndWith returns once the server has ended, so neither click below can still reach it.
  server.process().EndWith(SIGTERM);
  const size_t lines = LogLines(form).size();
  Click(form, "Button6");
  Click(form, "Button8");
  // Button2 left the timer running; the exact list also demands that a poll without a server logs
  // nothing.
  EXPECT_THAT(LogLinesSince(form, lines),
              ElementsAre(test_support::kNoServerLine, test_support::kNoServerLine));
}

}  // namespace
