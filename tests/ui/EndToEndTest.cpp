// The window against the real libZ7315d.so and a real device-server: what the user does
// reaches the simulated device, and what the device answers reaches the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QtTest/QTest>
#include <algorithm>
#include <memory>

#include "ServerHarness.h"
#include "UserInput.h"
#include "device/LibraryDevice.h"
#include "ui/qt/Form1.h"

namespace {

using ::testing::ElementsAre;
using ui_testing::Click;
using ui_testing::LogLines;
using ui_testing::PressKey;

class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest() { ui_testing::ShowActive(form); }

  protocol::Status Status() const { return harness::FetchStatus(server.socket()); }

  QStringList LogSince(qsizetype lines) const { return LogLines(form).mid(lines); }

  harness::LibraryServer server{{"--max-channels", "300"}};
  std::unique_ptr<device::LibraryDevice> device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  ui::Form1 form{*device};
};

TEST_F(EndToEndTest, ASessionDrivesTheSimulatedDevice) {
  Click(form, "Button1");
  EXPECT_TRUE(Status().started);
  PressKey(form, "TrackBar1", Qt::Key_Left);
  EXPECT_EQ(Status().channel_count, 63);
  PressKey(form, "TrackBar3", Qt::Key_End);
  EXPECT_EQ(Status().levels[15], 255);
  PressKey(form, "TrackBar3", Qt::Key_Home);
  Click(form, "Button7");
  protocol::Status status = Status();
  EXPECT_TRUE(std::all_of(status.levels.begin(), status.levels.end(),
                          [](uint8_t level) { return level == 0; }));

  const qsizetype lines = LogLines(form).size();
  Click(form, "Button6");
  Click(form, "Button9");
  Click(form, "Button8");
  EXPECT_TRUE(Status().boot_block);
  EXPECT_EQ(harness::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10", "15",
                                       "16", "127", "200", "255"})
                .exit_code,
            0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(form).size() >= lines + 7; }));
  EXPECT_THAT(
      LogSince(lines),
      ElementsAre("Сервер на связи...", "Железо умеет 300 каналов",
                  "Команда на сервер отправлена успешно...", "GetIrCode на таймере вернула истину",
                  "Мы получили IR посылку = 0,1,10,15,16,127,200,255;",
                  "И эта же посылка, но в Hex виде = 00010A0F107FC8FF", ""));

  Click(form, "Button4");
  EXPECT_FALSE(Status().started);
  Click(form, "Button1");
  EXPECT_TRUE(Status().started);
  Click(form, "Button5");
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Status().started);
}

TEST_F(EndToEndTest, AServerThatIsGoneIsReportedInTheLog) {
  Click(form, "Button1");
  Click(form, "Button2");
  server.process().EndWith(SIGTERM);
  const qsizetype lines = LogLines(form).size();
  Click(form, "Button6");
  Click(form, "Button8");
  EXPECT_THAT(LogSince(lines), ElementsAre("Сервера нет!!!", "Сервера нет!!!"));
}

}  // namespace
