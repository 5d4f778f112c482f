// device-trace record and show with real programs: a program that misuses the contract has each
// misuse named, a program killed in the middle leaves a trace that reads to its last call, a
// writer that cannot keep up drops calls without holding the program up and says how many.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ServerHarness.h"
#include "trace/TraceReader.h"

namespace {

using test_support::RunProgram;
using test_support::TempFolder;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The calls of a trace file as show --json gives them.
std::vector<nlohmann::json> ShownCalls(const std::string& file,
                                       const std::string& slow_ms = "100") {
  const auto shown = RunProgram(DEVICE_TRACE, {"show", "--json", "--slow", slow_ms, file});
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  std::vector<nlohmann::json> calls;
  std::istringstream lines(shown.output);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json json = nlohmann::json::parse(line);
    if (json.contains("function")) {
      calls.push_back(std::move(json));
    }
  }
  return calls;
}

std::string NoteKinds(const nlohmann::json& call) {
  std::string kinds;
  for (const auto& note : call["notes"]) {
    kinds += (kinds.empty() ? "" : ",") + note["kind"].get<std::string>();
  }
  return kinds;
}

// The calls of a trace read straight from the file, with what could not be read.
struct ReadTrace {
  std::vector<trace::Call> calls;
  std::vector<trace::Dropped> dropped;
  std::vector<trace::Problem> problems;
};

ReadTrace Read(const std::string& text) {
  trace::TraceReader reader;
  ReadTrace read;
  for (const trace::Entry& entry : reader.Feed(text)) {
    if (const auto* call = std::get_if<trace::Call>(&entry)) {
      read.calls.push_back(*call);
    } else if (const auto* dropped = std::get_if<trace::Dropped>(&entry)) {
      read.dropped.push_back(*dropped);
    }
  }
  reader.End();
  read.problems = reader.problems();
  return read;
}

TEST(TraceRecordTest, EachMisuseOfAProgramAndFaultOfItsLibraryIsNamed) {
  const TempFolder folder;
  const std::string trace_file = folder.File("misuse.trace");
  const auto recorded = RunProgram(
      DEVICE_TRACE,
      {"record", "-o", trace_file, "--library", SCRIPTED_LIBRARY, "--", CALLING_PROGRAM, "misuse"});
  ASSERT_EQ(recorded.exit_code, 0);
  EXPECT_EQ(recorded.output, "done\n");

  struct Expected {
    const char* function;
    const char* notes;
  };
  const Expected expected[] = {
      {"StartDevice", ""},
      {"SetChannelCount", "count-range"},
      {"SetChannelCount", ""},
      {"SetData", "channel-range"},
      {"SetData", ""},  // just before the count that takes it in
      {"SetChannelCount", ""},
      {"SetData", "level-range"},
      {"SetAllData", "level-range"},
      {"GetIrCode", "same-address,written-on-false"},
      {"EnterBootBlock", "truth-byte"},
      {"GetMaxChanel", "overlap"},  // while the second thread's Connected waits inside
      {"Connected", "second-thread"},
      {"StopDevice", "slow"},
  };
  const std::vector<nlohmann::json> calls = ShownCalls(trace_file, "10");
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["function"], expected[i].function) << "call " << i;
    EXPECT_EQ(NoteKinds(calls[i]), expected[i].notes) << "call " << i << ": " << calls[i].dump();
  }
  EXPECT_EQ(calls[9]["result"], 2);
  // Bytes 1 and 2 share an address, so the 2 written through the second is what it holds.
  EXPECT_EQ(calls[8]["packet"], nlohmann::json({2, 2, 3, 4, 5, 6, 7, 8}));

  const auto summary = RunProgram(DEVICE_TRACE, {"show", "--summary", "--slow", "10", trace_file});
  EXPECT_EQ(summary.exit_code, 0);
  EXPECT_THAT(summary.output, ::testing::HasSubstr("13 calls, 0 dropped"));
  EXPECT_THAT(summary.output, ::testing::HasSubstr("note level-range: 2"));
}

TEST(TraceRecordTest, WithoutARealLibraryEachCallAnswersAsWithNoServer) {
  const TempFolder folder;
  const std::string trace_file = folder.File("none.trace");
  const auto recorded =
      RunProgram(DEVICE_TRACE, {"record", "-o", trace_file, "--library", folder.File("absent.so"),
                                "--", CALLING_PROGRAM, "flood", "3"});
  EXPECT_EQ(recorded.exit_code, 0);
  EXPECT_EQ(recorded.output, "done\n");
  EXPECT_THAT(ReadAll(trace_file), ::testing::HasSubstr("nolibrary "));
  EXPECT_EQ(ShownCalls(trace_file).size(), 3U);
}

TEST(TraceRecordTest, TheTraceLibraryNamedAsTheRealOneDoesNotCallItself) {
  const TempFolder folder;
  const std::string trace_file = folder.File("self.trace");
  const auto recorded =
      RunProgram(DEVICE_TRACE, {"record", "-o", trace_file, "--library", TRACE_LIBRARY, "--",
                                CALLING_PROGRAM, "flood", "2"});
  EXPECT_EQ(recorded.exit_code, 0);
  EXPECT_THAT(ReadAll(trace_file), ::testing::HasSubstr("is the trace library itself"));
}

// Run as record runs it, so that the program itself can be killed.
void TraceThisProcessesChildren(const std::string& trace_file) {
  setenv("LD_LIBRARY_PATH", TRACE_FOLDER, 1);
  setenv("Z7315D_TRACE_FILE", trace_file.c_str(), 1);
  setenv("Z7315D_TRACE_LIBRARY", SCRIPTED_LIBRARY, 1);
}

TEST(TraceRecordTest, AProgramKilledInTheMiddleLeavesATraceReadableToItsLastCall) {
  const TempFolder folder;
  const std::string trace_file = folder.File("killed.trace");
  TraceThisProcessesChildren(trace_file);
  test_support::OutputProcess program(CALLING_PROGRAM, {"loop"});
  ASSERT_TRUE(program.WaitForOutput("calling"));
  // The writer empties its buffer every few milliseconds; a few batches are in the file.
  for (int tries = 0; tries < 2000 && Read(ReadAll(trace_file)).calls.size() < 2000; ++tries) {
    usleep(5000);
  }
  program.Signal(SIGKILL);
  EXPECT_EQ(program.Wait(), -1);

  // The loop outruns any writer, so calls are dropped, each said so in its place.
  const ReadTrace read = Read(ReadAll(trace_file));
  ASSERT_GE(read.calls.size(), 2000U);
  for (size_t i = 1; i < read.calls.size(); ++i) {
    ASSERT_LT(read.calls[i - 1].sequence, read.calls[i].sequence);
  }
  uint64_t dropped = 0;
  for (const trace::Dropped& line : read.dropped) {
    dropped += line.count;
  }
  EXPECT_LE(read.calls.back().sequence + 1 - read.calls.size(), dropped);
  // A kill inside the last write may cut its last line, never one before it.
  ASSERT_LE(read.problems.size(), 1U);
  if (!read.problems.empty()) {
    EXPECT_THAT(read.problems[0].text, ::testing::HasSubstr("cut short"));
  }
}

TEST(TraceRecordTest, LiveShowsTheCallsOfAProgramWhileItRuns) {
  const TempFolder folder;
  const std::string trace_file = folder.File("live.trace");
  // Started before the program has made its first call, and so before there is a file.
  test_support::OutputProcess live(DEVICE_TRACE, {"live", trace_file});
  TraceThisProcessesChildren(trace_file);
  test_support::OutputProcess program(CALLING_PROGRAM, {"few"});
  ASSERT_TRUE(program.WaitForOutput("called"));
  EXPECT_TRUE(live.WaitForOutput("] SetData(1, 202) = - <"));
  EXPECT_THAT(live.output(), ::testing::HasSubstr("--- library "));
}

TEST(TraceRecordTest, AWriterThatCannotKeepUpDropsCallsAndSaysHowManyAndFromWhere) {
  const TempFolder folder;
  const std::string trace_file = folder.File("stalled.trace");
  ASSERT_EQ(mkfifo(trace_file.c_str(), 0600), 0);
  // Open, never read until the program is done: the writer blocks once the pipe is full.
  const int reader = open(trace_file.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TraceThisProcessesChildren(trace_file);
  constexpr int kCalls = 100'000;
  test_support::OutputProcess program(CALLING_PROGRAM, {"flood", std::to_string(kCalls)});
  ASSERT_TRUE(program.WaitForOutput("done"));
  fcntl(reader, F_SETFL, 0);
  std::string text;
  char chunk[65536];
  for (ssize_t got; (got = read(reader, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(got));
  }
  close(reader);
  EXPECT_EQ(program.Wait(), 0);

  const ReadTrace read = Read(text);
  EXPECT_TRUE(read.problems.empty());
  ASSERT_FALSE(read.dropped.empty());
  uint64_t dropped = 0;
  for (const trace::Dropped& line : read.dropped) {
    dropped += line.count;
  }
  EXPECT_EQ(read.calls.size() + dropped, static_cast<size_t>(kCalls));
  // The first drop comes straight after the last call kept before it.
  const trace::Dropped& first = read.dropped.front();
  const auto before =
      std::find_if(read.calls.begin(), read.calls.end(),
                   [&](const trace::Call& call) { return call.sequence > first.first_sequence; });
  EXPECT_EQ(std::prev(before)->sequence + 1, first.first_sequence);
}

}  // namespace
