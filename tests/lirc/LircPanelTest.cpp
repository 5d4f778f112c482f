// The panel's IR monitor, the real window offscreen, fed the way a real remote feeds it: a
// press simulated in a real lircd travels through device-server and libZ7315d.so to the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>

#include "LircdProcess.h"
#include "ServerHarness.h"
#include "device/LibraryDevice.h"
#include "ui/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using ::testing::ElementsAre;
using ui_testing::Click;
using ui_testing::LogLines;

TEST(LircPanelTest, PressFromLircdIsLoggedInDecimalAndHex) {
  if (!harness::FindLircd()) {
    GTEST_SKIP() << "lircd is not installed (Debian package lirc): the LIRC input is untested";
  }
  harness::LircdProcess lircd;
  harness::LibraryServer server({"--lirc-socket", lircd.socket()});
  lircd.AwaitClients(1);
  const std::unique_ptr<device::LibraryDevice> device =
      device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  ui::Form1 form{*device};
  ui_testing::ShowActive(form);
  Click(form, "Button1");
  Click(form, "Button2");
  const qsizetype lines = LogLines(form).size();

  lircd.Simulate({"deadbeef0123abcd 00 KEY_OK panel_remote"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= lines + 4; }, 20'000));
  EXPECT_THAT(LogLines(form).mid(lines),
              ElementsAre("GetIrCode на таймере вернула истину",
                          "Мы получили IR посылку = 222,173,190,239,1,35,171,205;",
                          "И эта же посылка, но в Hex виде = DEADBEEF0123ABCD", ""));
}

}  // namespace
