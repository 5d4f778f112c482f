// Where and how the server listens: for its user alone, never over a live server, and gone
// after a clean stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

namespace fs = std::filesystem;

// Returns the file type and permission bits together, so callers mask with 0777 to compare
// permissions. lstat describes a symbolic link itself, not its target. On failure the test is
// marked failed and the mode is 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

using ServerSocketTest = test_support::PrivateSocketTest<>;

TEST_F(ServerSocketTest, SocketIsForItsOwnerAlone) {
  test_support::ServerProcess server(socket_);
  const mode_t mode = ModeOf(socket_);
  EXPECT_TRUE(S_ISSOCK(mode));
  EXPECT_EQ(mode & 0777, 0600);
}

TEST_F(ServerSocketTest, MissingFolderIsCreatedForItsOwnerAlone) {
  const std::string socket = folder_.File("private") + "/device.sock";
  test_support::ServerProcess server(socket);
  EXPECT_EQ(ModeOf(folder_.File("private")) & 0777, 0700);
  EXPECT_NO_THROW(test_support::FetchStatus(socket));
}

TEST_F(ServerSocketTest, FolderOthersMayEnterIsRefused) {
  fs::create_directory(folder_.File("open"));
  // The permissions add up to 0755. They are set explicitly because those from create_directory
  // depend on the umask.
  fs::permissions(folder_.File("open"), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
  EXPECT_THROW(test_support::ServerProcess(folder_.File("open") + "/device.sock"),
               std::runtime_error);
}

TEST_F(ServerSocketTest, LiveServerIsNotReplaced) {
  test_support::ServerProcess first(socket_);
  EXPECT_THROW(test_support::ServerProcess second(socket_), std::runtime_error);
  // The first server must still be reachable by path, which fails if the second removed or rebound
  // the socket file before giving up.
  EXPECT_NO_THROW(test_support::FetchStatus(socket_));
}

TEST_F(ServerSocketTest, StaleSocketIsReplaced) {
  test_support::ServerProcess crashed(socket_);
  // SIGKILL can't be caught, so the server gets no chance to remove its socket. The assertion
  // below confirms that the stale file is there to be replaced.
  crashed.EndWith(SIGKILL);
  ASSERT_TRUE(S_ISSOCK(ModeOf(socket_)));

  test_support::ServerProcess server(socket_);
  EXPECT_NO_THROW(test_support::FetchStatus(socket_));
}

TEST_F(ServerSocketTest, FileThatIsNotASocketIsLeftAlone) {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the server starts.
  std::ofstream(socket_) << "keep me";
  EXPECT_THROW(test_support::ServerProcess server(socket_), std::runtime_error);
  std::ifstream kept(socket_);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(ServerSocketTest, PathTooLongForASocketIsRefusedNotTruncated) {
  // The file name alone has 125 characters, while a Linux socket address holds 108 bytes with the
  // terminating null. A truncated path would keep the first 107, so no file may exist under that
  // name.
  const std::string socket = folder_.File(std::string(120, 'x') + ".sock");
  EXPECT_THROW(test_support::ServerProcess server(socket), std::runtime_error);
  EXPECT_FALSE(fs::exists(socket.substr(0, 107)));
}

class StopSignalTest : public ServerSocketTest, public testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EndsCleanlyAndRemovesTheSocket) {
  test_support::ServerProcess server(socket_);
  const int status = server.EndWith(GetParam());
  // A signal left to its default action would kill the process and make WIFEXITED false, so this
  // passes only if the server handles the signal and exits by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(socket_));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& test) {
                           // Gives the name without its prefix, such as INT for SIGINT, which is
                           // valid in a test name.
                           return std::string(sigabbrev_np(test.param));
                         });

}  // namespace
