// The real window under the trace library, the stand-in behind it and a real device-server: the
// trace holds exactly the calls the panel's log says it made, in order, with their results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cstdlib>
#include <memory>

#include "device/LibraryDevice.h"
#include "support/LogLines.h"
#include "support/ServerHarness.h"
#include "support/TraceCalls.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::Click;
using test_support::LogLines;
using test_support::PressKey;

TEST(PanelTraceTest, TheTraceHoldsEveryCallThePanelsLogTellsOfWithItsResult) {
  const test_support::TempFolder folder;
  const std::string trace_file = folder.File("panel.trace");
  setenv("Z7315D_TRACE_FILE", trace_file.c_str(), 1);
  setenv("Z7315D_TRACE_LIBRARY", STAND_IN_LIBRARY, 1);
  test_support::LibraryServer server{{"--max-channels", "300"}};
  std::unique_ptr<device::LibraryDevice> device = device::LibraryDevice::BindFile(TRACE_LIBRARY);
  std::vector<std::string> log;
  {
    ui::Form1 form{*device};
    test_support::ShowActive(form);
    Click(form, "Button1");
    PressKey(form, "TrackBar1", Qt::Key_Left);
    PressKey(form, "TrackBar3", Qt::Key_End);
    Click(form, "Button7");
    Click(form, "Button6");
    Click(form, "Button9");
    Click(form, "Button8");
    ASSERT_EQ(test_support::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10",
                                              "15", "16", "127", "200", "255"})
                  .exit_code,
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto lines = LogLines(form);
      return std::find(lines.begin(), lines.end(), "") != lines.end();
    }));
    Click(form, "Button5");
    log = LogLines(form);
  }
  // Unloading the trace library writes the last of its calls.
  device.reset();

  std::vector<std::string> logged = test_support::CallsOfLog(log);
  // Closing the window stops the device without a line.
  logged.push_back("StopDevice() = -");
  EXPECT_EQ(logged.size(), 9U);

  const auto shown = test_support::RunProgram(DEVICE_TRACE, {"show", trace_file});
  ASSERT_EQ(shown.exit_code, 0);
  EXPECT_THAT(test_support::CallsOfShown(shown.output), ::testing::ElementsAreArray(logged));
}

}  // namespace
