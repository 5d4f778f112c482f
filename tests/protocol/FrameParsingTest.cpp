// The frame parser against the table of types in docs/protocol.md: every type in both
// directions, at its own size and one byte either side of it, and types nobody defined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace {

using protocol::Direction;
using protocol::ErrorCode;
using protocol::Outcome;
using protocol::Parsed;
using protocol::Type;

// Runs a hand-written table of message types through a parameterized suite, so that one row stands
// for five tests of protocol::ParseFrame and the size and name lookups. Header and FrameBytes
// build the input, Parse hands it over with a direction, and the tests compare outcome, consumed
// bytes and error code. A second suite feeds type numbers that neither direction accepts, and the
// last test pins the largest frame each way. A new message type is covered here once it has a row.
struct TypeRow {
  Type type;
  Direction direction;
  // Bytes after the four-byte header, so a Restore of 579 is a frame of 583.
  size_t payload_size;
};

// Written out from the documented tables rather than taken from the parser's own.
const TypeRow kDocumentedTypes[] = {
    {Type::kHello, Direction::kRequest, 2},
    {Type::kStart, Direction::kRequest, 0},
    {Type::kStop, Direction::kRequest, 0},
    {Type::kSetChannelCount, Direction::kRequest, 4},
    {Type::kSetData, Direction::kRequest, 8},
    {Type::kSetAllData, Direction::kRequest, 4},
    {Type::kPing, Direction::kRequest, 0},
    {Type::kEnterBootBlock, Direction::kRequest, 0},
    {Type::kGetMaxChannels, Direction::kRequest, 0},
    {Type::kGetIrCode, Direction::kRequest, 0},
    {Type::kQueueIr, Direction::kRequest, 8},
    {Type::kGetStatus, Direction::kRequest, 0},
    {Type::kSubscribe, Direction::kRequest, 0},
    {Type::kRestore, Direction::kRequest, 579},
    {Type::kEndServer, Direction::kRequest, 0},
    {Type::kHelloReply, Direction::kReply, 2},
    {Type::kOk, Direction::kReply, 0},
    {Type::kError, Direction::kReply, 4},
    {Type::kMaxChannels, Direction::kReply, 4},
    {Type::kIrCode, Direction::kReply, 8},
    {Type::kNoIrCode, Direction::kReply, 0},
    {Type::kStatus, Direction::kReply, 660},
    {Type::kUpdate, Direction::kReply, 664},
    {Type::kRestored, Direction::kReply, 8},
};

Direction Opposite(Direction direction) {
  return direction == Direction::kRequest ? Direction::kReply : Direction::kRequest;
}

// Two 16-bit fields, the type and then the payload size. The size is a claim that nothing here
// checks against what follows, which lets a test send a header alone. The largest size used, 665,
// fits the cast.
std::vector<uint8_t> Header(uint16_t type, size_t size) {
  std::vector<uint8_t> bytes;
  protocol::PutU16(bytes, type);
  protocol::PutU16(bytes, static_cast<uint16_t>(size));
  return bytes;
}

// A frame of the given type claiming size bytes and carrying them, each byte different.
std::vector<uint8_t> FrameBytes(Type type, size_t size) {
  std::vector<uint8_t> bytes = Header(static_cast<uint16_t>(type), size);
  for (size_t i = 0; i < size; ++i) {
    // Wraps after 255: index 254 holds 255 and index 255 holds 0, so neighbouring bytes still
    // differ.
    bytes.push_back(static_cast<uint8_t>(i + 1));
  }
  return bytes;
}

Parsed Parse(const std::vector<uint8_t>& bytes, Direction direction) {
  return protocol::ParseFrame(bytes, direction);
}

class FrameParsingTest : public testing::TestWithParam<TypeRow> {};

// Two copies stand back to back, so a parser that took all it was given would fail: a SetData
// frame is 12 bytes, the input 24, and consumed must be 12.
TEST_P(FrameParsingTest, ItsOwnSizeIsOneCompleteFrameAndNothingBeyondIt) {
  const TypeRow row = GetParam();
  const std::vector<uint8_t> frame = FrameBytes(row.type, row.payload_size);
  std::vector<uint8_t> followed = frame;
  followed.insert(followed.end(), frame.begin(), frame.end());

  const Parsed parsed = Parse(followed, row.direction);
  ASSERT_EQ(parsed.outcome, Outcome::kComplete);
  EXPECT_EQ(parsed.consumed, frame.size());
  EXPECT_EQ(parsed.frame.type, row.type);
  EXPECT_EQ(parsed.frame.payload, std::vector<uint8_t>(frame.begin() + 4, frame.end()));
}

TEST_P(FrameParsingTest, WaitsForEveryByteOfTheFrame) {
  const TypeRow row = GetParam();
  const std::vector<uint8_t> frame = FrameBytes(row.type, row.payload_size);
  // Starts with no bytes at all and includes cut headers, so even a type without payload has
  // lengths 0 to 3 to wait through.
  for (size_t length = 0; length < frame.size(); ++length) {
    const std::vector<uint8_t> part(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_EQ(Parse(part, row.direction).outcome, Outcome::kIncomplete) << length << " bytes";
  }
}

// No payload follows the header, so a parser that waited for one before checking the size would
// answer kIncomplete. Hello, of 2 bytes, is tried with 3 and 1.
TEST_P(FrameParsingTest, SizeOneShortOrOneLongIsRefusedFromTheHeaderAlone) {
  const TypeRow row = GetParam();
  std::vector<size_t> wrong_sizes = {row.payload_size + 1};
  // Nothing lies below size 0: the subtraction would wrap, and Header would cut the result to
  // 65535.
  if (row.payload_size > 0) {
    wrong_sizes.push_back(row.payload_size - 1);
  }
  for (const size_t size : wrong_sizes) {
    const Parsed parsed = Parse(Header(static_cast<uint16_t>(row.type), size), row.direction);
    EXPECT_EQ(parsed.outcome, Outcome::kViolation) << "size " << size;
    EXPECT_EQ(parsed.error, ErrorCode::kBadSize) << "size " << size;
  }
}

// The size is right for the type, which leaves the direction as the one thing wrong.
TEST_P(FrameParsingTest, TheOtherDirectionTakesItForAnUnknownType) {
  const TypeRow row = GetParam();
  const Parsed parsed = Parse(FrameBytes(row.type, row.payload_size), Opposite(row.direction));
  EXPECT_EQ(parsed.outcome, Outcome::kViolation);
  EXPECT_EQ(parsed.error, ErrorCode::kUnknownType);
}

TEST_P(FrameParsingTest, SizeAndNameAgreeWithTheDocumentedTable) {
  const TypeRow row = GetParam();
  EXPECT_EQ(protocol::PayloadSize(row.type, row.direction), row.payload_size);
  // An empty optional says that the direction has no such type, unlike 0, which is the valid size
  // of a Ping.
  EXPECT_EQ(protocol::PayloadSize(row.type, Opposite(row.direction)), std::nullopt);
  EXPECT_NE(protocol::Name(row.type), nullptr);
}

INSTANTIATE_TEST_SUITE_P(DocumentedTypes, FrameParsingTest, testing::ValuesIn(kDocumentedTypes),
                         [](const testing::TestParamInfo<TypeRow>& test) {
                           return std::string(protocol::Name(test.param.type));
                         });

class UnknownTypeTest : public testing::TestWithParam<uint16_t> {};

TEST_P(UnknownTypeTest, IsRefusedInBothDirectionsWithoutItsPayload) {
  for (const Direction direction : {Direction::kRequest, Direction::kReply}) {
    const Parsed parsed = Parse(Header(GetParam(), 0), direction);
    EXPECT_EQ(parsed.outcome, Outcome::kViolation);
    EXPECT_EQ(parsed.error, ErrorCode::kUnknownType);
  }
  EXPECT_EQ(protocol::Name(static_cast<Type>(GetParam())), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Types, UnknownTypeTest,
                         testing::Values(0x0000, 0x0010, 0x0080, 0x008a, 0x0101, 0x8001, 0xffff));

// The header plus the largest payload of each direction: 4 + 579 for Restore and 4 + 664 for
// Update.
TEST(FrameSizeTest, LargestFramesAreTheDocumentedOnes) {
  EXPECT_EQ(protocol::MaxFrameSize(Direction::kRequest), 583u);
  EXPECT_EQ(protocol::MaxFrameSize(Direction::kReply), 668u);
}

}  // namespace
