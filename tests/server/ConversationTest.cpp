// The server's side of one conversation, in-process: violations end it on an error reply, refused
// values leave it open, and neither changes the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <vector>

#include "protocol/Protocol.h"
#include "server/Conversation.h"
#include "server/DeviceState.h"
#include "support/CaseNames.h"
#include "support/StatusPrinting.h"

namespace {

using protocol::ErrorCode;
using protocol::Frame;
using protocol::FrameOf;
using protocol::Type;

// Feeds hand-built request bytes to a server::Conversation on a simulated device, then compares
// the replies, the device's snapshot and whether the conversation is still open. The fixture's
// Receive passes the bytes in, calls Continue while requests wait, and leaves the result in open_.
// Greet has to come before other requests, since a request ahead of the hello is itself a
// violation. Two tables cover the frames that close the conversation and the values that are
// merely refused; single tests then follow the IR queue, split frames, versions, restores and
// subscriptions.
std::vector<uint8_t> Header(uint16_t type, uint16_t size) {
  std::vector<uint8_t> bytes;
  protocol::PutU16(bytes, type);
  protocol::PutU16(bytes, size);
  return bytes;
}

// The head is a copy, so the caller's bytes stay as they were.
std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<uint8_t> Encoded(const Frame& frame) { return protocol::Encode(frame); }

// A SetData for channel 1 at level 200 with its header claiming size bytes.
std::vector<uint8_t> SetDataSized(uint16_t size, size_t payload_bytes) {
  // Three integers make 12 bytes, one integer more than a SetData has, and resize cuts them to the
  // length wanted: 4 bytes leave the channel without its level, while 12 begin with a valid
  // request that would show on the device if it were carried out.
  std::vector<uint8_t> payload = FrameOf(Type::kSetData, {1, 200, 1}).payload;
  payload.resize(payload_bytes);
  return Concat(Header(static_cast<uint16_t>(Type::kSetData), size), payload);
}

// Built by hand because MakeHello takes no version.
std::vector<uint8_t> HelloOfVersion(uint16_t version) {
  Frame hello{Type::kHello, {}};
  protocol::PutU16(hello.payload, version);
  return Encoded(hello);
}

std::vector<Frame> ParseReplies(std::span<const uint8_t> bytes) {
  std::vector<Frame> replies;
  while (!bytes.empty()) {
    const protocol::Parsed parsed = protocol::ParseFrame(bytes, protocol::Direction::kReply);
    // The loop has to stop here: without a complete frame there is no consumed count to move on
    // by. The replies parsed so far are still returned, and the failure is recorded without a
    // fatal assertion, which a function returning a value cannot use.
    if (parsed.outcome != protocol::Outcome::kComplete) {
      ADD_FAILURE() << "the replies end in a malformed frame";
      break;
    }
    replies.push_back(parsed.frame);
    bytes = bytes.subspan(parsed.consumed);
  }
  return replies;
}

ErrorCode ErrorOf(const Frame& reply) { return protocol::ErrorCodeOf(reply); }

// A client that stopped the device and set channel 1 to 10, nothing else.
protocol::Session StoppedWithChannelOneAt10() {
  protocol::Session session;
  session.power = protocol::Session::Power::kStopped;
  session.levels[0] = 10;
  return session;
}

// That session's Restore with one byte of its payload replaced.
Frame RestoreWithByte(size_t offset, uint8_t value) {
  // The offset counts from the start of the payload, not of the frame: 0 is the power, and 67 + n
  // is the level of channel n + 1.
  Frame restore = protocol::EncodeRestore(StoppedWithChannelOneAt10());
  restore.payload[offset] = value;
  return restore;
}

// A device with some state already, so that a change to it shows, and one client talking to it.
class ConversationTest : public testing::Test {
 protected:
  // These calls go straight to the device, not through the conversation. The restore tests rely on
  // the values: count 12, channel 3 at 33, started.
  ConversationTest() {
    device_.SetChannelCount(12);
    device_.SetData(3, 33);
    device_.Start();
  }

  // The bytes arrive in one read; the replies they got, as the serving loop gets them all.
  std::vector<Frame> Receive(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    open_ = conversation_.Receive(bytes, out);
    // Receive stops after a request that changed the device, even with more requests in the same
    // bytes. Each Continue appends to the same buffer, so the replies stay in order, and a
    // violation ends the loop by closing the conversation.
    while (open_ && conversation_.waiting()) {
      open_ = conversation_.Continue(out);
    }
    return ParseReplies(out);
  }

  // The one reply is counted but not looked at; GreetingIsAnsweredInTheClientsVersion checks its
  // type and version.
  void Greet() { ASSERT_EQ(Receive(Encoded(protocol::MakeHello())).size(), 1u); }

  // Members are constructed in the order they are declared, so the output, the input and the log
  // have to stay above the device and the conversation that are given them.
  server::SimulatedOutput output_;
  const server::SimulatedInput input_;
  server::DeviceState device_{protocol::kChannelCount, output_, input_};
  std::ostringstream log_;
  // The 1 is the client's number, which comes back in the log line and in restores().
  server::Conversation conversation_{device_, 1, &log_};
  bool open_ = true;
};

struct Violation {
  const char* name;
  // False where the greeting is itself the subject: a request sent before it, or a hello with a
  // wrong version or size.
  bool greet_first;
  // Raw bytes rather than a Frame, because several cases claim a size that does not fit their
  // type.
  std::vector<uint8_t> bytes;
  ErrorCode expected;
};

class ConversationViolationTest : public ConversationTest,
                                  public testing::WithParamInterface<Violation> {};

TEST_P(ConversationViolationTest, EndsOnAnErrorReplyAndNothingReachesTheDevice) {
  if (GetParam().greet_first) {
    Greet();
  }
  // Taken after the greeting, so the comparison covers the violation and the request behind it.
  const protocol::Status before = device_.Snapshot();
  // A valid request in the same read must not get through either.
  const std::vector<Frame> replies =
      Receive(Concat(GetParam().bytes, Encoded(FrameOf(Type::kSetAllData, {99}))));

  EXPECT_FALSE(open_);
  // One reply means that the SetAllData behind the violation was not answered; the snapshot below
  // shows that it was not carried out either.
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(replies[0].type, Type::kError);
  EXPECT_EQ(ErrorOf(replies[0]), GetParam().expected);
  // The error's payload has the code at 0 and the type it answers at 2, and the bytes sent begin
  // with that type.
  EXPECT_EQ(protocol::GetU16(replies[0].payload, 2), protocol::GetU16(GetParam().bytes, 0))
      << "the error names another type than the offending frame's";
  EXPECT_EQ(device_.Snapshot(), before);
}

// Cases that claim a payload they do not bring must be answered at once: the Ping claiming 65535
// bytes is followed by a mere 8 of the next request, so a server that waited for the rest would
// send no reply.
INSTANTIATE_TEST_SUITE_P(
    Messages, ConversationViolationTest,
    testing::Values(
        Violation{"RequestBeforeGreeting", false, Encoded(FrameOf(Type::kSetData, {1, 200})),
                  ErrorCode::kHelloExpected},
        Violation{"SecondGreeting", true, Encoded(protocol::MakeHello()),
                  ErrorCode::kHelloExpected},
        Violation{"OtherVersion", false, HelloOfVersion(protocol::kVersion + 1),
                  ErrorCode::kBadVersion},
        Violation{"VersionZero", false, HelloOfVersion(0), ErrorCode::kBadVersion},
        Violation{"UnknownType", true, Header(0x7f, 0), ErrorCode::kUnknownType},
        Violation{"TypeZero", true, Header(0, 0), ErrorCode::kUnknownType},
        Violation{"ReplyTypeSentAsRequest", true, Header(static_cast<uint16_t>(Type::kOk), 0),
                  ErrorCode::kUnknownType},
        Violation{"SetDataTruncatedPayload", true, SetDataSized(4, 4), ErrorCode::kBadSize},
        Violation{"SetDataOversizedPayload", true, SetDataSized(12, 12), ErrorCode::kBadSize},
        Violation{"SizeFarBeyondAnyMessageWithoutPayload", true,
                  Header(static_cast<uint16_t>(Type::kPing), 0xffff), ErrorCode::kBadSize},
        Violation{"GreetingWithLongPayload", false,
                  Concat(Header(static_cast<uint16_t>(Type::kHello), 4), {1, 0, 0, 0}),
                  ErrorCode::kBadSize},
        Violation{"SetChannelCountWithoutPayload", true,
                  Header(static_cast<uint16_t>(Type::kSetChannelCount), 0), ErrorCode::kBadSize}),
    test_support::ByCaseName());

struct Refusal {
  const char* name;
  Frame request;
};

class ConversationOutOfRangeTest : public ConversationTest,
                                   public testing::WithParamInterface<Refusal> {};

// The Ping travels in the same read, and its Ok shows that the conversation went on to the next
// frame after the refusal.
TEST_P(ConversationOutOfRangeTest, IsRefusedChangesNothingAndKeepsTheConversation) {
  Greet();
  const protocol::Status before = device_.Snapshot();
  const std::vector<Frame> replies =
      Receive(Concat(Encoded(GetParam().request), Encoded(FrameOf(Type::kPing))));

  EXPECT_TRUE(open_);
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_EQ(replies[0].type, Type::kError);
  EXPECT_EQ(ErrorOf(replies[0]), ErrorCode::kOutOfRange);
  EXPECT_EQ(protocol::GetU16(replies[0].payload, 2),
            static_cast<uint16_t>(GetParam().request.type));
  EXPECT_EQ(replies[1].type, Type::kOk);
  EXPECT_EQ(device_.Snapshot(), before);
}

// Most cases sit one step outside a limit: 0 and 513 for counts and channels, -1 and 256 for
// levels. The two restores have the right size but a byte their decoder refuses: offset 71 gives
// channel 5 a level without its bit in the map, and power 3 is above 2. They count as values out
// of range, so they do not end the conversation.
INSTANTIATE_TEST_SUITE_P(
    Values, ConversationOutOfRangeTest,
    testing::Values(Refusal{"CountZero", FrameOf(Type::kSetChannelCount, {0})},
                    Refusal{"CountAbove512", FrameOf(Type::kSetChannelCount, {513})},
                    Refusal{"CountNegative", FrameOf(Type::kSetChannelCount, {-1})},
                    Refusal{"ChannelZero", FrameOf(Type::kSetData, {0, 5})},
                    Refusal{"ChannelAbove512", FrameOf(Type::kSetData, {513, 5})},
                    Refusal{"LevelNegative", FrameOf(Type::kSetData, {1, -1})},
                    Refusal{"LevelAbove255", FrameOf(Type::kSetData, {1, 256})},
                    Refusal{"AllLevelNegative", FrameOf(Type::kSetAllData, {-1})},
                    Refusal{"AllLevelAbove255", FrameOf(Type::kSetAllData, {256})},
                    Refusal{"AllLevelHuge", FrameOf(Type::kSetAllData, {INT32_MIN})},
                    Refusal{"RestoreOfALevelNotSet", RestoreWithByte(67 + 4, 9)},
                    Refusal{"RestoreOfAPowerBeyondStop", RestoreWithByte(0, 3)}),
    test_support::ByCaseName());

TEST_F(ConversationTest, FullIrQueueRefusesThePacketAndKeepsTheOldest) {
  Greet();
  const Frame first{Type::kQueueIr, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(Receive(Encoded(first))[0].type, Type::kOk);
  // Starts at 1 because the first packet is already queued, so the loop ends with the queue
  // exactly full.
  for (size_t queued = 1; queued < server::kIrQueueLimit; ++queued) {
    ASSERT_EQ(Receive(Encoded({Type::kQueueIr, std::vector<uint8_t>(8, 0)}))[0].type, Type::kOk);
  }

  // The three kinds of packet differ, first 1 to 8, then zeros, then nines, so the code read back
  // below tells whether the refused packet pushed out the oldest.
  const std::vector<Frame> refused = Receive(Encoded({Type::kQueueIr, std::vector<uint8_t>(8, 9)}));
  EXPECT_TRUE(open_);
  ASSERT_EQ(refused[0].type, Type::kError);
  EXPECT_EQ(ErrorOf(refused[0]), ErrorCode::kQueueFull);
  EXPECT_EQ(device_.Snapshot().ir_queued, server::kIrQueueLimit);
  const std::vector<Frame> oldest = Receive(Encoded(FrameOf(Type::kGetIrCode)));
  ASSERT_EQ(oldest[0].type, Type::kIrCode);
  EXPECT_EQ(oldest[0].payload, first.payload);
}

TEST_F(ConversationTest, FrameSplitAcrossReadsIsAnsweredOnceWhole) {
  Greet();
  const std::vector<uint8_t> request = Encoded(FrameOf(Type::kSetData, {7, 70}));
  // Sends all but the last byte, one per read: a SetData frame is 12 bytes, so 11 reads must bring
  // no reply, the first four of them within the header.
  for (size_t i = 0; i + 1 < request.size(); ++i) {
    EXPECT_TRUE(Receive({request[i]}).empty()) << "a reply after " << i + 1 << " bytes";
  }
  const std::vector<Frame> replies = Receive({request.back()});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].type, Type::kOk);
  // Levels are indexed from 0, so channel 7 is at 6.
  EXPECT_EQ(device_.Snapshot().levels[6], 70);
}

// Every version up to the server's own is greeted in the client's version, which tells the
// client what the server speaks.
TEST_F(ConversationTest, GreetingIsAnsweredInTheClientsVersion) {
  for (const uint16_t version : {protocol::kFirstVersion, protocol::kVersion}) {
    // A new conversation for each version, since a second hello on the same one would be a
    // violation.
    server::Conversation conversation{device_, 2, nullptr};
    std::vector<uint8_t> out;
    ASSERT_TRUE(conversation.Receive(HelloOfVersion(version), out));
    const std::vector<Frame> replies = ParseReplies(out);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, Type::kHelloReply);
    EXPECT_EQ(protocol::GetU16(replies[0].payload, 0), version);
  }
}

// Requests read together are answered up to the first that changes the device, so that the
// serving loop can show each change to subscribers with the state it made.
TEST_F(ConversationTest, RequestsAfterAChangeWaitForContinue) {
  Greet();
  std::vector<uint8_t> out;
  // Calls the conversation itself, because the fixture's Receive would go on to Continue and hide
  // the state between the two requests. The level goes to 200 and back to 0, so a look at the end
  // alone would miss the first change.
  ASSERT_TRUE(conversation_.Receive(
      Concat(Encoded(FrameOf(Type::kSetData, {1, 200})), Encoded(FrameOf(Type::kSetData, {1, 0}))),
      out));
  EXPECT_EQ(ParseReplies(out).size(), 1u);
  EXPECT_EQ(device_.Snapshot().levels[0], 200);
  ASSERT_TRUE(conversation_.waiting());
  ASSERT_TRUE(conversation_.Continue(out));
  // The buffer still holds the first reply, so 2 means that Continue added one.
  EXPECT_EQ(ParseReplies(out).size(), 2u);
  EXPECT_EQ(device_.Snapshot().levels[0], 0);
  EXPECT_FALSE(conversation_.waiting());
}

// A restore takes what the session holds and leaves what it does not, which other clients may
// have set: here the count 12 and channel 3's level stay.
TEST_F(ConversationTest, RestoreTakesWhatTheSessionHoldsAndLeavesTheRest) {
  Greet();
  const uint64_t changes_before = device_.changes();
  const std::vector<Frame> replies =
      Receive(Encoded(protocol::EncodeRestore(StoppedWithChannelOneAt10())));

  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].type, Type::kOk);
  const protocol::Status status = device_.Snapshot();
  EXPECT_FALSE(status.started);
  EXPECT_EQ(status.channel_count, 12);
  EXPECT_EQ(status.levels[0], 10);
  EXPECT_EQ(status.levels[2], 33);
  // Power and level both changed, but a restore is carried out as one change.
  EXPECT_EQ(device_.changes(), changes_before + 1);
  // The first restore of this device, made by client 1.
  EXPECT_EQ(device_.restores(), (protocol::Restored{1, 1}));
  EXPECT_NE(log_.str().find("client 1: Restore (stopped, channel count as it was, 1 level: 1=10) "
                            "-> Ok: the client restored its session\n"),
            std::string::npos)
      << log_.str();
}

// Subscribers hear of a restore even when it found the device as the session had it.
TEST_F(ConversationTest, RestoreThatChangesNothingIsStillOneChange) {
  Greet();
  // Repeats what the fixture's constructor set up, so nothing is left for the restore to alter.
  protocol::Session same;
  same.power = protocol::Session::Power::kStarted;
  same.channel_count = 12;
  same.levels[2] = 33;
  const protocol::Status before = device_.Snapshot();
  const uint64_t changes_before = device_.changes();
  ASSERT_EQ(Receive(Encoded(protocol::EncodeRestore(same)))[0].type, Type::kOk);
  EXPECT_EQ(device_.Snapshot(), before);
  EXPECT_EQ(device_.changes(), changes_before + 1);
}

// The notice goes to subscribers of the version that knows it, before the update with the state
// the restore made; an older subscriber gets the update alone.
TEST_F(ConversationTest, ARestoreIsToldToSubscribersOfVersion3Alone) {
  // Both rounds use the same device, so the second restore finds the state that the first one
  // left. The update is due all the same, because a restore counts as a change.
  for (const bool tells_restores : {true, false}) {
    server::Subscription subscription;
    subscription.Start(device_, tells_restores);
    // Goes to the device directly, under a client number other than the fixture's 1, so that the
    // notice has to carry the number given here.
    device_.Restore(StoppedWithChannelOneAt10(), 4);
    std::vector<uint8_t> out;
    const auto now = server::Subscription::Clock::now();
    ASSERT_TRUE(subscription.UpdateReady(device_, now, out));
    subscription.Tell(device_, device_.Snapshot(), now, out);

    const std::vector<Frame> told = ParseReplies(out);
    // Fatal, because the lines below index into the replies.
    ASSERT_EQ(told.size(), tells_restores ? 2u : 1u);
    if (tells_restores) {
      EXPECT_EQ(protocol::CheckReply(told[0]).restored, device_.restores());
      EXPECT_EQ(device_.restores().client, 4u);
    }
    EXPECT_EQ(told.back().type, Type::kUpdate);
  }
}

}  // namespace
