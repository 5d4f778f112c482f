// The framing of a child's channel, which both systems' sides hand their bytes to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "check/ChildMessages.h"
#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

struct FramingCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // taken, in order, until none is whole
  std::string left;                // what stays for the next read
};

class ChannelFramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(ChannelFramingTest, TakesEachWholeLineAndKeepsTheRest) {
  // A copy, since GetParam() is const and TakeMessageLine removes what it takes from the string it
  // is given.
  std::string bytes = GetParam().bytes;
  std::vector<std::string> lines;
  // The loop tests whether there is a line, not whether it has text: "\n" gives an optional
  // holding "", which counts as one line, and only an empty optional ends the loop.
  while (std::optional<std::string> line = check::TakeMessageLine(bytes)) {
    lines.push_back(*line);
  }
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(bytes, GetParam().left);
}

// Exactly the longest message, so one more byte before the line break makes a line overlong.
const std::string kLong(check::kLongestMessage, 'x');

// In the last two rows the break decides: with it present, "yyy" is dropped and the reply after it
// is still taken whole; without it, kLong is taken at once and "yy" stays in bytes.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChannelFramingTest,
    testing::Values(FramingCase{"NothingBeforeALineBreak", "call StartD", {}, "call StartD"},
                    FramingCase{"TwoLinesAndAPart",
                                "call StartDevice()\nreturned StartDevice()\nrep",
                                {"call StartDevice()", "returned StartDevice()"},
                                "rep"},
                    FramingCase{"AnEmptyLine", "\n", {""}, ""},
                    FramingCase{"AnOverlongLineIsCutAndItsRestDropped",
                                kLong + "yyy\nreply held none x\n",
                                {kLong, "reply held none x"},
                                ""},
                    FramingCase{
                        "AnOverlongPartIsCutBeforeItsBreakArrives", kLong + "yy", {kLong}, "yy"}),
    test_support::ByCaseName{});

}  // namespace
