// The status and ir subcommands and the command line, run as the real program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RawClient.h"
#include "ServerHarness.h"
#include "server/ByteArgument.h"

namespace {

using protocol::FrameOf;
using protocol::Type;

class ServerCommandTest : public testing::Test {
 protected:
  harness::TempFolder folder_;
  std::string socket_ = folder_.File("device.sock");
  harness::ServerProcess server_{socket_, {"--max-channels", "300"}};
};

TEST_F(ServerCommandTest, StatusJsonShowsTheDeviceState) {
  harness::RawClient client(socket_);
  client.Greet();
  for (const protocol::Frame& request :
       {FrameOf(Type::kStart), FrameOf(Type::kSetChannelCount, {64}),
        FrameOf(Type::kSetData, {1, 11}), FrameOf(Type::kSetData, {512, 255}),
        FrameOf(Type::kEnterBootBlock),
        protocol::Frame{Type::kQueueIr, {1, 2, 3, 4, 5, 6, 7, 8}}}) {
    client.Send(request);
    ASSERT_EQ(client.Receive()->type, Type::kOk);
  }

  const harness::CommandResult result =
      harness::RunServerCommand({"status", "--socket", socket_, "--json"});
  ASSERT_EQ(result.exit_code, 0);
  const nlohmann::json status = nlohmann::json::parse(result.output);
  EXPECT_EQ(status["started"], true);
  EXPECT_EQ(status["channel_count"], 64);
  EXPECT_EQ(status["boot_block"], true);
  EXPECT_EQ(status["max_channels"], 300);
  EXPECT_EQ(status["ir_queued"], 1);
  ASSERT_EQ(status["levels"].size(), 512u);
  EXPECT_EQ(status["levels"][0], 11);
  EXPECT_EQ(status["levels"][1], 0);
  EXPECT_EQ(status["levels"][511], 255);
  EXPECT_EQ(status["output"], nlohmann::json({{"kind", "simulated"}}));
  EXPECT_EQ(status["input"], nlohmann::json({{"kind", "simulated"}}));
}

TEST_F(ServerCommandTest, StatusTextNamesEachField) {
  const harness::CommandResult result = harness::RunServerCommand({"status", "--socket", socket_});
  ASSERT_EQ(result.exit_code, 0);
  for (const char* line :
       {"started: no\n", "channel count: 0\n", "max channels: 300\n", "boot block: no\n",
        "IR packets queued: 0\n", "output: simulated device only\n",
        "input: device-server ir only\n", "\n497: 0 0"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << " in\n" << result.output;
  }
}

TEST_F(ServerCommandTest, StatusWithoutServerFails) {
  EXPECT_NE(harness::RunServerCommand({"status", "--socket", folder_.File("none.sock")}).exit_code,
            0);
}

TEST_F(ServerCommandTest, IrQueuesPacketWrittenInDecimalAndHex) {
  const harness::CommandResult result = harness::RunServerCommand(
      {"ir", "--socket", socket_, "0", "1", "10", "0xf", "0X10", "127", "200", "0xFF"});
  ASSERT_EQ(result.exit_code, 0);

  harness::RawClient client(socket_);
  client.Greet();
  client.Send(FrameOf(Type::kGetIrCode));
  const std::optional<protocol::Frame> reply = client.Receive();
  ASSERT_EQ(reply->type, Type::kIrCode);
  EXPECT_EQ(reply->payload, (std::vector<uint8_t>{0, 1, 10, 15, 16, 127, 200, 255}));
}

TEST_F(ServerCommandTest, IrRefusesBadByteAndQueuesNothing) {
  EXPECT_NE(harness::RunServerCommand(
                {"ir", "--socket", socket_, "0", "1", "2", "3", "4", "5", "6", "256"})
                .exit_code,
            0);
  EXPECT_NE(harness::RunServerCommand({"ir", "--socket", socket_, "1", "2", "3"}).exit_code, 0);
  EXPECT_EQ(harness::FetchStatus(socket_).ir_queued, 0u);
}

TEST(ServerCommandLineTest, HelpListsEverySubcommandAndOption) {
  const harness::CommandResult result = harness::RunServerCommand({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  for (const char* word :
       {"serve", "status", "ir", "--socket", "--max-channels", "--verbose", "--ready-fd",
        "--ola-universe", "--ola-port", "--lirc-socket", "--lirc-repeats", "--json", "bytes"}) {
    EXPECT_NE(result.output.find(word), std::string::npos) << word;
  }
}

TEST(ServerCommandLineTest, ServeOptionOutsideRangeIsRefused) {
  harness::TempFolder folder;
  const std::vector<std::string> refused[] = {
      {"--max-channels", "0"},  {"--max-channels", "513"},        {"--max-channels", "x"},
      {"--ola-universe", "-1"}, {"--ola-universe", "4294967296"}, {"--ola-universe", "x"},
      {"--ola-port", "0"},      {"--ola-port", "65536"}};
  for (const std::vector<std::string>& options : refused) {
    EXPECT_THROW(harness::ServerProcess(folder.File("s.sock"), options), std::runtime_error)
        << options[0] << ' ' << options[1];
  }
}

struct ByteText {
  const char* name;
  const char* text;
  std::optional<uint8_t> expected;
};

class ParseByteTest : public testing::TestWithParam<ByteText> {};

TEST_P(ParseByteTest, AcceptsExactlyBytesInDecimalOrHex) {
  EXPECT_EQ(server::ParseByte(GetParam().text), GetParam().expected);
}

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
    [](const testing::TestParamInfo<ByteText>& info) { return info.param.name; });

}  // namespace
