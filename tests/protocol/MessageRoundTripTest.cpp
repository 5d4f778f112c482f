// Every message as the two sides build it, encoded and parsed back; the status field by field.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "support/CaseNames.h"

namespace {

using protocol::Direction;
using protocol::ErrorCode;
using protocol::Frame;
using protocol::FrameOf;
using protocol::Type;

// Takes frames from the protocol's own builders through Encode and ParseFrame and expects the same
// type and payload back. The later tests go inside the payloads: Status, Update and Session values
// are encoded, checked byte by byte at fixed offsets, and decoded to an equal value. EveryFieldSet
// and SomeSession supply the values those tests share, and Decoded turns a decoding fault into a
// test failure. Payloads with one byte altered then show which fault text the decoder gives.
struct Message {
  const char* name;
  Frame frame;
  Direction direction;
};

class MessageRoundTripTest : public testing::TestWithParam<Message> {};

TEST_P(MessageRoundTripTest, ParsesBackToTheFrameThatWasEncoded) {
  const std::vector<uint8_t> bytes = protocol::Encode(GetParam().frame);
  const protocol::Parsed parsed = protocol::ParseFrame(bytes, GetParam().direction);
  ASSERT_EQ(parsed.outcome, protocol::Outcome::kComplete);
  EXPECT_EQ(parsed.consumed, bytes.size());
  EXPECT_EQ(parsed.frame.type, GetParam().frame.type);
  EXPECT_EQ(parsed.frame.payload, GetParam().frame.payload);
}

// The version is a 16-bit field, while FrameOf writes each of its values as four bytes, so the
// payload is put together by hand.
Frame HelloReply() {
  Frame reply{Type::kHelloReply, {}};
  protocol::PutU16(reply.payload, protocol::kVersion);
  return reply;
}

// Eight bytes, the payload size of both QueueIr and IrCode. 200 and 255 would show a byte treated
// as signed on the way.
const std::vector<uint8_t> kPacket = {0, 1, 10, 15, 16, 127, 200, 255};

// These are checks of form, not of values: SetAllData carries -1, which no level may be, and still
// has to parse. Refusing it is the work of the server's conversation.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageRoundTripTest,
    testing::Values(
        Message{"Hello", protocol::MakeHello(), Direction::kRequest},
        Message{"Start", FrameOf(Type::kStart), Direction::kRequest},
        Message{"Stop", FrameOf(Type::kStop), Direction::kRequest},
        Message{"SetChannelCount", FrameOf(Type::kSetChannelCount, {512}), Direction::kRequest},
        Message{"SetData", FrameOf(Type::kSetData, {16, 128}), Direction::kRequest},
        Message{"SetAllData", FrameOf(Type::kSetAllData, {-1}), Direction::kRequest},
        Message{"Ping", FrameOf(Type::kPing), Direction::kRequest},
        Message{"EnterBootBlock", FrameOf(Type::kEnterBootBlock), Direction::kRequest},
        Message{"GetMaxChannels", FrameOf(Type::kGetMaxChannels), Direction::kRequest},
        Message{"GetIrCode", FrameOf(Type::kGetIrCode), Direction::kRequest},
        Message{"QueueIr", Frame{Type::kQueueIr, kPacket}, Direction::kRequest},
        Message{"GetStatus", FrameOf(Type::kGetStatus), Direction::kRequest},
        Message{"Subscribe", FrameOf(Type::kSubscribe), Direction::kRequest},
        Message{"Restore", protocol::EncodeRestore({}), Direction::kRequest},
        Message{"HelloReply", HelloReply(), Direction::kReply},
        Message{"Ok", FrameOf(Type::kOk), Direction::kReply},
        Message{"Error", protocol::MakeError(ErrorCode::kQueueFull, 0x0b), Direction::kReply},
        Message{"MaxChannels", FrameOf(Type::kMaxChannels, {512}), Direction::kReply},
        Message{"IrCode", Frame{Type::kIrCode, kPacket}, Direction::kReply},
        Message{"NoIrCode", FrameOf(Type::kNoIrCode), Direction::kReply},
        Message{"Status", protocol::EncodeStatus({}), Direction::kReply},
        Message{"Update", protocol::EncodeUpdate({}), Direction::kReply},
        Message{"Restored", protocol::EncodeRestored({}), Direction::kReply}),
    test_support::ByCaseName());

// The low byte goes first, so 0x01020304 becomes 4, 3, 2, 1, and -2 in two's complement becomes fe
// ff ff ff. The second value starts at offset 4.
TEST(FieldTest, IntegersAreLittleEndianAndSigned) {
  const Frame frame = FrameOf(Type::kSetData, {0x01020304, -2});
  EXPECT_EQ(frame.payload, (std::vector<uint8_t>{4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff}));
  EXPECT_EQ(protocol::GetI32(frame.payload, 4), -2);

  // An error holds two 16-bit fields, the code and then the type it answers: kBadSize is 2, and
  // 0x1234 is sent as 34 12.
  const Frame error = protocol::MakeError(ErrorCode::kBadSize, 0x1234);
  EXPECT_EQ(error.payload, (std::vector<uint8_t>{2, 0, 0x34, 0x12}));
}

protocol::Status Decoded(std::span<const uint8_t> payload) {
  std::string fault;
  const std::optional<protocol::Status> status = protocol::DecodeStatus(payload, fault);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. On a fault the test is already marked failed here, even if the default status
  // returned below happens to equal what the caller expects.
  EXPECT_TRUE(status) << fault;
  return status.value_or(protocol::Status{});
}

// Every field away from its default and from its neighbours, within its range, so that a field
// read from the wrong place shows.
protocol::Status EveryFieldSet() {
  protocol::Status status;
  status.started = true;
  status.boot_block = true;
  // The two bytes of each number differ, so swapped byte order shows as well as a wrong offset.
  status.channel_count = 0x0102;
  status.max_channels = 0x0180;
  status.ir_queued = 0x0305;
  for (size_t i = 0; i < status.levels.size(); ++i) {
    // Cut to a byte, this gives 3, 10, 17 and so on. As 7 is odd, no value comes back within 256
    // channels, so levels shifted by a few places cannot match.
    status.levels[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  status.output = {protocol::OutputKind::kOla, true, 0x11121314, 0x21222324, 0x31323334, true};
  status.input = {protocol::InputKind::kLirc, true, 0x41424344, 0x51525354, 0x61626364,
                  "/run/lirc/lircd"};
  status.socket_from_systemd = true;
  return status;
}

TEST(StatusTest, EveryFieldSurvivesTheWire) {
  const protocol::Status status = EveryFieldSet();
  const std::vector<uint8_t> bytes = protocol::Encode(protocol::EncodeStatus(status));
  const protocol::Parsed parsed = protocol::ParseFrame(bytes, Direction::kReply);
  ASSERT_EQ(parsed.outcome, protocol::Outcome::kComplete);
  EXPECT_EQ(Decoded(parsed.frame.payload), status);
}

TEST(StatusTest, DefaultStatusSurvivesTheWire) {
  EXPECT_EQ(Decoded(protocol::EncodeStatus({}).payload), protocol::Status{});
}

TEST(StatusTest, UpdateCarriesItsChangesAndEveryField) {
  const protocol::Update update{0x01020304, EveryFieldSet()};
  const protocol::Frame frame = protocol::EncodeUpdate(update);
  ASSERT_EQ(frame.payload.size(), protocol::kUpdateSize);
  EXPECT_EQ(protocol::GetU32(frame.payload, 0), 0x01020304u);
  std::string fault;
  // A failed decode gives an empty optional, which equals no update, and the fault then explains
  // the failure.
  EXPECT_EQ(protocol::DecodeUpdate(frame.payload, fault), update) << fault;
}

// A round trip cannot see the encoder and the decoder drift together, so the documented
// offsets are checked on the encoded bytes.
TEST(StatusTest, FieldsSitAtTheirDocumentedOffsets) {
  // The levels take bytes 10 to 521, one per channel, and the last is 511 * 7 + 3 = 3580, or 252
  // in a byte. Offsets 532 and 546 hold the third number of output and of input. The socket's 15
  // characters fill 550 to 564, with a NUL at 565. A field that changed its width would move those
  // behind it.
  const std::vector<uint8_t> payload = protocol::EncodeStatus(EveryFieldSet()).payload;
  ASSERT_EQ(payload.size(), 660u);
  EXPECT_EQ(protocol::GetU16(payload, 2), 0x0102);
  EXPECT_EQ(protocol::GetU16(payload, 4), 0x0180);
  EXPECT_EQ(protocol::GetU32(payload, 6), 0x0305u);
  EXPECT_EQ(payload[10], 3);
  EXPECT_EQ(payload[521], static_cast<uint8_t>(511 * 7 + 3));
  EXPECT_EQ(payload[522], 1);
  EXPECT_EQ(protocol::GetU32(payload, 532), 0x31323334u);
  EXPECT_EQ(payload[536], 1);
  EXPECT_EQ(protocol::GetU32(payload, 546), 0x61626364u);
  EXPECT_EQ(std::string(payload.begin() + 550, payload.begin() + 565), "/run/lirc/lircd");
  EXPECT_EQ(payload[565], 0);
  EXPECT_EQ(payload[658], 1);
  EXPECT_EQ(payload[659], 1);
}

// The payload must keep its fixed size whatever the length of the path, since ParseFrame refuses a
// Status of any other size.
TEST(StatusTest, SocketTooLongForItsFieldIsCutToLeaveItsNul) {
  protocol::Status status;
  status.input = {protocol::InputKind::kLirc, false, 0, 0, 0, std::string(200, 's')};
  const protocol::Frame frame = protocol::EncodeStatus(status);
  ASSERT_EQ(frame.payload.size(), protocol::kStatusSize);
  EXPECT_EQ(Decoded(frame.payload).input.socket, std::string(protocol::kStatusSocketSize - 1, 's'));
}

}  // namespace

namespace {

protocol::Session SomeSession() {
  protocol::Session session;
  session.power = protocol::Session::Power::kStarted;
  session.channel_count = 64;
  session.levels[0] = 200;
  // A level set to 0 is not the same as a level not set: it counts in levels_set() and has its bit
  // in the encoded map.
  session.levels[8] = 0;
  session.levels[511] = 255;
  return session;
}

// The layout is power at 0, the count at 1 and 2, a map of 512 bits from 3 to 66, and the levels
// from 67: 3 + 64 + 512 = 579. Channel n has bit (n - 1) % 8 of byte 3 + (n - 1) / 8, so channel 9
// is bit 0 of byte 4 and channel 512 is bit 7 of byte 66.
TEST(SessionTest, SurvivesTheWireAtItsDocumentedOffsets) {
  const protocol::Session session = SomeSession();
  const protocol::Frame frame = protocol::EncodeRestore(session);
  ASSERT_EQ(frame.payload.size(), 579u);
  EXPECT_EQ(frame.payload[0], 1);
  EXPECT_EQ(protocol::GetU16(frame.payload, 1), 64);
  EXPECT_EQ(frame.payload[3], 0x01) << "channel 1 is bit 0 of the first byte";
  EXPECT_EQ(frame.payload[4], 0x01) << "channel 9";
  EXPECT_EQ(frame.payload[66], 0x80) << "channel 512";
  EXPECT_EQ(frame.payload[67], 200);
  EXPECT_EQ(frame.payload[67 + 511], 255);
  std::string fault;
  EXPECT_EQ(protocol::DecodeRestore(frame.payload, fault), session) << fault;
  EXPECT_EQ(session.levels_set(), 3u);
  EXPECT_FALSE(session.empty());
  EXPECT_TRUE(protocol::Session{}.empty());
}

TEST(SessionTest, AFieldOutsideItsRangeIsNamed) {
  struct Case {
    size_t offset;
    uint8_t value;
    const char* fault;
  };
  // Offset 2 is the high byte of the count, so 0x02 there turns 64 into 512 + 64 = 576. Offset 68
  // is the level of channel 2, whose bit in the map is clear, and such a level has to be 0.
  const Case cases[] = {
      {0, 3, "power 3 is outside 0..2"},
      {2, 0x02, "channel_count 576 is outside 0..512"},
      {67 + 1, 7, "the level of channel 2, which was not set, is 7"},
  };
  for (const Case& row : cases) {
    // A fresh, valid payload for each case, so that the fault can come from the one altered byte
    // alone.
    std::vector<uint8_t> payload = protocol::EncodeRestore(SomeSession()).payload;
    payload[row.offset] = row.value;
    std::string fault;
    EXPECT_EQ(protocol::DecodeRestore(payload, fault), std::nullopt) << row.fault;
    EXPECT_EQ(fault, row.fault);
  }
}

TEST(SessionTest, ARestoredNoticeCountsFromOne) {
  const protocol::Frame notice = protocol::EncodeRestored({2, 7});
  const protocol::CheckedReply checked = protocol::CheckReply(notice);
  EXPECT_EQ(checked.fault, "");
  EXPECT_EQ(checked.restored, (protocol::Restored{2, 7}));
  // EncodeRestored writes the zeros as they are; it is CheckReply that finds them and names the
  // field.
  EXPECT_EQ(protocol::CheckReply(protocol::EncodeRestored({0, 7})).fault,
            "Restored reply: restores 0 is below 1");
  EXPECT_EQ(protocol::CheckReply(protocol::EncodeRestored({1, 0})).fault,
            "Restored reply: client 0 is below 1");
}

}  // namespace
