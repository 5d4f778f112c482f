// Every protocol violation gets an error reply, then a disconnect, and changes nothing.
#include <gtest/gtest.h>

#include "support/CaseNames.h"
#include "support/RawClient.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"
#include "support/StatusPrinting.h"

namespace {

using test_support::PrintTo;

using protocol::ErrorCode;
using protocol::Type;

std::vector<uint8_t> Header(uint16_t type, uint16_t size) {
  std::vector<uint8_t> bytes;
  protocol::PutU16(bytes, type);
  protocol::PutU16(bytes, size);
  return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A SetData for channel 1 at level 200 with its header claiming size bytes.
std::vector<uint8_t> SetDataSized(uint16_t size, size_t payload_bytes) {
  std::vector<uint8_t> payload = protocol::FrameOf(Type::kSetData, {1, 200, 1}).payload;
  payload.resize(payload_bytes);
  return Concat(Header(static_cast<uint16_t>(Type::kSetData), size), payload);
}

struct Violation {
  const char* name;
  bool greet_first;
  std::vector<uint8_t> bytes;
  ErrorCode expected;
};

using ProtocolViolationTest =
    test_support::ServerOnPrivateSocketTest<testing::TestWithParam<Violation>>;

TEST_P(ProtocolViolationTest, IsAnsweredWithErrorThenDisconnectAndChangesNothing) {
  const protocol::Status before = test_support::FetchStatus(socket_);
  test_support::RawClient client(socket_);
  if (GetParam().greet_first) {
    client.Greet();
  }
  client.Send(GetParam().bytes);

  const std::optional<protocol::Frame> reply = client.Receive();
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->type, Type::kError);
  EXPECT_EQ(static_cast<ErrorCode>(protocol::GetU16(reply->payload, 0)), GetParam().expected);
  EXPECT_FALSE(client.Receive().has_value()) << "the server kept the connection open";
  EXPECT_EQ(test_support::FetchStatus(socket_), before);
}

std::vector<uint8_t> Encoded(const protocol::Frame& frame) { return protocol::Encode(frame); }

std::vector<uint8_t> HelloOfVersion(uint16_t version) {
  protocol::Frame hello{Type::kHello, {}};
  protocol::PutU16(hello.payload, version);
  return Encoded(hello);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ProtocolViolationTest,
    testing::Values(
        Violation{"RequestBeforeGreeting", false,
                  Encoded(protocol::FrameOf(Type::kSetData, {1, 200})), ErrorCode::kHelloExpected},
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

}  // namespace
