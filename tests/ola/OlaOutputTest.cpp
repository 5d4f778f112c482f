// device-server sending to a real olad on loopback, driven through the built libZ7315d.so, read
// back with a libola client of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "device/LibraryDevice.h"
#include "support/OladProcess.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::DmxSlots;

constexpr uint32_t kUniverse = 7;
constexpr auto kAwaitLimit = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The frame the device's state puts on the wire: channels 1..count, the slots above at 0.
DmxSlots SlotsOf(const protocol::Status& status) {
  DmxSlots slots{};
  std::copy_n(status.levels.begin(), status.channel_count, slots.begin());
  return slots;
}

// The first slots that differ, empty when none does.
std::string Differences(const DmxSlots& seen, const DmxSlots& expected) {
  std::string text;
  int shown = 0;
  for (size_t i = 0; i < seen.size() && shown < 8; ++i) {
    if (seen[i] != expected[i]) {
      text += "slot " + std::to_string(i + 1) + ": " + std::to_string(seen[i]) + " instead of " +
              std::to_string(expected[i]) + "; ";
      ++shown;
    }
  }
  return text;
}

class OlaOutputTest : public test_support::PrivateSocketTest<> {
 protected:
  void SetUp() override {
    if (!test_support::FindOlad()) {
      GTEST_SKIP() << "olad is not installed (Debian package ola): the DMX output is untested";
    }
    olad_.emplace(kUniverse);
    setenv("Z7315D_SOCKET", socket_.c_str(), 1);
  }

  void StartServer() {
    server_.emplace(socket_, std::vector<std::string>{"--ola-universe", std::to_string(kUniverse),
                                                      "--ola-port", std::to_string(olad_->port())});
  }

  protocol::Status Status() const { return test_support::FetchStatus(socket_); }

  // Started, 16 channels at 50 and the first at 200.
  void LightSixteenChannels() {
    device_->StartDevice();
    device_->SetChannelCount(16);
    device_->SetAllData(50);
    device_->SetData(1, 200);
  }

  // Empty once olad's universe matches the server's levels, else the differences still left
  // after a few seconds.
  std::string AwaitServerFrame() const {
    // Replies come in order, so once Connected answers the server has taken every posted call
    // and its levels are the ones to expect.
    if (!device_->Connected()) {
      return "the server does not answer";
    }
    const DmxSlots expected = SlotsOf(Status());
    test_support::OlaReader reader(olad_->port());
    const Clock::time_point limit = Clock::now() + kAwaitLimit;
    std::string differences;
    do {
      const std::optional<DmxSlots> seen = reader.Fetch(kUniverse);
      if (!seen) {
        return "olad has no universe " + std::to_string(kUniverse);
      }
      differences = Differences(*seen, expected);
      if (differences.empty()) {
        return {};
      }
      std::this_thread::sleep_for(kPollInterval);
    } while (Clock::now() < limit);
    return differences;
  }

  // The output's status once no frame is on its way to olad, so that its count is final while
  // the device stays stopped; nothing if a send is still under way after a few seconds.
  std::optional<protocol::OutputStatus> AwaitNoSend() const {
    const Clock::time_point limit = Clock::now() + kAwaitLimit;
    protocol::OutputStatus output = Status().output;
    while (output.sending) {
      if (Clock::now() > limit) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(kPollInterval);
      output = Status().output;
    }
    return output;
  }

  // True once the server reports the connection to olad as wanted, within a few seconds.
  bool AwaitConnected(bool connected) const {
    const Clock::time_point limit = Clock::now() + kAwaitLimit;
    while (Status().output.connected != connected) {
      if (Clock::now() > limit) {
        return false;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }

  std::optional<test_support::OladProcess> olad_;
  std::optional<test_support::ServerProcess> server_;
  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

TEST_F(OlaOutputTest, UniverseFollowsEveryOutputCall) {
  StartServer();
  struct Step {
    const char* what;
    std::function<void(device::Device&)> call;
  };
  const Step steps[] = {
      {"start", [](device::Device& device) { device.StartDevice(); }},
      {"count 20", [](device::Device& device) { device.SetChannelCount(20); }},
      {"every channel 7", [](device::Device& device) { device.SetAllData(7); }},
      {"channel 3 at 100", [](device::Device& device) { device.SetData(3, 100); }},
      {"channel 25 above the count", [](device::Device& device) { device.SetData(25, 200); }},
      {"count raised over channel 25", [](device::Device& device) { device.SetChannelCount(30); }},
      {"count lowered to 2", [](device::Device& device) { device.SetChannelCount(2); }},
      {"every slot",
       [](device::Device& device) {
         device.SetChannelCount(512);
         device.SetAllData(255);
         device.SetData(512, 1);
       }},
  };
  for (const Step& step : steps) {
    step.call(*device_);
    EXPECT_EQ(AwaitServerFrame(), "") << "after " << step.what;
  }
  const test_support::CommandResult result =
      test_support::RunServerCommand({"status", "--socket", socket_, "--json"});
  ASSERT_EQ(result.exit_code, 0);
  const nlohmann::json output = nlohmann::json::parse(result.output)["output"];
  EXPECT_EQ(output["kind"], "ola");
  EXPECT_EQ(output["universe"], kUniverse);
  EXPECT_EQ(output["ola_connected"], true);
  EXPECT_EQ(output["connections"], 1);
  EXPECT_GT(output["frames_sent"], 0);
}

TEST_F(OlaOutputTest, StoppedDeviceSendsNothingAndOladKeepsTheLastFrame) {
  StartServer();
  device_->StartDevice();
  device_->SetChannelCount(8);
  device_->SetAllData(40);
  ASSERT_EQ(AwaitServerFrame(), "");
  device_->StopDevice();
  // A frame taken just before the stop may still be on its way and be counted after it.
  const std::optional<protocol::OutputStatus> at_stop = AwaitNoSend();
  ASSERT_TRUE(at_stop) << "a send was still under way a few seconds after the stop";
  const uint32_t frames_at_stop = at_stop->frames_sent;

  device_->SetAllData(90);
  ASSERT_TRUE(device_->Connected());
  // Long enough for several frames and a refresh, had the output kept sending.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(Status().output.frames_sent, frames_at_stop);
  const std::optional<DmxSlots> seen = test_support::OlaReader(olad_->port()).Fetch(kUniverse);
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)[0], 40);

  device_->StartDevice();
  EXPECT_EQ(AwaitServerFrame(), "") << "after starting again";
}

TEST_F(OlaOutputTest, StormOfSetDataEndsWithTheLastValuesOnOneConnection) {
  StartServer();
  device_->StartDevice();
  device_->SetChannelCount(512);
  constexpr int kCalls = 100'000;
  for (int i = 0; i < kCalls; ++i) {
    device_->SetData(1 + i % 512, (i * 7 + i / 512) % 256);
  }
  ASSERT_TRUE(device_->Connected());
  const protocol::Status status = Status();
  for (int i = kCalls - 512; i < kCalls; ++i) {
    ASSERT_EQ(status.levels[static_cast<size_t>(i % 512)], (i * 7 + i / 512) % 256);
  }
  EXPECT_EQ(AwaitServerFrame(), "");
  const protocol::OutputStatus output = Status().output;
  EXPECT_TRUE(output.connected);
  EXPECT_EQ(output.connections, 1u) << "olad dropped the connection during the storm";
}

TEST_F(OlaOutputTest, KilledAndRestartedOladGetsTheCurrentFrameAgain) {
  StartServer();
  LightSixteenChannels();
  ASSERT_EQ(AwaitServerFrame(), "");

  olad_->Kill();
  ASSERT_TRUE(AwaitConnected(false));
  EXPECT_TRUE(device_->Connected());
  device_->SetData(2, 201);

  olad_->Restart();
  ASSERT_TRUE(AwaitConnected(true));
  EXPECT_EQ(AwaitServerFrame(), "");
  EXPECT_EQ(Status().output.connections, 2u);
}

// A rig lit by the panel goes dark when its server restarts; the library's restore lights it
// again with the first frame the new server sends, before any call of the panel's changes it.
TEST_F(OlaOutputTest, RestartedServerLightsTheRigAsThePanelSetIt) {
  StartServer();
  LightSixteenChannels();
  ASSERT_EQ(AwaitServerFrame(), "");
  server_->EndWith(SIGTERM);
  server_.reset();
  // A fresh olad holds no frame of the old server's, so what it shows came from the new one.
  olad_->Kill();
  olad_->Restart();

  StartServer();
  ASSERT_TRUE(device_->Connected());
  const protocol::Status status = Status();
  EXPECT_TRUE(status.started);
  EXPECT_EQ(status.channel_count, 16);
  EXPECT_EQ(AwaitServerFrame(), "");
  const std::optional<DmxSlots> seen = test_support::OlaReader(olad_->port()).Fetch(kUniverse);
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)[0], 200);
  EXPECT_EQ((*seen)[15], 50);
}

TEST_F(OlaOutputTest, OladAbsentAtStartIsConnectedOnceItRuns) {
  olad_->Kill();
  StartServer();
  device_->StartDevice();
  device_->SetChannelCount(4);
  device_->SetAllData(33);
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(device_->GetMaxChanel(), 512);
  const protocol::OutputStatus absent = Status().output;
  EXPECT_FALSE(absent.connected);
  EXPECT_EQ(absent.connections, 0u);
  EXPECT_EQ(absent.frames_sent, 0u);

  olad_->Restart();
  ASSERT_TRUE(AwaitConnected(true));
  EXPECT_EQ(AwaitServerFrame(), "");
}

TEST_F(OlaOutputTest, OladThatStopsReadingDoesNotStallTheLibrary) {
  StartServer();
  device_->StartDevice();
  device_->SetChannelCount(512);
  ASSERT_EQ(AwaitServerFrame(), "");

  olad_->Signal(SIGSTOP);
  for (int i = 0; i < 2000; ++i) {
    device_->SetData(1 + i % 512, i % 256);
  }
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(Status().levels[1999 % 512], 1999 % 256);
  olad_->Signal(SIGCONT);
  EXPECT_EQ(AwaitServerFrame(), "");
}

}  // namespace
