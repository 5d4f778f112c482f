// The built libZ7315d.so through the panel's own binding, against a real device-server.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <thread>

#include "device/LibraryDevice.h"
#include "device/SharedLibrary.h"
#include "device/Z7315d.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using device::IrPacket;

// Each test has its own socket path and its own binding of the library. No server runs until the
// test makes a ServerProcess, so a test chooses whether the library meets one.
class DeviceLibraryTest : public test_support::PrivateSocketTest<> {
 protected:
  // device_ is a member and is built before SetUp runs, so the library is already loaded when the
  // variable is set. These tests therefore need the path to be looked up at a call, not at load
  // time.
  void SetUp() override { setenv("Z7315D_SOCKET", socket_.c_str(), 1); }

  // Queues one packet through the server's command line, in a process of its own, so it does not
  // come over the library's connection. A failed ASSERT leaves only this helper; the calling test
  // goes on.
  void QueueIr(const std::vector<std::string>& bytes) {
    std::vector<std::string> arguments = {"ir", "--socket", socket_};
    arguments.insert(arguments.end(), bytes.begin(), bytes.end());
    ASSERT_EQ(test_support::RunServerCommand(arguments).exit_code, 0);
  }

  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

TEST_F(DeviceLibraryTest, OutputCallsReachTheServer) {
  test_support::ServerProcess server(socket_);
  device_->StartDevice();
  device_->SetChannelCount(64);
  // This covers all 512 levels, not just the 64 channels in use, which is why levels[511] is
  // expected to hold 7 below.
  device_->SetAllData(7);
  device_->SetData(16, 128);
  // The panel may set a channel just before lowering the count below it.
  device_->SetData(64, 255);
  // Lowering the count must not clear levels above it: channel 64, at index 63, keeps its 255.
  // Channels count from 1 and indexes from 0.
  device_->SetChannelCount(32);

  protocol::Status status = test_support::FetchStatus(socket_);
  EXPECT_TRUE(status.started);
  EXPECT_EQ(status.channel_count, 32);
  EXPECT_EQ(status.levels[0], 7);
  EXPECT_EQ(status.levels[15], 128);
  EXPECT_EQ(status.levels[63], 255);
  EXPECT_EQ(status.levels[511], 7);

  device_->StopDevice();
  // The second stop finds the device already stopped and must leave it so.
  device_->StopDevice();
  EXPECT_FALSE(test_support::FetchStatus(socket_).started);
}

// Far more levels than the library sends before it waits for the server to catch up.
TEST_F(DeviceLibraryTest, EveryLevelOfALongDragReachesTheServerInOrder) {
  test_support::ServerProcess server(socket_);
  // Three passes make 1536 calls. The last writes (channel + 2) % 256, so channel 254 ends at 0
  // and channel 512 at 2. If an earlier pass won, the level would be one or two steps behind.
  for (int32_t pass = 0; pass < 3; ++pass) {
    for (int32_t channel = 1; channel <= 512; ++channel) {
      device_->SetData(channel, (channel + pass) % 256);
    }
  }
  // SetData returns nothing. Connected needs an answer, and answers come in order, so after it the
  // status holds every level sent before.
  ASSERT_TRUE(device_->Connected());
  const protocol::Status status = test_support::FetchStatus(socket_);
  for (int32_t channel = 1; channel <= 512; ++channel) {
    EXPECT_EQ(status.levels[static_cast<size_t>(channel - 1)], (channel + 2) % 256)
        << "channel " << channel;
  }
}

TEST_F(DeviceLibraryTest, QueriesAnswerFromTheServer) {
  // A limit of 300 differs from the 512 channels of the protocol, so the value can only have come
  // from this server.
  test_support::ServerProcess server(socket_, {"--max-channels", "300"});
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(device_->GetMaxChanel(), 300);
  // The flag is read before the call as well, to show that EnterBootBlock is what sets it.
  EXPECT_FALSE(test_support::FetchStatus(socket_).boot_block);
  EXPECT_TRUE(device_->EnterBootBlock());
  EXPECT_TRUE(test_support::FetchStatus(socket_).boot_block);
}

TEST_F(DeviceLibraryTest, OutOfRangeValuesChangeNothing) {
  test_support::ServerProcess server(socket_);
  device_->SetChannelCount(10);
  device_->SetData(1, 50);
  // The starting values would also give away clamping: a count of 0 turned into 1, or a level of
  // 256 turned into 255, would differ from the 10 and 50 set here.
  const protocol::Status before = test_support::FetchStatus(socket_);

  device_->SetChannelCount(0);
  device_->SetChannelCount(513);
  device_->SetData(0, 1);
  device_->SetData(513, 1);
  device_->SetData(1, 256);
  device_->SetData(1, -1);
  device_->SetAllData(256);

  const protocol::Status after = test_support::FetchStatus(socket_);
  EXPECT_EQ(after.channel_count, before.channel_count);
  EXPECT_EQ(after.levels, before.levels);
  EXPECT_TRUE(device_->Connected());
}

TEST_F(DeviceLibraryTest, IrPacketArrivesAsWrittenOnce) {
  test_support::ServerProcess server(socket_);
  QueueIr({"0", "1", "10", "15", "16", "127", "200", "255"});

  IrPacket bytes{};
  ASSERT_TRUE(device_->GetIrCode(bytes));
  EXPECT_EQ(bytes, (IrPacket{0, 1, 10, 15, 16, 127, 200, 255}));
  // The first call took the packet out of the queue, so there is nothing left to return.
  EXPECT_FALSE(device_->GetIrCode(bytes));
}

TEST_F(DeviceLibraryTest, TwoIrPacketsComeOutInArrivalOrder) {
  test_support::ServerProcess server(socket_);
  QueueIr({"1", "2", "3", "4", "5", "6", "7", "8"});
  // The command takes hexadecimal as well as decimal. This packet shares no byte with the first,
  // so a mix of the two would show.
  QueueIr({"0xf8", "0xf7", "0xf6", "0xf5", "0xf4", "0xf3", "0xf2", "0xf1"});

  IrPacket bytes{};
  ASSERT_TRUE(device_->GetIrCode(bytes));
  EXPECT_EQ(bytes, (IrPacket{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(device_->GetIrCode(bytes));
  EXPECT_EQ(bytes, (IrPacket{0xf8, 0xf7, 0xf6, 0xf5, 0xf4, 0xf3, 0xf2, 0xf1}));
  EXPECT_FALSE(device_->GetIrCode(bytes));
}

TEST_F(DeviceLibraryTest, IrPacketIsKeptWhenAnAddressIsMissing) {
  test_support::ServerProcess server(socket_);
  QueueIr({"1", "2", "3", "4", "5", "6", "7", "8"});
  // GetIrCode of the binding takes a whole packet and cannot leave out one address, so the
  // exported function is called directly. Its type comes from the declaration in Z7315d.h.
  const auto library = device::SharedLibrary::Open(DEVICE_LIBRARY);
  const auto get_ir_code = reinterpret_cast<decltype(&::GetIrCode)>(library->Symbol("GetIrCode"));
  ASSERT_NE(get_ir_code, nullptr);

  uint8_t b[8] = {};
  // With the fourth address null the call must return 0 before it takes anything. The packet stays
  // queued, and the complete call after it still delivers 4 as the fourth byte.
  EXPECT_EQ(get_ir_code(&b[0], &b[1], &b[2], nullptr, &b[4], &b[5], &b[6], &b[7]), 0);
  EXPECT_EQ(test_support::FetchStatus(socket_).ir_queued, 1u);
  EXPECT_NE(get_ir_code(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]), 0);
  EXPECT_EQ(b[3], 4);
}

TEST_F(DeviceLibraryTest, WithoutServerEveryCallFailsQuietly) {
  // The calls without a result only have to return, here even with a stop before any start. The
  // queries below must give their failure values, false or 0.
  device_->StopDevice();
  device_->StartDevice();
  device_->SetChannelCount(64);
  device_->SetData(1, 1);
  device_->SetAllData(1);
  device_->StopDevice();
  EXPECT_FALSE(device_->Connected());
  EXPECT_FALSE(device_->EnterBootBlock());
  EXPECT_EQ(device_->GetMaxChanel(), 0);
  IrPacket bytes{};
  EXPECT_FALSE(device_->GetIrCode(bytes));
}

TEST_F(DeviceLibraryTest, ServerKilledAndRestartedIsReachedAgain) {
  auto server = std::make_unique<test_support::ServerProcess>(socket_);
  device_->SetData(1, 10);
  ASSERT_TRUE(device_->Connected());

  // SIGKILL cannot be caught, so the server gets no chance to tidy up or say goodbye to the
  // library.
  server->EndWith(SIGKILL);
  // No server is there to take this level, and it is not expected later: the new server must show
  // 30.
  device_->SetData(1, 20);
  EXPECT_FALSE(device_->Connected());
  IrPacket bytes{};
  EXPECT_FALSE(device_->GetIrCode(bytes));

  // The new server is started before the old ServerProcess object is destroyed, which works
  // because the old process has already ended.
  server = std::make_unique<test_support::ServerProcess>(socket_);
  EXPECT_TRUE(device_->Connected());
  device_->SetData(1, 30);
  EXPECT_EQ(test_support::FetchStatus(socket_).levels[0], 30);
}

// A posted call does not look for a hang-up before it sends: the failed send must take the
// level to the server that replaced the dead one, with replies of the old one still owed.
TEST_F(DeviceLibraryTest, PostedLevelAfterARestartReachesTheNewServer) {
  auto server = std::make_unique<test_support::ServerProcess>(socket_);
  device_->SetData(1, 10);
  device_->SetData(2, 10);
  server->EndWith(SIGKILL);

  server = std::make_unique<test_support::ServerProcess>(socket_);
  // No query may come between the restart and this call, or the query would find the lost
  // connection first and the send would no longer be the one to fail.
  device_->SetData(1, 30);
  ASSERT_TRUE(device_->Connected());
  EXPECT_EQ(test_support::FetchStatus(socket_).levels[0], 30);
}

TEST_F(DeviceLibraryTest, TwoThreadsMayCallAtOnce) {
  test_support::ServerProcess server(socket_);
  // Each thread counts in its own variable, read only after the join, so the library is all that
  // the two threads share.
  auto work = [this](int32_t level, int& answered) {
    for (int32_t channel = 1; channel <= 512; ++channel) {
      device_->SetData(channel, level);
      answered += device_->Connected() ? 1 : 0;
    }
  };
  int answered_first = 0;
  int answered_second = 0;
  std::thread first(work, 1, std::ref(answered_first));
  std::thread second(work, 2, std::ref(answered_second));
  first.join();
  second.join();

  // Each thread must get an answer to every one of its 512 queries, even with the other's calls in
  // between.
  EXPECT_EQ(answered_first, 512);
  EXPECT_EQ(answered_second, 512);
  // Which thread wrote a channel last is left to chance, so 1 and 2 are both right. A 0 would mean
  // that neither level arrived.
  for (const uint8_t level : test_support::FetchStatus(socket_).levels) {
    EXPECT_TRUE(level == 1 || level == 2);
  }
}

TEST_F(DeviceLibraryTest, RuntimeFolderIsUsedWithoutSocketVariable) {
  // Takes back what SetUp set. Both variables must be in place before the first library call,
  // which then has to find z7315d.sock in the runtime folder.
  unsetenv("Z7315D_SOCKET");
  setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
  test_support::ServerProcess server(folder_.File("z7315d.sock"));
  EXPECT_TRUE(device_->Connected());
}

}  // namespace
