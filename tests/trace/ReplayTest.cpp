// device-check replay with real processes: a program's trace through the stand-in and a real
// device-server, made again against the stand-in, and against a library that answers one truth
// wrongly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ServerHarness.h"

namespace {

using test_support::RunProgram;
using ::testing::HasSubstr;

// Every test starts from a fresh recording of the calling program's session, made in the
// constructor, and replays it against a library of its own choosing. The exit codes tell the
// outcomes apart: 0 when nothing differs, 1 when a call differs, 2 when the library cannot be
// loaded.
class ReplayTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the server is up and the file's path is
  // known when recording starts. EXPECT is used because googletest's ASSERT macros return from the
  // function, which a constructor does not allow.
  ReplayTest() {
    const auto recorded =
        RunProgram(DEVICE_TRACE, {"record", "-o", trace_file, "--library", STAND_IN_LIBRARY, "--",
                                  CALLING_PROGRAM, "session"});
    EXPECT_EQ(recorded.exit_code, 0);
  }

  test_support::LibraryServer server{{"--max-channels", "512"}};
  test_support::TempFolder folder;
  // Built from folder, so it must stay declared after it.
  std::string trace_file = folder.File("session.trace");
};

TEST_F(ReplayTest, AgainstTheLibraryItWasRecordedWithNothingDiffers) {
  const auto replayed =
      RunProgram(DEVICE_CHECK, {"replay", trace_file, "--library", STAND_IN_LIBRARY});
  EXPECT_EQ(replayed.exit_code, 0) << replayed.output;
  EXPECT_THAT(replayed.output, HasSubstr("result   same (9 calls)"));
  EXPECT_THAT(replayed.output, ::testing::Not(HasSubstr("first difference")));
}

TEST_F(ReplayTest, AgainstAnotherLibraryTheFirstDifferingCallIsNamedWithTheCallsAroundIt) {
  const std::string faulty = std::string(FAULTY_FOLDER) + "/libfaulty-truth-0x80.so";
  const auto replayed =
      RunProgram(DEVICE_CHECK, {"replay", "--fast", trace_file, "--library", faulty});
  // Replay compares the raw answer, not its truth: 1 and 0x80 both read as true, yet call 5 counts
  // as different.
  EXPECT_EQ(replayed.exit_code, 1) << replayed.output;
  EXPECT_THAT(replayed.output, HasSubstr("first difference at call 5 of 9:\n"
                                         "  call 3  SetData(1, 100) = -, replayed -\n"
                                         "  call 4  SetAllData(7) = -, replayed -\n"
                                         "> call 5  Connected() = 1 (true), replayed 0x80 (true)\n"
                                         "  call 6  GetMaxChanel() = 512, replayed 512\n"));
  // Its one IR packet waiting, where the stand-in's server had none.
  EXPECT_THAT(replayed.output, HasSubstr("result   differ (2 of 9 calls)"));
}

TEST_F(ReplayTest, ALibraryThatCannotBeLoadedIsAUsageError) {
  const auto replayed =
      RunProgram(DEVICE_CHECK, {"replay", trace_file, "--library", folder.File("absent.so")});
  EXPECT_EQ(replayed.exit_code, 2) << replayed.output;
}

}  // namespace
