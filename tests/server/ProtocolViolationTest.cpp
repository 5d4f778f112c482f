// A protocol violation gets an error reply, then a disconnect, and changes nothing.
#include <gtest/gtest.h>

#include "support/RawClient.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"
#include "support/StatusPrinting.h"

namespace {

using protocol::ErrorCode;
using protocol::Type;

using ProtocolViolationTest = test_support::ServerOnPrivateSocketTest<>;

// One violation over a real socket: the table of them runs in-process in ConversationTest.cpp;
// this checks that the event loop sends the error reply before it closes the connection.
TEST_F(ProtocolViolationTest, IsAnsweredWithErrorThenDisconnectAndChangesNothing) {
  const protocol::Status before = test_support::FetchStatus(socket_);
  test_support::RawClient client(socket_);
  client.Greet();
  // A SetData whose header claims half of its payload.
  std::vector<uint8_t> bytes;
  protocol::PutU16(bytes, static_cast<uint16_t>(Type::kSetData));
  protocol::PutU16(bytes, 4);
  protocol::PutI32(bytes, 1);
  client.Send(bytes);

  const std::optional<protocol::Frame> reply = client.Receive();
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->type, Type::kError);
  EXPECT_EQ(protocol::ErrorCodeOf(*reply), ErrorCode::kBadSize);
  EXPECT_FALSE(client.Receive().has_value()) << "the server kept the connection open";
  EXPECT_EQ(test_support::FetchStatus(socket_), before);
}

}  // namespace
