// Where the library looks for the server, from the environment it finds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "protocol/ServerAddress.h"
#include "protocol/SocketPath.h"
#include "support/CaseNames.h"

namespace {

// For both variables nullptr means not set at all and "" means set but empty. The two have to lead
// to the same result.
struct Environment {
  const char* name;
  const char* socket_variable;
  const char* runtime_folder;
  std::string expected;
};

void SetOrUnset(const char* name, const char* value) {
  if (value != nullptr) {
    // The 1 makes setenv replace a value left by an earlier case.
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

class SocketPathTest : public testing::TestWithParam<Environment> {};

TEST_P(SocketPathTest, FollowsTheFirstSettingGiven) {
  // Both variables are set or removed in every case, because the environment belongs to the
  // process and carries over from one case to the next.
  SetOrUnset("Z7315D_SOCKET", GetParam().socket_variable);
  SetOrUnset("XDG_RUNTIME_DIR", GetParam().runtime_folder);
  EXPECT_EQ(protocol::DefaultServerAddress(), GetParam().expected);
}

// Built from the user id of the running test, so the expected path holds for whichever user runs
// it.
const std::string kPerUserFallback = "/tmp/z7315d-" + std::to_string(getuid()) + "/z7315d.sock";

INSTANTIATE_TEST_SUITE_P(
    Environments, SocketPathTest,
    testing::Values(
        Environment{"SocketVariableFirst", "/a/s.sock", "/run/user/5", "/a/s.sock"},
        Environment{"RuntimeFolderNext", nullptr, "/run/user/5", "/run/user/5/z7315d.sock"},
        Environment{"EmptySocketVariableIsUnset", "", "/run/user/5", "/run/user/5/z7315d.sock"},
        Environment{"PerUserFolderLast", nullptr, nullptr, kPerUserFallback},
        Environment{"EmptyRuntimeFolderIsUnset", nullptr, "", kPerUserFallback}),
    test_support::ByCaseName());

TEST(SocketAddressTest, PathThatDoesNotFitIsRefusedNotTruncated) {
  sockaddr_un address;
  // One byte has to stay free for the closing NUL: where sun_path has 108 bytes, 107 characters
  // fit and 108 do not.
  EXPECT_TRUE(protocol::FillAddress(std::string(sizeof(address.sun_path) - 1, 'x'), address));
  EXPECT_FALSE(protocol::FillAddress(std::string(sizeof(address.sun_path), 'x'), address));
  EXPECT_FALSE(protocol::FillAddress("", address));
}

}  // namespace
