// A server that accepts but never answers costs the caller one bounded call, not one per call.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "device/LibraryDevice.h"
#include "protocol/SocketPath.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Generous on purpose: a call waits at most 200 ms, so this only fails if the library waited
// on more than one call or without bound.
constexpr auto kOneBoundedCall = std::chrono::seconds(1);
// Long enough for several reconnection attempts 500 ms apart on a slow machine.
constexpr auto kRecoveryDeadline = std::chrono::seconds(10);

// A socket that the kernel completes connections on while no one ever reads or answers.
class SilentPeer {
 public:
  explicit SilentPeer(const std::string& path) {
    sockaddr_un address;
    EXPECT_TRUE(protocol::FillAddress(path, address));
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(fd_, SOMAXCONN), 0);
  }
  ~SilentPeer() { close(fd_); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

 private:
  int fd_;
};

class HungServerTest : public test_support::PrivateSocketTest<> {
 protected:
  void SetUp() override { setenv("Z7315D_SOCKET", socket_.c_str(), 1); }

  // Calls Connected as fast as it returns until it is true or the deadline passes.
  bool ReconnectsBefore(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      if (device_->Connected()) {
        return true;
      }
    }
    return false;
  }

  // Makes a burst of calls of every kind and returns how long they took together.
  Clock::duration CallBurst() {
    const Clock::time_point start = Clock::now();
    device::IrPacket bytes{};
    for (int i = 0; i < 10; ++i) {
      EXPECT_FALSE(device_->Connected());
      device_->SetData(1, i);
      EXPECT_FALSE(device_->GetIrCode(bytes));
      EXPECT_EQ(device_->GetMaxChanel(), 0);
    }
    return Clock::now() - start;
  }

  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

TEST_F(HungServerTest, PeerThatNeverAnswersCostsOneBoundedCallThenServerIsFoundAgain) {
  {
    SilentPeer peer(socket_);
    EXPECT_LT(CallBurst(), kOneBoundedCall);
  }
  unlink(socket_.c_str());
  test_support::ServerProcess server(socket_);
  EXPECT_TRUE(ReconnectsBefore(Clock::now() + kRecoveryDeadline));
}

TEST_F(HungServerTest, ServerThatStopsAnsweringCostsOneBoundedCallAndRecovers) {
  test_support::ServerProcess server(socket_);
  ASSERT_TRUE(device_->Connected());

  server.Signal(SIGSTOP);
  EXPECT_LT(CallBurst(), kOneBoundedCall);

  server.Signal(SIGCONT);
  EXPECT_TRUE(ReconnectsBefore(Clock::now() + kRecoveryDeadline));
  device_->SetData(2, 42);
  EXPECT_EQ(test_support::FetchStatus(socket_).levels[1], 42);
}

}  // namespace
