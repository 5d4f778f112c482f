// The real device-check program, run as a process: against libraries with one planted fault
// each, against the stand-in library with a real device-server, and with wrong arguments.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/CaseNames.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;

std::string Faulty(const std::string& fault) {
  return std::string(FAULTY_FOLDER) + "/libfaulty-" + fault + ".so";
}

struct JsonRun {
  int exit_code;
  nlohmann::json report;
};

JsonRun RunJsonReport(std::vector<std::string> arguments) {
  arguments.emplace_back("--json");
  const test_support::CommandResult result = test_support::RunProgram(DEVICE_CHECK, arguments);
  return {result.exit_code, nlohmann::json::parse(result.output)};
}

// The function a check concerns, "" for a check of no one function.
std::string FunctionOf(const nlohmann::json& check) {
  return check["function"].is_null() ? "" : check["function"];
}

// A check's line of the report, by name and function.
const nlohmann::json* FindCheck(const nlohmann::json& report, const std::string& name,
                                const std::string& function) {
  for (const nlohmann::json& check : report["checks"]) {
    if (check["name"] == name && FunctionOf(check) == function) {
      return &check;
    }
  }
  return nullptr;
}

std::string Describe(const nlohmann::json& check) {
  const std::string function = check["function"].is_null() ? "-" : check["function"];
  return std::string(check["name"]) + " " + function + ": " + std::string(check["result"]) + ", " +
         std::string(check["detail"]);
}

// Every check but the calling convention, which only 32-bit Windows has, must hold.
void ExpectEveryCheckHeld(const nlohmann::json& report) {
  for (const nlohmann::json& check : report["checks"]) {
    const std::string expected = check["name"] == "calling-convention" ? "skipped" : "held";
    EXPECT_EQ(check["result"], expected) << Describe(check);
  }
}

// The report is whole: all 21 checks with a result each, and the overall result.
void ExpectFinishedReport(const nlohmann::json& report) {
  EXPECT_EQ(report["checks"].size(), 21U);
  EXPECT_TRUE(report["result"] == "held" || report["result"] == "broken") << report["result"];
}

struct Finding {
  const char* check;
  const char* function;
  const char* result;
  const char* detail;  // a part of the evidence
};

struct FaultCase {
  const char* name;
  const char* fault;
  std::vector<std::string> options;
  std::vector<Finding> findings;  // every check that does not hold; the rest must
  int exit_code;
};

class FaultyLibraryTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyLibraryTest, ReportsThePlantedFaultInItsOwnCheckAlone) {
  const FaultCase& row = GetParam();
  std::vector<std::string> arguments{"--library", Faulty(row.fault)};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const JsonRun run = RunJsonReport(arguments);
  ExpectFinishedReport(run.report);
  EXPECT_EQ(run.exit_code, row.exit_code);
  for (const Finding& finding : row.findings) {
    const nlohmann::json* check = FindCheck(run.report, finding.check, finding.function);
    ASSERT_NE(check, nullptr) << finding.check << " " << finding.function;
    EXPECT_EQ((*check)["result"], finding.result) << Describe(*check);
    EXPECT_NE(std::string((*check)["detail"]).find(finding.detail), std::string::npos)
        << Describe(*check);
  }
  for (const nlohmann::json& check : run.report["checks"]) {
    const bool found = std::any_of(row.findings.begin(), row.findings.end(), [&](const Finding& f) {
      return check["name"] == f.check && FunctionOf(check) == f.function;
    });
    if (!found) {
      const std::string expected = check["name"] == "calling-convention" ? "skipped" : "held";
      EXPECT_EQ(check["result"], expected) << Describe(check);
    }
  }
}

const Finding kNotOnThisPlatform{"calling-convention", "", "skipped", "only 32-bit Windows"};

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyLibraryTest,
    testing::Values(
        FaultCase{"NoFault", "none", {}, {kNotOnThisPlatform}, 0},
        FaultCase{"NearName",
                  "near-name",
                  {},
                  {kNotOnThisPlatform,
                   {"names", "", "broken",
                    "GetMaxChanel is not exported, but GetMaxChannel is (spelt otherwise)"},
                   {"max-channels", "GetMaxChanel", "skipped", "needs GetMaxChanel"},
                   {"time", "GetMaxChanel", "skipped", "needs GetMaxChanel"}},
                  1},
        FaultCase{
            "CrashInStopDeviceFirst",
            "crash-stop-first",
            {},
            {kNotOnThisPlatform, {"stop-first", "StopDevice", "broken", "in StopDevice(), call 1"}},
            1},
        FaultCase{"HangInEnterBootBlock",
                  "hang",
                  {"--timeout", "1"},
                  {kNotOnThisPlatform,
                   {"truth", "EnterBootBlock", "broken",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"},
                   {"time", "EnterBootBlock", "broken",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"}},
                  1},
        FaultCase{"ExitInGetMaxChanel",
                  "exit",
                  {},
                  {kNotOnThisPlatform,
                   {"max-channels", "GetMaxChanel", "broken",
                    "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1"},
                   {"time", "GetMaxChanel", "broken",
                    "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1"}},
                  1},
        FaultCase{"WriteBesideTheIrBytes",
                  "ir-array",
                  {},
                  {kNotOnThisPlatform,
                   {"ir-addresses", "GetIrCode", "broken",
                    "wrote 7 bytes outside the eight, at byte 1's address +1 to +7"}},
                  1},
        // A truth of 0x80 is true, only a warning: nothing is broken.
        FaultCase{
            "TruthByte0x80",
            "truth-0x80",
            {},
            {kNotOnThisPlatform,
             {"truth", "Connected", "warning", "raw byte 0x80, true as any non-zero byte is"}},
            0},
        FaultCase{
            "DescriptorLeakPerStart",
            "leak",
            {},
            {kNotOnThisPlatform,
             {"start-stop-cycles", "StartDevice", "broken", "file descriptors +200 (1 a cycle)"}},
            1}),
    test_support::ByCaseName{});

TEST(DeviceCheckTest, ACrashLeavesAFinishedTextReport) {
  test_support::OutputProcess run(DEVICE_CHECK, {"--library", Faulty("crash-stop-first")});
  EXPECT_EQ(run.Wait(), 1);
  const std::string& output = run.output();
  EXPECT_NE(output.find("library  " + Faulty("crash-stop-first") + "\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("stop-first          StopDevice       broken   signal 6 (SIGABRT"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\nresult   broken (19 held, 1 skipped, 1 broken)\n"), std::string::npos)
      << output;
}

// With a running server the stand-in, found beside the program as the panel finds it, holds
// every check, and its header names the file as it is.
TEST(DeviceCheckTest, StandInWithServerHoldsEveryCheck) {
  test_support::LibraryServer server;
  ASSERT_EQ(test_support::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10", "15",
                                            "16", "127", "200", "255"})
                .exit_code,
            0);
  const JsonRun run = RunJsonReport({});
  EXPECT_EQ(run.exit_code, 0);
  ExpectFinishedReport(run.report);
  ExpectEveryCheckHeld(run.report);
  EXPECT_EQ(run.report["result"], "held");
  const nlohmann::json& library = run.report["library"];
  EXPECT_EQ(library["path"], STAND_IN_LIBRARY);
  EXPECT_EQ(library["size"], std::filesystem::file_size(STAND_IN_LIBRARY));
  const std::string digest =
      test_support::RunProgram("/usr/bin/sha256sum", {STAND_IN_LIBRARY}).output.substr(0, 64);
  EXPECT_EQ(library["sha256"], digest);
  EXPECT_TRUE(library["version"].is_null());
  const nlohmann::json* ir = FindCheck(run.report, "ir-addresses", "GetIrCode");
  ASSERT_NE(ir, nullptr);
  EXPECT_EQ((*ir)["detail"],
            "true, packet 0 1 10 15 16 127 200 255  00010a0f107fc8ff, written through the eight "
            "addresses only");
}

struct CallCase {
  const char* name;
  std::vector<std::string> words;
  std::string printed;
};

class CallTest : public testing::TestWithParam<CallCase> {};

TEST_P(CallTest, PrintsTheResultOfOneCallToTheStandIn) {
  test_support::LibraryServer server;
  ASSERT_EQ(test_support::RunServerCommand(
                {"ir", "--socket", server.socket(), "1", "2", "3", "4", "5", "6", "7", "0xff"})
                .exit_code,
            0);
  std::vector<std::string> arguments{"call"};
  arguments.insert(arguments.end(), GetParam().words.begin(), GetParam().words.end());
  const test_support::CommandResult result = test_support::RunProgram(DEVICE_CHECK, arguments);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output.substr(0, GetParam().printed.size()), GetParam().printed)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallTest,
    testing::Values(CallCase{"Connected", {"Connected"}, "true (raw byte 0x01)\n"},
                    CallCase{"GetMaxChanel", {"GetMaxChanel"}, "512\n"},
                    CallCase{"GetIrCode",
                             {"GetIrCode"},
                             "true (raw byte 0x01), packet 1 2 3 4 5 6 7 255  01020304050607ff\n"},
                    CallCase{"StartDevice", {"StartDevice"}, "returned in "}),
    test_support::ByCaseName{});

TEST(DeviceCheckTest, CallSetDataReachesTheDevice) {
  test_support::LibraryServer server;
  const test_support::CommandResult start =
      test_support::RunProgram(DEVICE_CHECK, {"call", "StartDevice"});
  const test_support::CommandResult set =
      test_support::RunProgram(DEVICE_CHECK, {"call", "SetData", "3", "128"});
  EXPECT_EQ(start.exit_code, 0);
  EXPECT_EQ(set.exit_code, 0);
  EXPECT_EQ(test_support::FetchStatus(server.socket()).levels[2], 128);
}

TEST(DeviceCheckTest, IrPrintsEachQueuedPacketUntilInterrupted) {
  test_support::LibraryServer server;
  test_support::OutputProcess ir(DEVICE_CHECK, {"ir"});
  for (const char* last : {"8", "9"}) {
    ASSERT_EQ(test_support::RunServerCommand(
                  {"ir", "--socket", server.socket(), "1", "2", "3", "4", "5", "6", "0x7f", last})
                  .exit_code,
              0);
    const std::string line = std::string("1 2 3 4 5 6 127 ") + last + "  0102030405067f0" + last;
    ASSERT_TRUE(ir.WaitForOutput(line + "\n")) << ir.output();
  }
  ir.Signal(SIGINT);
  EXPECT_EQ(ir.Wait(), 0);
  EXPECT_EQ(ir.output(),
            "1 2 3 4 5 6 127 8  0102030405067f08\n1 2 3 4 5 6 127 9  0102030405067f09\n");
}

TEST(DeviceCheckTest, ACrashingCallIsReportedWithItsSignal) {
  test_support::OutputProcess call(DEVICE_CHECK,
                                   {"--library", Faulty("crash-stop-first"), "call", "StopDevice"});
  EXPECT_EQ(call.Wait(), 1);
  EXPECT_NE(call.output().find("device-check: signal 6 (SIGABRT, Aborted) in StopDevice(), call 1"),
            std::string::npos)
      << call.output();
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* named;  // what the message must name
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithStatus2NamingTheWrongPart) {
  test_support::OutputProcess run(DEVICE_CHECK, GetParam().arguments);
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(run.output().find(GetParam().named), std::string::npos) << run.output();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    testing::Values(
        UsageCase{"CallWithoutFunction", {"call"}, "function is required"},
        UsageCase{"UnknownFunction", {"call", "SetDta"}, "function: SetDta is not one of"},
        UsageCase{"TooFewArguments",
                  {"call", "SetData", "3"},
                  "SetData takes 2 arguments (channel, level), not 1"},
        UsageCase{
            "TooManyArguments", {"call", "Connected", "1"}, "Connected takes no arguments, not 1"},
        UsageCase{"NotANumber", {"call", "SetData", "3", "x"}, "level: not a 32-bit number: x"},
        UsageCase{"WiderThan32Bits",
                  {"call", "SetAllData", "4294967296"},
                  "level: not a 32-bit number: 4294967296"},
        UsageCase{"TimeoutOutOfRange", {"--timeout", "0"}, "--timeout"},
        UsageCase{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
        UsageCase{"IrWithAnArgument", {"ir", "3"}, "3"},
        UsageCase{"MissingLibrary",
                  {"--library", "/nonexistent/libZ7315d.so"},
                  "cannot load /nonexistent/libZ7315d.so: /nonexistent/libZ7315d.so: cannot open "
                  "shared object file: No such file or directory"},
        UsageCase{"CallOnAMissingLibrary",
                  {"--library", "/nonexistent/x.so", "call", "Connected"},
                  "cannot load /nonexistent/x.so"}),
    test_support::ByCaseName{});

TEST(DeviceCheckTest, AFileThatIsNoLibraryExitsWithTheLoadersReason) {
  const test_support::TempFolder folder;
  // Longer than an ELF header, so that the loader reads one and finds it wrong.
  test_support::WriteFile(folder.File("libZ7315d.so"), std::string(100, 'x') + "\n");
  test_support::OutputProcess run(DEVICE_CHECK, {"--library", folder.File("libZ7315d.so")});
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(run.output().find("device-check: cannot load " + folder.File("libZ7315d.so") + ": "),
            std::string::npos)
      << run.output();
  EXPECT_NE(run.output().find("invalid ELF header"), std::string::npos) << run.output();
}

}  // namespace
