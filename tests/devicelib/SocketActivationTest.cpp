// The server started on demand: systemd-socket-activate plays systemd's part, listening on a
// private socket and handing it to `device-server serve` at the first connection.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "device/LibraryDevice.h"
#include "protocol/SocketPath.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

constexpr const char* kSocketActivate = "/usr/bin/systemd-socket-activate";

class SocketActivationTest : public test_support::PrivateSocketTest<> {
 protected:
  void SetUp() override { setenv("Z7315D_SOCKET", socket_.c_str(), 1); }

  // Returns once systemd-socket-activate listens; the server starts at the first connection.
  std::unique_ptr<test_support::OutputProcess> Activate(const std::vector<std::string>& sockets) {
    // Every socket adds a pair of arguments ahead of the server's command, so two sockets give: -l
    // first -l second device-server serve --verbose.
    std::vector<std::string> arguments;
    for (const std::string& socket : sockets) {
      arguments.insert(arguments.end(), {"-l", socket});
    }
    arguments.insert(arguments.end(), {DEVICE_SERVER_PATH, "serve", "--verbose"});
    auto process = std::make_unique<test_support::OutputProcess>(kSocketActivate, arguments);
    // Only the line of the last socket is awaited, which relies on the sockets being opened in the
    // order given.
    EXPECT_TRUE(process->WaitForOutput("Listening on " + sockets.back())) << process->output();
    return process;
  }
};

TEST_F(SocketActivationTest, FirstLibraryCallStartsTheServerOnThePassedSocket) {
  const auto activator = Activate({socket_});
  const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
  // No server runs yet. The connection made for this call is what starts it, and the kernel holds
  // that connection until the server accepts it.
  device->StartDevice();
  device->SetChannelCount(8);
  device->SetData(3, 128);
  // Waits for an answer, so the three calls above have been taken before the status is read.
  ASSERT_TRUE(device->Connected());

  const protocol::Status status = test_support::FetchStatus(socket_);
  EXPECT_TRUE(status.socket_from_systemd);
  EXPECT_TRUE(status.started);
  EXPECT_EQ(status.levels[2], 128);
  const test_support::CommandResult text =
      test_support::RunServerCommand({"status", "--socket", socket_});
  EXPECT_NE(text.output.find("socket: " + socket_ + ", passed in by systemd\n"), std::string::npos)
      << text.output;

  // The socket is systemd's: the server leaves it for the next start.
  activator->Signal(SIGTERM);
  // systemd-socket-activate replaces itself with the server in the same process, so the signal
  // reaches the server and this is the server's own exit code.
  EXPECT_EQ(activator->Wait(), 0) << activator->output();
  EXPECT_NE(activator->output().find("listening on " + socket_ + " (passed by systemd)"),
            std::string::npos)
      << activator->output();
  struct stat info {};
  EXPECT_EQ(lstat(socket_.c_str(), &info), 0);
}

TEST_F(SocketActivationTest, ServerStartedByHandLeavesTheLiveSocketAlone) {
  const auto activator = Activate({socket_});
  // The path already has a listener, so a second server must refuse to start instead of taking the
  // path over.
  EXPECT_THROW(test_support::ServerProcess{socket_}, std::runtime_error);
  EXPECT_TRUE(test_support::FetchStatus(socket_).socket_from_systemd);
}

TEST_F(SocketActivationTest, ServerStartedByHandReplacesTheSocketLeftBehind) {
  {
    // The inner block ends the activator and its server before the next one starts. The server
    // does not remove a socket passed to it, so the file stays behind with no listener.
    const auto activator = Activate({socket_});
    // Makes a connection, so that the server has really run on the passed socket.
    test_support::FetchStatus(socket_);
  }
  test_support::ServerProcess server(socket_);
  EXPECT_FALSE(test_support::FetchStatus(socket_).socket_from_systemd);
}

TEST_F(SocketActivationTest, MoreThanOnePassedSocketIsRefused) {
  const std::string second = folder_.File("second.sock");
  const auto activator = Activate({socket_, second});
  // The connection starts the server, which refuses the two sockets and exits with 1, so this
  // command gets no status.
  EXPECT_NE(test_support::RunServerCommand({"status", "--socket", socket_}).exit_code, 0);
  EXPECT_EQ(activator->Wait(), 1);
  EXPECT_NE(activator->output().find("exactly one listening Unix stream socket"), std::string::npos)
      << activator->output();
}

// A socket that systemd-socket-activate creates follows the umask, so others may be able to
// connect: the server itself must turn away every other user.
TEST_F(SocketActivationTest, ClientOfAnotherUserIsTurnedAway) {
  // Only root may change to another user with setuid, as the child does below.
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to connect as another user";
  }
  const auto activator = Activate({socket_});
  // Gets the server running first, so the child meets a server that is already serving its own
  // user.
  test_support::FetchStatus(socket_);
  // Folder and socket are opened to everyone so that file permissions do not stop the child.
  // Otherwise connect would fail and the server's own check would never be reached.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(socket_.c_str(), 0777), 0);

  // The greeting is encoded before the fork, which leaves the child little more than system calls
  // to make.
  const std::vector<uint8_t> hello = protocol::Encode(protocol::MakeHello());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As nobody: the connection is made, but closed with the greeting unanswered.
    sockaddr_un address{};
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // The group has to change first: once setuid has given up root, setgid would be refused.
    if (setgid(65534) != 0 || setuid(65534) != 0 || !protocol::FillAddress(socket_, address) ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      _exit(2);
    }
    uint8_t reply[16];
    // MSG_NOSIGNAL matters because the server may have closed the connection already. Without it
    // SIGPIPE could kill the child, which would then not count as a normal exit.
    const bool answered =
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) > 0 && read(fd, reply, 16) > 0;
    // The exit code carries the result to the parent: 0 for turned away, 1 for answered, 2 for
    // never connected. _exit keeps the child from running the exit handlers it inherited from the
    // test program.
    _exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
