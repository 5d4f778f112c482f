// The status and ir subcommands and the command line, run as the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <signal.h>

#include <nlohmann/json.hpp>

#include "server/ByteArgument.h"
#include "support/CaseNames.h"
#include "support/RawClient.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;

using protocol::FrameOf;
using protocol::Type;

// What became of a server the test stopped, for a failure's message: stopped, as the test
// asked, or ended some other way. The server stays to be waited for by its harness.
std::string WhatBecameOf(pid_t server) {
  // Zeroed first, so no field is read unset.
  siginfo_t info{};
  // WNOWAIT leaves the child's state in place, so a later wait by the harness still gets it.
  // WSTOPPED makes a stopped child count as well as an ended one. Without WNOHANG the call blocks
  // until one of the two is true, so it belongs after a signal has been sent.
  if (waitid(P_PID, static_cast<id_t>(server), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
    return "the server could not be waited for";
  }
  // The meaning of si_status depends on si_code: an exit status after CLD_EXITED, otherwise the
  // number of a signal. The default takes in a child that was killed, with or without a core dump.
  switch (info.si_code) {
    case CLD_STOPPED:
      return "the server was stopped by signal " + std::to_string(info.si_status);
    case CLD_EXITED:
      return "the server exited with status " + std::to_string(info.si_status);
    default:
      return "the server was ended by signal " + std::to_string(info.si_status);
  }
}

class ServerCommandTest : public test_support::ServerOnPrivateSocketTest<> {
 protected:
  // The 300 is what the status tests below expect to read back as max channels.
  ServerCommandTest() : ServerOnPrivateSocketTest({"--max-channels", "300"}) {}
};

// One client sets the state over the socket, then the real status command reads it as a second
// client, so the test covers the server, the protocol and the JSON output together.
TEST_F(ServerCommandTest, StatusJsonShowsTheDeviceState) {
  test_support::RawClient client(socket_);
  client.Greet();
  for (const protocol::Frame& request :
       {FrameOf(Type::kStart), FrameOf(Type::kSetChannelCount, {64}),
        FrameOf(Type::kSetData, {1, 11}), FrameOf(Type::kSetData, {512, 255}),
        FrameOf(Type::kEnterBootBlock),
        protocol::Frame{Type::kQueueIr, {1, 2, 3, 4, 5, 6, 7, 8}}}) {
    client.Send(request);
    // Each reply is awaited before the next request, so all six are carried out by the time the
    // command asks for the status.
    ASSERT_EQ(client.Receive()->type, Type::kOk);
  }

  const test_support::CommandResult result =
      test_support::RunServerCommand({"status", "--socket", socket_, "--json"});
  ASSERT_EQ(result.exit_code, 0);
  const nlohmann::json status = nlohmann::json::parse(result.output);
  EXPECT_EQ(status["started"], true);
  EXPECT_EQ(status["channel_count"], 64);
  EXPECT_EQ(status["boot_block"], true);
  EXPECT_EQ(status["max_channels"], 300);
  EXPECT_EQ(status["ir_queued"], 1);
  // The list covers all 512 channels, whatever the channel count of 64 and the maximum of 300 say,
  // and channel 512 could be set although it lies above both.
  ASSERT_EQ(status["levels"].size(), 512u);
  EXPECT_EQ(status["levels"][0], 11);
  EXPECT_EQ(status["levels"][1], 0);
  EXPECT_EQ(status["levels"][511], 255);
  // Compares whole objects, so a further key beside kind would fail the test too.
  EXPECT_EQ(status["output"], nlohmann::json({{"kind", "simulated"}}));
  EXPECT_EQ(status["input"], nlohmann::json({{"kind", "simulated"}}));
  EXPECT_EQ(status["socket"], nlohmann::json({{"path", socket_}, {"from_systemd", false}}));
}

TEST_F(ServerCommandTest, StatusTextNamesEachField) {
  const test_support::CommandResult result =
      test_support::RunServerCommand({"status", "--socket", socket_});
  ASSERT_EQ(result.exit_code, 0);
  // Nothing has been sent to this server, so these are its starting values. The last text begins
  // in the middle of a line, which leaves the part before it unchecked.
  for (const char* line :
       {"started: no\n", "channel count: 0\n", "max channels: 300\n", "boot block: no\n",
        "IR packets queued: 0\n", "output: simulated device only\n",
        "input: device-server ir only\n", ", created by the server\n"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
  }
}

struct LevelsCase {
  const char* name;
  int32_t channel_count;                            // 0 for none set
  std::vector<std::pair<int32_t, int32_t>> levels;  // channel, level
  std::string shown;                                // the levels part of the text, to its end
};

class StatusLevelsTest : public ServerCommandTest,
                         public testing::WithParamInterface<LevelsCase> {};

// Channels up to the count are all shown; above it only those not at 0, the rest summed up.
TEST_P(StatusLevelsTest, ShowsTheChannelsInUseAndSumsUpTheRest) {
  test_support::RawClient client(socket_);
  client.Greet();
  std::vector<protocol::Frame> requests;
  // The server refuses a count of 0 as out of range, so a case without a count must send no
  // request for it.
  if (GetParam().channel_count > 0) {
    requests.push_back(FrameOf(Type::kSetChannelCount, {GetParam().channel_count}));
  }
  for (const auto& [channel, level] : GetParam().levels) {
    requests.push_back(FrameOf(Type::kSetData, {channel, level}));
  }
  for (const protocol::Frame& request : requests) {
    client.Send(request);
    ASSERT_EQ(client.Receive()->type, Type::kOk);
  }

  const std::string output = test_support::RunServerCommand({"status", "--socket", socket_}).output;
  // Everything from the first "levels" to the end of the output is compared exactly, so the word
  // must not turn up earlier in the text, and anything added after this part changes what the
  // cases expect.
  const size_t levels = output.find("levels");
  ASSERT_NE(levels, std::string::npos) << output;
  EXPECT_EQ(output.substr(levels), GetParam().shown);
}

// A row holds 16 channels and starts with the number of its first, so channel 8 stands in row 1
// under +7, and a count of 17 opens a second row with a single value. Above the count a channel is
// listed when its level is not 0: channel 4, set to 0, is left out between 3=7 and 300=255. That
// list breaks after eight entries, which is why nine levels put 10=9 on a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Views, StatusLevelsTest,
    testing::Values(
        LevelsCase{
            "NoCountAllZero", 0, {}, "levels: no channel in use\nchannels 1 to 512: all 0\n"},
        LevelsCase{"NoCountOneSet",
                   0,
                   {{5, 40}},
                   "levels: no channel in use\nnot 0 above the count (channel=level): 5=40\n"
                   "channels 1 to 512: the rest 0\n"},
        LevelsCase{"EightInUse",
                   8,
                   {{1, 255}, {8, 1}},
                   "levels of channels 1 to 8:\n"
                   "     +0  +1  +2  +3  +4  +5  +6  +7\n"
                   "  1 255   0   0   0   0   0   0   1\n"
                   "channels 9 to 512: all 0\n"},
        LevelsCase{"SecondLine",
                   17,
                   {{17, 9}},
                   "levels of channels 1 to 17:\n"
                   "     +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
                   "  1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
                   " 17   9\nchannels 18 to 512: all 0\n"},
        LevelsCase{"AboveTheCountByNumber",
                   2,
                   {{3, 7}, {4, 0}, {300, 255}, {512, 1}},
                   "levels of channels 1 to 2:\n     +0  +1\n  1   0   0\n"
                   "not 0 above the count (channel=level): 3=7 300=255 512=1\n"
                   "channels 3 to 512: the rest 0\n"},
        LevelsCase{"NineAboveWrap",
                   1,
                   {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}},
                   "levels of channel 1:\n     +0\n  1   0\n"
                   "not 0 above the count (channel=level): 2=1 3=2 4=3 5=4 6=5 7=6 8=7 9=8\n"
                   " 10=9\nchannels 2 to 512: the rest 0\n"}),
    test_support::ByCaseName());

// Not on a terminal, watch prints the whole state once, then a line per change.
TEST_F(ServerCommandTest, WatchLogsEachChangeUntilCtrlC) {
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
  // Waits for the last line of the first picture before any request goes out. A change made
  // earlier could become part of that picture and would then get no line of its own.
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();
  test_support::RawClient client(socket_);
  client.Greet();
  const std::pair<protocol::Frame, const char*> changes[] = {
      {FrameOf(Type::kStart), " started\n"},
      {FrameOf(Type::kSetChannelCount, {8}), " channel count: 0 -> 8\n"},
      {FrameOf(Type::kSetData, {3, 128}), " channel 3: 0 -> 128\n"},
      {FrameOf(Type::kSetData, {3, 129}), " channel 3: 128 -> 129\n"},
      {FrameOf(Type::kSetData, {300, 1}), " channel 300: 0 -> 1\n"}};
  // Waits for the line of each change before sending the next, so that two changes cannot reach
  // watch as one: channel 3 has to show 0 -> 128 and then 128 -> 129, not 0 -> 129. The expected
  // texts begin with a space because they are the ends of longer lines.
  for (const auto& [request, line] : changes) {
    client.Send(request);
    ASSERT_EQ(client.Receive()->type, Type::kOk);
    ASSERT_TRUE(watch.WaitForOutput(line)) << line << " in\n" << watch.output();
  }

  watch.Signal(SIGINT);
  // Being interrupted is the normal way to end watch, so it exits with 0; the two tests below
  // expect 1 when the server is lost.
  EXPECT_EQ(watch.Wait(), 0) << watch.output();
}

// Here the server process really ends, which closes its connections, so watch can tell from the
// socket. The next test covers a server that is still there but silent.
TEST_F(ServerCommandTest, WatchEndsSayingSoWhenTheServerGoesAway) {
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();
  server_.EndWith(SIGTERM);
  EXPECT_EQ(watch.Wait(), 1);
  EXPECT_NE(watch.output().find("device-server: the device server on " + socket_ + " went away\n"),
            std::string::npos)
      << watch.output();
}

// A subscription is silent while nothing changes, so watch pings a server it has not heard from.
TEST_F(ServerCommandTest, WatchEndsSayingSoWhenTheServerStopsAnswering) {
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();
  // A stopped process keeps its sockets open, so watch sees no end of the connection, and the
  // missing answer is the one sign it gets.
  server_.Signal(SIGSTOP);
  EXPECT_EQ(watch.Wait(), 1);
  // gtest evaluates what is streamed into an assertion when the assertion fails, so WhatBecameOf,
  // which may block, is not called in a run that passes.
  EXPECT_NE(watch.output().find("device-server: the device server on " + socket_ +
                                " stopped answering\n"),
            std::string::npos)
      << watch.output() << WhatBecameOf(server_.pid());
}

// The socket file must be gone as soon as the command returns, even if the process needs a little
// longer to end.
TEST_F(ServerCommandTest, StopEndsTheServerBeforeItReturns) {
  EXPECT_EQ(test_support::RunServerCommand({"stop", "--socket", socket_}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(socket_));
  // Signal 0 sends nothing: the server, which may still be on its way out, ends by itself.
  const int status = server_.EndWith(0);
  // The value is a wait status, not an exit code, so both macros are needed: a server killed by a
  // signal would fail the first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServerCommandTest, StatusWithoutServerFails) {
  EXPECT_NE(
      test_support::RunServerCommand({"status", "--socket", folder_.File("none.sock")}).exit_code,
      0);
}

// Eight bytes in mixed notation: 0xf is 15, 0X10 is 16 with an upper-case prefix, and 0xFF is 255.
// They are read back through GetIrCode by another client, which shows that the packet reached the
// server's queue in the order typed.
TEST_F(ServerCommandTest, IrQueuesPacketWrittenInDecimalAndHex) {
  const test_support::CommandResult result = test_support::RunServerCommand(
      {"ir", "--socket", socket_, "0", "1", "10", "0xf", "0X10", "127", "200", "0xFF"});
  ASSERT_EQ(result.exit_code, 0);

  test_support::RawClient client(socket_);
  client.Greet();
  client.Send(FrameOf(Type::kGetIrCode));
  const std::optional<protocol::Frame> reply = client.Receive();
  ASSERT_EQ(reply->type, Type::kIrCode);
  EXPECT_EQ(reply->payload, (std::vector<uint8_t>{0, 1, 10, 15, 16, 127, 200, 255}));
}

// The first command has the right number of bytes, with only the last one too large by one, so the
// seven good ones before it must not be sent on their own. The second has good bytes but three
// instead of eight.
TEST_F(ServerCommandTest, IrRefusesBadByteAndQueuesNothing) {
  EXPECT_NE(test_support::RunServerCommand(
                {"ir", "--socket", socket_, "0", "1", "2", "3", "4", "5", "6", "256"})
                .exit_code,
            0);
  EXPECT_NE(test_support::RunServerCommand({"ir", "--socket", socket_, "1", "2", "3"}).exit_code,
            0);
  // Asks the server itself, since a failing exit code alone would not show that nothing was
  // queued.
  EXPECT_EQ(test_support::FetchStatus(socket_).ir_queued, 0u);
}

// Looks for each word anywhere in the text, so the layout of the help may change freely, but a
// renamed option has to be renamed here too.
TEST(ServerCommandLineTest, HelpListsEverySubcommandAndOption) {
  const test_support::CommandResult result = test_support::RunServerCommand({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  for (const char* word :
       {"serve", "status", "watch", "ir", "--socket", "--max-channels", "--verbose", "--ready-fd",
        "--ola-universe", "--ola-port", "--lirc-socket", "--lirc-repeats", "--json", "bytes"}) {
    EXPECT_NE(result.output.find(word), std::string::npos) << word;
  }
}

TEST(ServerCommandLineTest, VersionIsTheProjectVersion) {
  const test_support::CommandResult result = test_support::RunServerCommand({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  // The version macro is joined to the texts around it by the compiler, so it has to be defined as
  // a string literal.
  EXPECT_EQ(result.output, "device-server " DEVICE_PANEL_VERSION "\n");
}

// Each option is tried with values just outside its limits, such as 0 and 513 for the channels, or
// 4294967296, one more than 32 bits hold; two options also get a text that is no number.
// ServerProcess throws when the server does not come up, which is how a refusal shows here.
TEST(ServerCommandLineTest, ServeOptionOutsideRangeIsRefused) {
  test_support::TempFolder folder;
  const std::vector<std::string> refused[] = {
      {"--max-channels", "0"},  {"--max-channels", "513"},        {"--max-channels", "x"},
      {"--ola-universe", "-1"}, {"--ola-universe", "4294967296"}, {"--ola-universe", "x"},
      {"--ola-port", "0"},      {"--ola-port", "65536"}};
  for (const std::vector<std::string>& options : refused) {
    EXPECT_THROW(test_support::ServerProcess(folder.File("s.sock"), options), std::runtime_error)
        << options[0] << ' ' << options[1];
  }
}

struct ByteText {
  const char* name;
  const char* text;
  // Empty when the text must be refused, which keeps a refusal apart from the valid byte 0.
  std::optional<uint8_t> expected;
};

class ParseByteTest : public testing::TestWithParam<ByteText> {};

TEST_P(ParseByteTest, AcceptsExactlyBytesInDecimalOrHex) {
  EXPECT_EQ(server::ParseByte(GetParam().text), GetParam().expected);
}

// Leading zeros do not mean octal: 007 is 7. 0XC8 is 12 * 16 + 8 = 200. 256 and 0x100 are the same
// number, one above a byte, in both notations. Signs, spaces and trailing characters are refused,
// although the C library's strtol would take the first two and stop at the third, and ff needs its
// prefix to count as hex.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseByteTest,
    testing::Values(ByteText{"Zero", "0", 0}, ByteText{"Decimal255", "255", 255},
                    ByteText{"LeadingZeros", "007", 7}, ByteText{"HexLower", "0xff", 255},
                    ByteText{"HexUpperPrefix", "0XC8", 200}, ByteText{"Decimal256", "256", {}},
                    ByteText{"Hex100", "0x100", {}}, ByteText{"Negative", "-1", {}},
                    ByteText{"Plus", "+1", {}}, ByteText{"Empty", "", {}},
                    ByteText{"BarePrefix", "0x", {}}, ByteText{"TrailingLetter", "1x", {}},
                    ByteText{"Fraction", "1.5", {}}, ByteText{"Space", " 1", {}},
                    ByteText{"HexWithoutPrefix", "ff", {}}, ByteText{"NegativeHex", "0x-1", {}}),
    test_support::ByCaseName());

}  // namespace
