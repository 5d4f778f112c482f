// The panel's IR monitor, the real window offscreen, fed the way a real remote feeds it: a
// press simulated in a real lircd travels through device-server and libZ7315d.so to the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>

#include "device/LibraryDevice.h"
#include "support/LircdProcess.h"
#include "support/LogLines.h"
#include "support/ServerHarness.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::Click;
using test_support::LogLines;
using ::testing::ElementsAreArray;

TEST(LircPanelTest, PressFromLircdIsLoggedInDecimalAndHex) {
  if (!test_support::FindLircd()) {
    GTEST_SKIP() << "lircd is not installed (Debian package lirc): the LIRC input is untested";
  }
  test_support::LircdProcess lircd;
  test_support::LibraryServer server({"--lirc-socket", lircd.socket()});
  lircd.AwaitClients(1);
  const std::unique_ptr<device::LibraryDevice> device =
      device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  ui::Form1 form{*device};
  test_support::ShowActive(form);
  Click(form, "Button1");
  Click(form, "Button2");
  const size_t lines = LogLines(form).size();

  lircd.Simulate({"deadbeef0123abcd 00 KEY_OK panel_remote"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= lines + 4; }, 20'000));
  EXPECT_THAT(test_support::LogLinesSince(form, lines),
              ElementsAreArray(
                  test_support::IrPacketLines("222,173,190,239,1,35,171,205", "DEADBEEF0123ABCD")));
}

}  // namespace
