// The trace file's lines: what the library writes reads back as the same call, and a damaged
// line is refused with the reason, never taken for another call.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/CaseNames.h"
#include "trace/TraceLine.h"
#include "trace/TraceReader.h"

namespace {

using trace::Call;
using trace::Function;

// Calls are written to text and parsed back, field by field, and broken lines are given to the
// parser and to the reader that sits above it. ParseLine takes one line without its newline and
// throws on a bad one. TraceReader takes text in pieces of any size, keeps an unfinished line
// until the rest arrives or End is called, and turns a bad line into a numbered problem instead of
// throwing.
Call Sample(Function function) {
  Call call;
  call.process = 4321;
  call.sequence = 17;
  call.start_ns = 123456789;
  call.duration_ns = 4567;
  call.thread = 4322;
  call.inside = 1;
  call.function = function;
  call.arguments = {-5, 300};
  // A number may be negative, so -2 tests the sign. The other answers use 128, which still fits a
  // truth's byte but would turn negative if read as a signed one.
  call.result = function == Function::kGetMaxChanel ? -2 : 128;
  // Holds the awkward addresses: a repeated one, the largest 64-bit value and null.
  call.addresses = {0x10, 0x11, 0x12, 0x12, 0xffffffffffffffff, 0, 0x7ffd0000, 1};
  call.before = {0, 1, 2, 3, 4, 5, 6, 255};
  call.after = {9, 8, 7, 6, 5, 4, 3, 2};
  return call;
}

// What a line keeps of a call: a call's unused fields are not written.
bool SameAsWritten(const Call& read, const Call& written) {
  const int arguments = trace::ArgumentCount(written.function);
  const bool ir = written.function == Function::kGetIrCode;
  const bool result = trace::AnswerOf(written.function) != trace::Answer::kNothing;
  // Fields that the function's line does not carry are let through by the guards. SetAllData has
  // one argument, so its second, 300 in the sample, is not compared.
  return read.process == written.process && read.sequence == written.sequence &&
         read.start_ns == written.start_ns && read.duration_ns == written.duration_ns &&
         read.thread == written.thread && read.inside == written.inside &&
         read.function == written.function &&
         (arguments < 1 || read.arguments[0] == written.arguments[0]) &&
         (arguments < 2 || read.arguments[1] == written.arguments[1]) &&
         (!result || read.result == written.result) &&
         (!ir || (read.addresses == written.addresses && read.before == written.before &&
                  read.after == written.after));
}

TEST(TraceLineTest, EveryFunctionsCallReadsBackAsWritten) {
  // Covers the enumerators 0 to 8; a function added to the enum needs a higher bound here, or it
  // goes untested.
  for (int i = 0; i < 9; ++i) {
    const Call written = Sample(static_cast<Function>(i));
    std::string line = trace::CallLine(written);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    const trace::Entry entry = trace::ParseLine(line);
    // Stops the test before std::get, which would throw if the entry were of another kind.
    ASSERT_TRUE(std::holds_alternative<Call>(entry)) << line;
    EXPECT_TRUE(SameAsWritten(std::get<Call>(entry), written)) << line;
  }
}

// The double space is the point: between the fields of a call it is refused, but a path is the
// rest of the line and must keep it.
TEST(TraceLineTest, ALibraryPathWithSpacesReadsBackWhole) {
  std::string line = trace::LibraryText({7, true, "/opt/my  library/libZ7315d.so"});
  line.pop_back();
  const auto library = std::get<trace::LibraryLine>(trace::ParseLine(line));
  EXPECT_EQ(library.text, "/opt/my  library/libZ7315d.so");
  EXPECT_TRUE(library.found);
}

struct DamagedCase {
  const char* name;
  const char* line;
};
using test_support::PrintTo;

class DamagedLineTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedLineTest, IsRefused) {
  EXPECT_THROW(trace::ParseLine(GetParam().line), std::invalid_argument);
}

// Each call row breaks a line of the form process, sequence, start, duration, thread, inside,
// function, arguments, "=", result. The oversized values are those that would pass if cut down:
// 4294967296 is 0 in 32 bits, and 256 is 0 in a byte, which would turn the truth into false.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedLineTest,
    ::testing::Values(DamagedCase{"UnknownKind", "calls 1 0 0 0 1 0 Connected = 1"},
                      DamagedCase{"UnknownFunction", "call 1 0 0 0 1 0 GetMaxChannel = 1"},
                      DamagedCase{"ArgumentMissing", "call 1 0 0 0 1 0 SetData 3 = -"},
                      DamagedCase{"ArgumentTooMany", "call 1 0 0 0 1 0 SetAllData 3 4 = -"},
                      DamagedCase{"ArgumentBeyond32Bits",
                                  "call 1 0 0 0 1 0 SetAllData 4294967296 = -"},
                      DamagedCase{"NegativeDuration", "call 1 0 0 -5 1 0 StartDevice = -"},
                      DamagedCase{"TruthBeyondAByte", "call 1 0 0 0 1 0 Connected = 256"},
                      DamagedCase{"ResultOnAVoidCall", "call 1 0 0 0 1 0 StopDevice = 0"},
                      DamagedCase{"NoEqualsSign", "call 1 0 0 0 1 0 Connected 1"},
                      DamagedCase{"CutInItsNumbers", "call 1 0 0"},
                      DamagedCase{"IrBytesShort",
                                  "call 1 0 0 0 1 0 GetIrCode 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 = 1 "
                                  "0001020304050607 00010203"},
                      DamagedCase{"IrAddressNotHex",
                                  "call 1 0 0 0 1 0 GetIrCode 0x1 0x2 0x3 0x4 0x5 0x6 0x7 8 = 1 "
                                  "0001020304050607 0001020304050607"},
                      DamagedCase{"DoubleSpace", "call 1 0 0 0 1 0  Connected = 1"},
                      DamagedCase{"LibraryWithoutText", "library 1"},
                      DamagedCase{"DroppedWithoutCount", "dropped 1 5"},
                      DamagedCase{"ProcessNotANumber", "process x 0 0"}),
    test_support::ByCaseName());

TEST(TraceReaderTest, ALineCutShortIsAProblemAndTheLinesBeforeItAreRead) {
  trace::TraceReader reader;
  const std::string whole = "process 1 5 0\ncall 1 0 10 5 1 0 Connected = 1\n";
  size_t entries = reader.Feed(whole + "call 1 1 20 5 1 0 Conn").size();
  // An empty read must neither yield an entry nor give up the unfinished line; only End declares
  // it cut short.
  entries += reader.Feed("").size();
  reader.End();
  EXPECT_EQ(entries, 2U);
  ASSERT_EQ(reader.problems().size(), 1U);
  EXPECT_EQ(reader.problems()[0].line, 3U);
}

TEST(TraceReaderTest, AMalformedLineIsNamedAndTheLinesAfterItAreRead) {
  trace::TraceReader reader;
  // The \x01 escape ends at the g, which is no hex digit. Both good calls must come out of this
  // one Feed, and the problem is numbered 2 because lines count from 1.
  const auto entries = reader.Feed(
      "call 1 0 10 5 1 0 Connected = 1\n\x01garbage\ncall 1 1 20 5 1 0 StartDevice = -\n");
  reader.End();
  EXPECT_EQ(entries.size(), 2U);
  ASSERT_EQ(reader.problems().size(), 1U);
  EXPECT_EQ(reader.problems()[0].line, 2U);
}

// The first half yields nothing, and the newline in the second releases one call. End then finds
// nothing left over, so there is no problem.
TEST(TraceReaderTest, ALineSplitAcrossReadsIsReadOnce) {
  trace::TraceReader reader;
  EXPECT_TRUE(reader.Feed("call 1 0 10 5 1 0 Conn").empty());
  EXPECT_EQ(reader.Feed("ected = 1\n").size(), 1U);
  reader.End();
  EXPECT_TRUE(reader.problems().empty());
}

}  // namespace
