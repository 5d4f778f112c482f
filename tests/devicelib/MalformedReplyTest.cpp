// The built libZ7315d.so against a server that answers with values out of range or with the
// wrong reply, played by the test: each such answer is no answer, as from a missing server, and
// the next call talks over a new connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/LibraryDevice.h"
#include "support/CaseNames.h"
#include "support/FakeServer.h"
#include "support/ServerFixture.h"

namespace {

using test_support::PrintTo;

using protocol::Frame;
using protocol::FrameOf;
using protocol::Type;

// The answers of a sound server.
std::vector<uint8_t> SoundAnswer(Type request) {
  switch (request) {
    case Type::kGetMaxChannels:
      return test_support::Bytes(FrameOf(Type::kMaxChannels, {512}));
    case Type::kGetIrCode:
      return test_support::Bytes(FrameOf(Type::kNoIrCode));
    default:
      return test_support::Bytes(FrameOf(Type::kOk));
  }
}

struct BadAnswer {
  const char* name;
  Type request;
  std::vector<uint8_t> answer;
  // Makes the call and returns what it returned, as a number; nothing for a posted call, whose
  // answer a later call reads.
  int32_t (*call)(device::Device&);
  // What the call returns without a server.
  int32_t without_server;
};

std::vector<uint8_t> ErrorBytes(uint16_t code, Type type) {
  Frame error{Type::kError, {}};
  protocol::PutU16(error.payload, code);
  protocol::PutU16(error.payload, static_cast<uint16_t>(type));
  return test_support::Bytes(error);
}

int32_t Connected(device::Device& device) { return device.Connected() ? 1 : 0; }
int32_t EnterBootBlock(device::Device& device) { return device.EnterBootBlock() ? 1 : 0; }
int32_t GetMaxChanel(device::Device& device) { return device.GetMaxChanel(); }
int32_t GetIrCode(device::Device& device) {
  device::IrPacket bytes{};
  return device.GetIrCode(bytes) ? 1 : 0;
}

class MalformedReplyTest : public test_support::PrivateSocketTest<>,
                           public testing::WithParamInterface<BadAnswer> {
 protected:
  void SetUp() override { setenv("Z7315D_SOCKET", socket_.c_str(), 1); }

  // Once armed, the first request of the case's type gets its bad answer; every other request a
  // sound one.
  std::optional<std::vector<uint8_t>> Answer(const Frame& request) {
    const std::lock_guard lock(mutex_);
    if (request.type == GetParam().request && armed_) {
      armed_ = false;
      return GetParam().answer;
    }
    return SoundAnswer(request.type);
  }

  void Arm() {
    const std::lock_guard lock(mutex_);
    armed_ = true;
  }

  // The posted request's bad answer is in the library's socket once the server has answered
  // it, and the next call reads it before its own request.
  void AwaitAnswers(int answers) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_.answered() < answers && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(server_.answered(), answers);
  }

  std::mutex mutex_;
  bool armed_ = false;
  test_support::FakeServer server_{socket_,
                                   [this](const Frame& request) { return Answer(request); }};
  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

TEST_P(MalformedReplyTest, IsNoAnswerAndTheNextCallTakesANewConnection) {
  ASSERT_TRUE(device_->Connected());
  Arm();
  if (GetParam().call != nullptr) {
    EXPECT_EQ(GetParam().call(*device_), GetParam().without_server);
  } else {
    device_->SetData(1, 5);
    AwaitAnswers(3);  // Hello, Ping, SetData
  }
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(server_.connections(), 2);
  EXPECT_EQ(device_->GetMaxChanel(), 512);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MalformedReplyTest,
    testing::Values(
        BadAnswer{"MaxChannelsAbove512", Type::kGetMaxChannels,
                  test_support::Bytes(FrameOf(Type::kMaxChannels, {9000})), GetMaxChanel, 0},
        BadAnswer{"MaxChannelsZero", Type::kGetMaxChannels,
                  test_support::Bytes(FrameOf(Type::kMaxChannels, {0})), GetMaxChanel, 0},
        BadAnswer{"MaxChannelsNegative", Type::kGetMaxChannels,
                  test_support::Bytes(FrameOf(Type::kMaxChannels, {-1})), GetMaxChanel, 0},
        BadAnswer{"MaxChannelsAnsweredWithOk", Type::kGetMaxChannels,
                  test_support::Bytes(FrameOf(Type::kOk)), GetMaxChanel, 0},
        BadAnswer{"PingAnsweredWithMaxChannels", Type::kPing,
                  test_support::Bytes(FrameOf(Type::kMaxChannels, {512})), Connected, 0},
        BadAnswer{"PingAnsweredWithAnUnknownErrorCode", Type::kPing, ErrorBytes(99, Type::kPing),
                  Connected, 0},
        BadAnswer{"BootBlockAnsweredWithAnError", Type::kEnterBootBlock,
                  ErrorBytes(5, Type::kEnterBootBlock), EnterBootBlock, 0},
        BadAnswer{"IrCodeAnsweredWithOk", Type::kGetIrCode, test_support::Bytes(FrameOf(Type::kOk)),
                  GetIrCode, 0},
        BadAnswer{"IrCodeAnsweredWithAStatus", Type::kGetIrCode,
                  test_support::Bytes(protocol::EncodeStatus({})), GetIrCode, 0},
        BadAnswer{"PostedLevelAnsweredWithQueueFull", Type::kSetData, ErrorBytes(6, Type::kSetData),
                  nullptr, 0},
        BadAnswer{"PostedLevelRefusedForAnotherType", Type::kSetData, ErrorBytes(5, Type::kQueueIr),
                  nullptr, 0},
        BadAnswer{"PostedLevelAnsweredWithMaxChannels", Type::kSetData,
                  test_support::Bytes(FrameOf(Type::kMaxChannels, {512})), nullptr, 0}),
    test_support::ByCaseName());

}  // namespace
