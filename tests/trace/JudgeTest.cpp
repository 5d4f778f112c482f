// The notes on a sequence of calls: the rules whose edges a recorded program cannot show all at
// once, each a row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CaseNames.h"
#include "trace/Judge.h"

namespace {

using trace::Call;
using trace::Function;

// Each row feeds its calls one at a time to a new judge, collects whatever Add and then Finish
// hand back, and boils each judged call down to one string of note kinds. Comparing those strings
// with the row's list checks the notes, the order of the calls and that none is lost or doubled.
// The small builders start from a plain call of one process and one thread and return changed
// copies, so a row can nest them and vary only what its rule looks at.
constexpr uint64_t kMainThread = 100;
constexpr int64_t kSlowNs = 1'000'000;

Call Make(Function function, std::array<int32_t, 2> arguments = {}, int32_t result = 0) {
  Call call;
  call.process = 1;
  call.thread = kMainThread;
  call.function = function;
  call.arguments = arguments;
  call.result = result;
  call.addresses = {1, 2, 3, 4, 5, 6, 7, 8};
  return call;
}

Call Count(int32_t count) { return Make(Function::kSetChannelCount, {count, 0}); }
// The level defaults to 1, inside the level range, so a row about channels gets no level note
// mixed in.
Call Data(int32_t channel, int32_t level = 1) { return Make(Function::kSetData, {channel, level}); }

struct JudgeCase {
  const char* name;
  std::vector<Call> calls;
  // The note kinds of each call, joined by commas, in the order the calls came.
  std::vector<std::string> notes;
};
using test_support::PrintTo;

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, NotesEachCallAsTheContractSays) {
  trace::Judge judge(kSlowNs);
  std::vector<trace::JudgedCall> judged;
  for (const Call& call : GetParam().calls) {
    // Add need not answer with the call it was just given: whether a SetData above the count is
    // noted depends on what follows. Data(12) before Count(12) gets no note, while Data(12) before
    // Count(11) does.
    for (trace::JudgedCall& ready : judge.Add(call)) {
      judged.push_back(std::move(ready));
    }
  }
  // A call still held when the trace ends comes out only here. Without it the row that ends in
  // Data(11) would be one string short.
  for (trace::JudgedCall& ready : judge.Finish()) {
    judged.push_back(std::move(ready));
  }
  std::vector<std::string> notes;
  for (const trace::JudgedCall& call : judged) {
    std::string kinds;
    for (const trace::Note& note : call.notes) {
      kinds += (kinds.empty() ? "" : ",") + std::string(note.kind);
    }
    notes.push_back(kinds);
  }
  EXPECT_THAT(notes, ::testing::ElementsAreArray(GetParam().notes));
}

// The process defaults to the one Make uses, so giving only a thread puts the call on another
// thread of the same process.
Call OnThread(Call call, uint64_t thread, uint32_t process = 1) {
  call.thread = thread;
  call.process = process;
  return call;
}

Call Truth(Function function, int32_t result) { return Make(function, {}, result); }

Call IrCall(int32_t result, bool written,
            std::array<uint64_t, 8> addresses = {1, 2, 3, 4, 5, 6, 7, 8}) {
  Call call = Make(Function::kGetIrCode, {}, result);
  call.addresses = addresses;
  if (written) {
    call.after = {1, 2, 3, 4, 5, 6, 7, 8};
  }
  return call;
}

// The bound itself is still allowed: 1,000,000 ns gets no note, 1,000,001 ns gets "slow".
Call Lasting(Call call, int64_t duration_ns) {
  call.duration_ns = duration_ns;
  return call;
}

Call Inside(Call call, uint32_t inside) {
  call.inside = inside;
  return call;
}

// Calls and notes pair up by position, and an empty string means a call without notes. The rows
// sit on both sides of each edge: counts 1 and 512 pass where 0 and 513 do not, levels 0 and 255
// pass where -1 and 256 do not. A refused count changes nothing: after Count(10) and Count(600),
// Data(11) is still measured against 10. A truth must be exactly 0 or 1, so 0x80 is noted although
// C would take it as true.
INSTANTIATE_TEST_SUITE_P(
    Rules, JudgeTest,
    ::testing::Values(
        JudgeCase{"CountWithinRange", {Count(1), Count(512)}, {"", ""}},
        JudgeCase{"CountOutsideRange",
                  {Count(0), Count(513), Count(-1)},
                  {"count-range", "count-range", "count-range"}},
        JudgeCase{"DataWithinCount", {Count(10), Data(1), Data(10)}, {"", "", ""}},
        JudgeCase{"DataAboveCount", {Count(10), Data(11), Data(1)}, {"", "channel-range", ""}},
        JudgeCase{"DataBelowOne", {Count(10), Data(0)}, {"", "channel-range"}},
        JudgeCase{"DataAtTheEndOfTheTrace", {Count(10), Data(11)}, {"", "channel-range"}},
        JudgeCase{"DataJustBeforeTheCountThatTakesItIn",
                  {Data(12), Count(12), Count(20), Data(30), Count(30)},
                  {"", "", "", "", ""}},
        JudgeCase{"DataBeforeACountThatStillLeavesItOut",
                  {Count(10), Data(12), Count(11)},
                  {"", "channel-range", ""}},
        JudgeCase{"DataBeforeAnyCount", {Data(5), Data(5)}, {"channel-range", "channel-range"}},
        JudgeCase{"CountOutsideRangeKeepsTheLastCount",
                  {Count(10), Count(600), Data(11)},
                  {"", "count-range", "channel-range"}},
        JudgeCase{"LevelsAtTheirEdges",
                  {Count(1), Data(1, 0), Data(1, 255), Data(1, 256), Data(1, -1),
                   Make(Function::kSetAllData, {256, 0}), Make(Function::kSetAllData, {0, 0})},
                  {"", "", "", "level-range", "level-range", "level-range", ""}},
        JudgeCase{"SecondThread",
                  {Make(Function::kStartDevice), OnThread(Make(Function::kConnected, {}, 1), 200),
                   Make(Function::kStopDevice)},
                  {"", "second-thread", ""}},
        JudgeCase{"EachProcessHasItsOwnFirstThread",
                  {Make(Function::kStartDevice), OnThread(Make(Function::kStartDevice), 200, 2)},
                  {"", ""}},
        JudgeCase{
            "CallWhileAnotherIsInside", {Inside(Make(Function::kStartDevice), 1)}, {"overlap"}},
        JudgeCase{"TruthBytes",
                  {Truth(Function::kConnected, 0), Truth(Function::kConnected, 1),
                   Truth(Function::kEnterBootBlock, 2), Truth(Function::kConnected, 0x80)},
                  {"", "", "truth-byte", "truth-byte"}},
        JudgeCase{"GetMaxChanelIsANumberNotATruth", {Truth(Function::kGetMaxChanel, 512)}, {""}},
        JudgeCase{"PacketWrittenOnFalseOnly",
                  {IrCall(0, true), IrCall(1, true), IrCall(0, false)},
                  {"written-on-false", "", ""}},
        JudgeCase{"IrAddresses",
                  {IrCall(0, false, {1, 1, 3, 4, 5, 6, 7, 1}),
                   IrCall(0, false, {1, 2, 0, 4, 5, 6, 7, 8})},
                  {"same-address", "null-address"}},
        JudgeCase{"SlowerThanTheBound",
                  {Lasting(Make(Function::kStopDevice), kSlowNs),
                   Lasting(Make(Function::kStopDevice), kSlowNs + 1)},
                  {"", "slow"}}),
    test_support::ByCaseName());

}  // namespace
