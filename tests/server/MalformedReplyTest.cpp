// status and watch against a server that sends what the real one never would, played by the
// test on a socket of its own; and watch against a server of the protocol before Subscribe.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/CaseNames.h"
#include "support/FakeServer.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;

using protocol::Frame;
using protocol::Type;

// A status as the real server sends it, with input from lircd so that every field can be set.
std::vector<uint8_t> LircStatusPayload() {
  // The output part keeps its defaults, which describe the simulated device, so cases about an OLA
  // output have to switch the kind themselves.
  protocol::Status status;
  status.input = {protocol::InputKind::kLirc, true, 1, 2, 3, "/run/lirc/lircd"};
  return protocol::EncodeStatus(status).payload;
}

// One way to break a valid status. spoil edits the encoded payload in place, and fault is the text
// expected after "Status reply: ", with the field, its value and the rule it breaks.
struct MalformedStatus {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  std::string fault;
};

// Writes the low byte first: 9000 is 0x2328, so offset 2 gets 0x28 and offset 3 gets 0x23. Nothing
// checks the size, so both bytes must already be in the payload.
void PutU16At(std::vector<uint8_t>& payload, size_t offset, uint16_t value) {
  payload[offset] = static_cast<uint8_t>(value);
  payload[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The low half goes first, which keeps the whole number little-endian: 1025 becomes the bytes 1,
// 4, 0, 0.
void PutU32At(std::vector<uint8_t>& payload, size_t offset, uint32_t value) {
  PutU16At(payload, offset, static_cast<uint16_t>(value));
  PutU16At(payload, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Offsets as docs/protocol.md's status table gives them.
constexpr size_t kOutputKind = 522;
// The cases reach the other input fields from here: the connected flag is at +1 and codes_received
// is the four bytes from +6.
constexpr size_t kInputKind = 536;
// The path fills 108 bytes, 550 to 657, including its NUL padding. That puts from_systemd at 658
// and output.sending at 659, the two offsets the cases write as plain numbers.
constexpr size_t kSocketPath = 550;

// No real server runs here: the fixture gives only the socket path, and each test puts its own
// fake server on it.
class MalformedStatusTest : public test_support::PrivateSocketTest<>,
                            public testing::WithParamInterface<MalformedStatus> {};

// Nothing of the status is printed, the field is named, and status ends with 1.
TEST_P(MalformedStatusTest, IsRefusedNamingTheField) {
  // Spoiling a valid payload leaves the rest of it in order, so the expected message can only come
  // from the field the case changed.
  std::vector<uint8_t> payload = LircStatusPayload();
  GetParam().spoil(payload);
  // The handler holds payload by reference, so payload is declared before the server and outlives
  // it. Only GetStatus gets a reply.
  test_support::FakeServer server(socket_, [&](const Frame& request) {
    return request.type == Type::kGetStatus
               ? std::optional(test_support::Bytes(Frame{Type::kStatus, payload}))
               : std::nullopt;
  });
  test_support::OutputProcess status(DEVICE_SERVER_PATH, {"status", "--socket", socket_});
  EXPECT_EQ(status.Wait(), 1);
  // Comparing the whole output, not searching it, is what proves that no part of the status was
  // printed before the fault was found.
  EXPECT_EQ(status.output(), "device-server: the device server on " + socket_ +
                                 " sent a malformed reply: Status reply: " + GetParam().fault +
                                 "\n");
}

// Most ranges are tried just past their end, such as 513 for max_channels, and channel_count also
// at 65535, the largest value its two bytes hold. Case names become test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedStatusTest,
    testing::Values(
        MalformedStatus{"StartedIsNotAFlag", [](auto& p) { p[0] = 2; },
                        "started 2 is outside 0..1"},
        MalformedStatus{"BootBlockIsNotAFlag", [](auto& p) { p[1] = 255; },
                        "boot_block 255 is outside 0..1"},
        MalformedStatus{"ChannelCountAbove512", [](auto& p) { PutU16At(p, 2, 9000); },
                        "channel_count 9000 is outside 0..512"},
        MalformedStatus{"ChannelCountAtTheTopOfItsField", [](auto& p) { PutU16At(p, 2, 0xffff); },
                        "channel_count 65535 is outside 0..512"},
        MalformedStatus{"MaxChannelsZero", [](auto& p) { PutU16At(p, 4, 0); },
                        "max_channels 0 is outside 1..512"},
        MalformedStatus{"MaxChannelsAbove512", [](auto& p) { PutU16At(p, 4, 513); },
                        "max_channels 513 is outside 1..512"},
        MalformedStatus{"MoreIrQueuedThanTheQueueHolds", [](auto& p) { PutU32At(p, 6, 1025); },
                        "ir_queued 1025 is outside 0..1024"},
        MalformedStatus{"UnknownOutputKind", [](auto& p) { p[kOutputKind] = 2; },
                        "output.kind 2 is outside 0..1"},
        MalformedStatus{"OlaConnectedIsNotAFlag",
                        [](auto& p) {
                          // Kind 1 makes this an OLA output, so the 9 is judged as a flag of a
                          // connection that such an output can have.
                          p[kOutputKind] = 1;
                          p[kOutputKind + 1] = 9;
                        },
                        "output.ola_connected 9 is outside 0..1"},
        MalformedStatus{"SimulatedOutputWithAUniverse",
                        [](auto& p) { PutU32At(p, kOutputKind + 2, 5); },
                        "output.universe 5 is not 0"},
        MalformedStatus{"SimulatedOutputWithFramesSent",
                        [](auto& p) { PutU32At(p, kOutputKind + 10, 7); },
                        "output.frames_sent 7 is not 0"},
        MalformedStatus{"SimulatedOutputSending", [](auto& p) { p[659] = 1; },
                        "output.sending 1 is not 0"},
        MalformedStatus{"OlaSendingIsNotAFlag",
                        [](auto& p) {
                          // The kind decides which rule applies to byte 659: with the simulated
                          // output a 1 there is already refused as "not 0", while with OLA both 0
                          // and 1 are valid and 2 is the first bad value.
                          p[kOutputKind] = 1;
                          p[659] = 2;
                        },
                        "output.sending 2 is outside 0..1"},
        MalformedStatus{"UnknownInputKind", [](auto& p) { p[kInputKind] = 7; },
                        "input.kind 7 is outside 0..1"},
        MalformedStatus{"LircConnectedIsNotAFlag", [](auto& p) { p[kInputKind + 1] = 3; },
                        "input.lirc_connected 3 is outside 0..1"},
        MalformedStatus{"SimulatedInputWithCodes",
                        [](auto& p) {
                          // Zeroing 536 to 657 turns the input into the simulated one and clears
                          // its path too. The next case stops at 550 instead, so the path stays
                          // behind and becomes the fault.
                          std::fill(p.begin() + kInputKind, p.begin() + kSocketPath + 108, 0);
                          // This is codes_received, at 536 + 6 = 542, now the one input field that
                          // is not 0.
                          PutU32At(p, kInputKind + 6, 1);
                        },
                        "input.codes_received 1 is not 0"},
        MalformedStatus{
            "SimulatedInputWithASocket",
            [](auto& p) { std::fill(p.begin() + kInputKind, p.begin() + kSocketPath, 0); },
            "input.socket is set without lircd"},
        MalformedStatus{
            "LircInputWithoutASocket",
            [](auto& p) { std::fill(p.begin() + kSocketPath, p.begin() + kSocketPath + 108, 0); },
            "input.socket is empty for lircd"},
        MalformedStatus{
            "SocketWithoutItsNul",
            [](auto& p) { std::fill(p.begin() + kSocketPath, p.begin() + kSocketPath + 108, 'x'); },
            "input.socket is not text followed by NUL bytes"},
        MalformedStatus{"SocketWithBytesAfterItsNul", [](auto& p) { p[kSocketPath + 107] = 'x'; },
                        "input.socket is not text followed by NUL bytes"},
        MalformedStatus{"FromSystemdIsNotAFlag", [](auto& p) { p[658] = 4; },
                        "socket.from_systemd 4 is outside 0..1"}),
    test_support::ByCaseName());

// The first status comes as the answer to Subscribe, the rest in updates: both are checked.
class MalformedWatchTest : public test_support::PrivateSocketTest<> {
 protected:
  // Runs watch against a server that answers Subscribe with these bytes, and returns its exit
  // code, with what it wrote in output.
  int Watch(const std::vector<uint8_t>& answer, std::string& output) {
    // The answer goes out as given, so it may hold several frames in a row; the update tests use
    // this to send a status and an update together.
    test_support::FakeServer server(socket_, [&](const Frame& request) {
      return request.type == Type::kSubscribe ? std::optional(answer) : std::nullopt;
    });
    test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
    const int exit_code = watch.Wait();
    output = watch.output();
    return exit_code;
  }
};

TEST_F(MalformedWatchTest, FirstStatusOutOfRangeEndsWatchNamingTheField) {
  // This is the payload alone, without a frame header, so channel_count is at offset 2 as in the
  // status table.
  std::vector<uint8_t> payload = protocol::EncodeStatus({}).payload;
  PutU16At(payload, 2, 9000);
  std::string output;
  // Watch fills output, so it has to run before output is compared.
  EXPECT_EQ(Watch(test_support::Bytes(Frame{Type::kStatus, payload}), output), 1);
  EXPECT_EQ(output, "device-server: the device server on " + socket_ +
                        " sent a malformed reply: Status reply: channel_count 9000 is outside "
                        "0..512\n");
}

TEST_F(MalformedWatchTest, UpdateOutOfRangeEndsWatchNamingTheField) {
  std::vector<uint8_t> answer = test_support::Bytes(protocol::EncodeStatus({}));
  std::vector<uint8_t> update = test_support::Bytes(protocol::EncodeUpdate({}));
  // This buffer is a whole frame, so the header is skipped first, then the four bytes of the
  // update's count of changes, then four more to reach max_channels inside the status.
  PutU16At(update, protocol::kHeaderSize + 4 + 4, 0);
  // Both frames travel in one answer, the good status first, so watch has something to show before
  // it meets the bad update.
  answer.insert(answer.end(), update.begin(), update.end());
  std::string output;
  EXPECT_EQ(Watch(answer, output), 1);
  // The first status was accepted and printed, which is why this test searches the output where
  // the one above compares all of it.
  EXPECT_NE(output.find("channels 1 to 512: all 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("device-server: the device server on " + socket_ +
                        " sent a malformed reply: Update reply: max_channels 0 is outside "
                        "1..512\n"),
            std::string::npos)
      << output;
}

TEST_F(MalformedWatchTest, UpdateStandingForNoChangeEndsWatch) {
  std::vector<uint8_t> answer = test_support::Bytes(protocol::EncodeStatus({}));
  // The first value is the number of changes the update stands for. The status in it is the same
  // default one that watch accepts as the first answer, so the 0 is what gets refused.
  const std::vector<uint8_t> update = test_support::Bytes(protocol::EncodeUpdate({0, {}}));
  answer.insert(answer.end(), update.begin(), update.end());
  std::string output;
  EXPECT_EQ(Watch(answer, output), 1);
  EXPECT_NE(output.find("Update reply: changes 0 is below 1\n"), std::string::npos) << output;
}

// A server from before Subscribe: it speaks the first version of the protocol alone, refusing
// the greeting of a later one and closing the connection, and serves GetStatus; the status it
// holds is the test's to change.
class OlderServerTest : public test_support::PrivateSocketTest<> {
 protected:
  // Channels count from 1 and levels from 0, so channel 3 is levels[2]. The channel must be within
  // 1 to 512, as nothing here checks it.
  void SetLevel(size_t channel, uint8_t level) {
    const std::lock_guard lock(mutex_);
    status_.levels[channel - 1] = level;
  }

  // Guards status_, which the test changes while the server's handler may be reading it.
  std::mutex mutex_;
  protocol::Status status_;
  // Declared last so that it is destroyed first: its handler uses mutex_ and status_, which must
  // still exist for as long as it can be called.
  test_support::FakeServer server_{
      socket_,
      [this](const Frame& request) {
        // Held until the status is encoded, so a reply shows the levels either before or after a
        // SetLevel.
        const std::lock_guard lock(mutex_);
        return request.type == Type::kGetStatus
                   ? std::optional(test_support::Bytes(protocol::EncodeStatus(status_)))
                   : std::nullopt;
      },
      protocol::kFirstVersion};
};

TEST_F(OlderServerTest, WatchFallsBackToAskingAndShowsEachChange) {
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket_});
  // The first status must be printed before the level changes. Otherwise watch could start from
  // 128 and would have no change to report.
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();
  SetLevel(3, 128);
  // Each change is awaited before the next is made. Watch sees only the status at the moments it
  // asks, so going back to 0 too early could hide the 128 altogether.
  ASSERT_TRUE(watch.WaitForOutput(" channel 3: 0 -> 128\n")) << watch.output();
  SetLevel(3, 0);
  ASSERT_TRUE(watch.WaitForOutput(" channel 3: 128 -> 0\n")) << watch.output();
  // The connection whose greeting was refused is closed, so falling back takes at least one more.
  EXPECT_GE(server_.connections(), 2);

  // Watch has no end of its own while the server answers, and being interrupted counts as a normal
  // end, with exit code 0.
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.Wait(), 0) << watch.output();
}

}  // namespace
