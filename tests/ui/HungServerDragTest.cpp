// A slider dragged while the server hangs: the drag's calls wait once, within one call's
// budget, and every action still writes its lines to the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>

#include "device/LibraryDevice.h"
#include "devicelib/ServerLink.h"
#include "support/LogLines.h"
#include "support/ServerHarness.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::Click;
using test_support::LogLines;
using test_support::PressKey;

// A call this long waited for the server; one that fails at once takes microseconds.
constexpr auto kWaited = devicelib::kCallBudget / 2;
constexpr int kSteps = 100;

// Passes every call on and counts the calls to SetData that waited for the server.
class WaitCountingDevice final : public device::Device {
 public:
  explicit WaitCountingDevice(device::Device& device) : device_(device) {}

  int waits() const { return waits_; }
  Clock::duration waited() const { return waited_; }

  void StartDevice() override { device_.StartDevice(); }
  void StopDevice() override { device_.StopDevice(); }
  void SetChannelCount(int32_t count) override { device_.SetChannelCount(count); }
  void SetData(int32_t channel, int32_t level) override {
    const Clock::time_point start = Clock::now();
    device_.SetData(channel, level);
    const Clock::duration took = Clock::now() - start;
    waited_ += took;
    waits_ += took >= kWaited ? 1 : 0;
  }
  void SetAllData(int32_t level) override { device_.SetAllData(level); }
  bool Connected() override { return device_.Connected(); }
  bool EnterBootBlock() override { return device_.EnterBootBlock(); }
  int32_t GetMaxChanel() override { return device_.GetMaxChanel(); }
  bool GetIrCode(device::IrPacket& bytes) override { return device_.GetIrCode(bytes); }

 private:
  device::Device& device_;
  int waits_ = 0;
  Clock::duration waited_{};
};

TEST(HungServerDragTest, DragWaitsOnceAndLogsEveryStep) {
  test_support::LibraryServer server;
  const auto library = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  WaitCountingDevice device(*library);
  ui::Form1 form(device);
  test_support::ShowActive(form);
  Click(form, "Button1");
  Click(form, "Button2");

  server.process().Signal(SIGSTOP);
  const size_t lines = LogLines(form).size();
  for (int step = 0; step < kSteps; ++step) {
    PressKey(form, "TrackBar3", Qt::Key_Left);
  }
  for (int step = 0; step < kSteps; ++step) {
    PressKey(form, "TrackBar3", Qt::Key_Right);
  }

  EXPECT_LE(device.waits(), 1);
  EXPECT_LT(device.waited(), devicelib::kCallBudget * 2);
  const std::vector<std::string> logged = test_support::LogLinesSince(form, lines);
  ASSERT_EQ(logged.size(), size_t{4} * kSteps);
  EXPECT_EQ(logged[1], test_support::LevelLine(16, 127));
  EXPECT_EQ(logged[2 * kSteps - 1], test_support::LevelLine(16, 28));
  EXPECT_EQ(logged.back(), test_support::LevelLine(16, 128));

  Click(form, "Button6");
  EXPECT_EQ(LogLines(form).back(), test_support::kNoServerLine);
  server.process().Signal(SIGCONT);
}

}  // namespace
