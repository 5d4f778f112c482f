// A long scripted run of calls through the real library while the server is killed and started
// again: every call returns, calls without a server fail, and the last server ends up holding
// exactly what the calls asked, those made while no server ran among them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <random>

#include "device/LibraryDevice.h"
#include "support/ServerHarness.h"

namespace {

constexpr int kCalls = 200000;
constexpr int kRestarts = 5;
// Calls made while the server is down, after each kill.
constexpr int kCallsWithoutServer = 200;
constexpr int kMaxChannels = 512;

// What the server should hold after the calls; out-of-range values change nothing, as the server
// refuses them.
struct ExpectedDevice {
  protocol::Status status{.max_channels = kMaxChannels};

  void SetChannelCount(int32_t count) {
    if (count >= 1 && count <= protocol::kChannelCount) {
      status.channel_count = static_cast<uint16_t>(count);
    }
  }
  void SetData(int32_t channel, int32_t level) {
    if (channel >= 1 && channel <= protocol::kChannelCount && level >= 0 && level <= 255) {
      status.levels[static_cast<size_t>(channel - 1)] = static_cast<uint8_t>(level);
    }
  }
  void SetAllData(int32_t level) {
    if (level >= 0 && level <= 255) {
      status.levels.fill(static_cast<uint8_t>(level));
    }
  }
};

class ScriptedCalls {
 public:
  ScriptedCalls(device::Device& device, ExpectedDevice& expected)
      : device_(device), expected_(expected) {}

  // One call picked the way a user mixes them, mostly slider moves; server_up says
  // what the queries must answer. The output calls are kept by the library whether a server
  // took them or not, and the boot block, which is no part of a session, only by a server.
  void Call(bool server_up) {
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    // Values a little outside the ranges as well, which the server must refuse.
    const int32_t channel = std::uniform_int_distribution<int32_t>(0, 513)(random_);
    const int32_t level = std::uniform_int_distribution<int32_t>(-1, 256)(random_);
    device::IrPacket bytes{};
    if (pick < 60) {
      device_.SetData(channel, level);
      expected_.SetData(channel, level);
    } else if (pick < 70) {
      device_.SetChannelCount(channel);
      expected_.SetChannelCount(channel);
    } else if (pick < 73) {
      device_.SetAllData(level);
      expected_.SetAllData(level);
    } else if (pick < 85) {
      EXPECT_EQ(device_.Connected(), server_up);
    } else if (pick < 90) {
      EXPECT_EQ(device_.GetMaxChanel(), server_up ? kMaxChannels : 0);
    } else if (pick < 95) {
      EXPECT_FALSE(device_.GetIrCode(bytes));
    } else if (pick < 97) {
      device_.StartDevice();
      expected_.status.started = true;
    } else if (pick < 99) {
      device_.StopDevice();
      expected_.status.started = false;
    } else {
      EXPECT_EQ(device_.EnterBootBlock(), server_up);
      expected_.status.boot_block = expected_.status.boot_block || server_up;
    }
  }

 private:
  device::Device& device_;
  ExpectedDevice& expected_;
  std::mt19937 random_{7315};
};

TEST(ServerRestartSoakTest, EveryCallReturnsAndTheLastServerHoldsWhatWasSentToIt) {
  const test_support::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  setenv("Z7315D_SOCKET", socket.c_str(), 1);
  const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  std::optional<test_support::ServerProcess> server(std::in_place, socket);
  ExpectedDevice expected;
  ScriptedCalls calls(*device, expected);

  constexpr int kCallsPerRun = kCalls / (kRestarts + 1);
  for (int call = 1; call <= kCalls; ++call) {
    calls.Call(true);
    if (call % kCallsPerRun == 0 && call / kCallsPerRun <= kRestarts) {
      server->EndWith(SIGKILL);
      server.reset();
      for (int i = 0; i < kCallsWithoutServer; ++i) {
        calls.Call(false);
      }
      server.emplace(socket);
      expected.status.boot_block = false;
    }
    if (testing::Test::HasFailure()) {
      FAIL() << "at call " << call;
    }
  }

  // Replies come in order, so once Connected answers the server has taken every call before.
  ASSERT_TRUE(device->Connected());
  EXPECT_EQ(test_support::FetchStatus(socket), expected.status);
}

}  // namespace
