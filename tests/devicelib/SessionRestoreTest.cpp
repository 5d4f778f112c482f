// A session survives its server: the built library brings a restarted server, and one that came
// up after the calls, to the state its caller set, before the call at hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/LibraryDevice.h"
#include "devicelib/ServerLink.h"
#include "support/FakeServer.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using protocol::Frame;
using protocol::FrameOf;
using protocol::Type;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SessionRestoreTest : public test_support::PrivateSocketTest<> {
 protected:
  void SetUp() override { setenv("Z7315D_SOCKET", socket_.c_str(), 1); }

  void StartServer() { server_.emplace(socket_, std::vector<std::string>{"--verbose"}, log_); }

  // What the panel does at Start and when its count slider moves, then channel 1 to 200.
  void StartAt64WithChannel1At200() {
    device_->StartDevice();
    device_->SetChannelCount(64);
    device_->SetData(1, 200);
  }

  // The state the panel set, and channel 2 at 100 when the call after the restart set it.
  void ExpectTheSessionOnTheServer(bool channel_2_set) {
    const protocol::Status status = test_support::FetchStatus(socket_);
    EXPECT_TRUE(status.started);
    EXPECT_EQ(status.channel_count, 64);
    EXPECT_EQ(status.levels[0], 200);
    EXPECT_EQ(status.levels[1], channel_2_set ? 100 : 0);
  }

  std::string log_ = folder_.File("server.log");
  std::optional<test_support::ServerProcess> server_;
  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

struct FirstCall {
  const char* name;
  int signal;
  // The panel's first call after the restart: a level, the IR timer's poll, or a question.
  std::function<void(device::Device&)> call;
  bool sets_channel_2;
};

class SessionAfterRestartTest : public SessionRestoreTest,
                                public testing::WithParamInterface<FirstCall> {};

TEST_P(SessionAfterRestartTest, TheRestartedServerGetsTheSessionBeforeTheCall) {
  StartServer();
  StartAt64WithChannel1At200();
  ASSERT_TRUE(device_->Connected());
  server_->EndWith(GetParam().signal);
  server_.reset();

  StartServer();
  GetParam().call(*device_);
  ASSERT_TRUE(device_->Connected());
  ExpectTheSessionOnTheServer(GetParam().sets_channel_2);
  EXPECT_NE(ReadAll(log_).find(": Restore (started, channel count 64, 1 level: 1=200) -> Ok: "
                               "the client restored its session\n"),
            std::string::npos)
      << ReadAll(log_);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SessionAfterRestartTest,
    testing::Values(
        FirstCall{"LevelAfterSigterm", SIGTERM, [](device::Device& d) { d.SetData(2, 100); }, true},
        FirstCall{"LevelAfterSigkill", SIGKILL, [](device::Device& d) { d.SetData(2, 100); }, true},
        FirstCall{"IrPollAfterSigkill", SIGKILL,
                  [](device::Device& d) {
                    device::IrPacket bytes{};
                    d.GetIrCode(bytes);
                  },
                  false},
        FirstCall{"ConnectedAfterSigterm", SIGTERM, [](device::Device& d) { d.Connected(); },
                  false}),
    [](const testing::TestParamInfo<FirstCall>& test) { return std::string(test.param.name); });

// Start and the count came while no server answered: nothing reached a server then, and the one
// that comes up later still gets them, along with what came while it was down.
TEST_F(SessionRestoreTest, AServerThatComesUpLateGetsWhatWasAskedBefore) {
  StartAt64WithChannel1At200();
  EXPECT_FALSE(device_->Connected());
  device_->SetData(2, 100);

  StartServer();
  ASSERT_TRUE(device_->Connected());
  ExpectTheSessionOnTheServer(true);
}

// Stop is a session's state too: a device stopped by the panel is not started again by a restore.
TEST_F(SessionRestoreTest, AStoppedDeviceStaysStoppedAcrossARestart) {
  StartServer();
  StartAt64WithChannel1At200();
  device_->StopDevice();
  server_->EndWith(SIGKILL);
  server_.reset();

  StartServer();
  ASSERT_TRUE(device_->Connected());
  const protocol::Status status = test_support::FetchStatus(socket_);
  EXPECT_FALSE(status.started);
  EXPECT_EQ(status.channel_count, 64);
  EXPECT_EQ(status.levels[0], 200);
}

// `watch` says that a client restored its session, in the change log it writes to a pipe.
TEST_F(SessionRestoreTest, WatchSaysThatAClientRestoredItsSession) {
  StartServer();
  StartAt64WithChannel1At200();
  server_->EndWith(SIGTERM);
  server_.reset();
  StartServer();
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();

  ASSERT_TRUE(device_->Connected());
  EXPECT_TRUE(watch.WaitForOutput(" restored its session (1 since the server started)\n"))
      << watch.output();
  EXPECT_TRUE(watch.WaitForOutput("started\n")) << watch.output();
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.Wait(), 0);
}

// Two clients of one server each restore what they set, and nothing else: the device's rule
// that the last write wins holds through the restores, which come in the order the clients
// reconnect.
TEST_F(SessionRestoreTest, TwoClientsEachRestoreWhatTheySet) {
  StartServer();
  devicelib::ServerLink first;
  devicelib::ServerLink second;
  ASSERT_TRUE(first.Exchange({Type::kStart, {}}, {Type::kOk}));
  first.Post(FrameOf(Type::kSetChannelCount, {16}));
  first.Post(FrameOf(Type::kSetData, {1, 10}));
  first.Post(FrameOf(Type::kSetData, {5, 1}));
  second.Post(FrameOf(Type::kSetData, {2, 20}));
  second.Post(FrameOf(Type::kSetData, {5, 2}));
  ASSERT_TRUE(first.Exchange({Type::kPing, {}}, {Type::kOk}));
  ASSERT_TRUE(second.Exchange({Type::kPing, {}}, {Type::kOk}));
  server_->EndWith(SIGKILL);
  server_.reset();

  StartServer();
  ASSERT_TRUE(first.Exchange({Type::kPing, {}}, {Type::kOk}));
  ASSERT_TRUE(second.Exchange({Type::kPing, {}}, {Type::kOk}));
  const protocol::Status status = test_support::FetchStatus(socket_);
  EXPECT_TRUE(status.started);
  EXPECT_EQ(status.channel_count, 16);
  EXPECT_EQ(status.levels[0], 10);
  EXPECT_EQ(status.levels[1], 20);
  EXPECT_EQ(status.levels[4], 2) << "the second client restored last";
  EXPECT_EQ(status.levels[2], 0) << "a channel neither client set";
}

// What a call asks is kept only when the server would take it.
TEST(SessionRecordTest, OutOfRangeValuesAskNothing) {
  protocol::Session session;
  for (const Frame& request :
       {FrameOf(Type::kSetChannelCount, {0}), FrameOf(Type::kSetChannelCount, {513}),
        FrameOf(Type::kSetData, {0, 1}), FrameOf(Type::kSetData, {1, 256}),
        FrameOf(Type::kSetAllData, {-1}), FrameOf(Type::kPing), FrameOf(Type::kEnterBootBlock)}) {
    devicelib::Remember(session, request);
  }
  EXPECT_TRUE(session.empty());
  devicelib::Remember(session, FrameOf(Type::kSetAllData, {7}));
  devicelib::Remember(session, FrameOf(Type::kSetData, {512, 9}));
  EXPECT_EQ(session.levels_set(), 512u);
  EXPECT_EQ(session.levels[0], 7);
  EXPECT_EQ(session.levels[511], 9);
}

// A server of an earlier release refuses the greeting of the version with Restore: it is greeted
// at once in the first version, and answers the call.
TEST_F(SessionRestoreTest, AServerOfAnEarlierReleaseIsStillSpokenTo) {
  std::vector<Type> seen;
  const test_support::FakeServer server(
      socket_,
      [&seen](const Frame& request) -> std::optional<std::vector<uint8_t>> {
        seen.push_back(request.type);
        return test_support::Bytes({Type::kOk, {}});
      },
      protocol::kSubscribeVersion);
  device_->StartDevice();
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(seen, (std::vector<Type>{Type::kStart, Type::kPing}));
}

}  // namespace
