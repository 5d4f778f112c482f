// A protocol violation gets an error reply, then a disconnect, and changes nothing.
#include <gtest/gtest.h>

#include "RawClient.h"
#include "ServerHarness.h"
#include "ServerTestSupport.h"

namespace {

using protocol::ErrorCode;
using protocol::Type;

// One violation over a real socket: the table of them runs in-process in ConversationTest.cpp;
// this checks that the event loop sends the error reply before it closes the connection.
TEST(ProtocolViolationTest, IsAnsweredWithErrorThenDisconnectAndChangesNothing) {
  harness::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  harness::ServerProcess server(socket);
  const protocol::Status before = harness::FetchStatus(socket);
  harness::RawClient client(socket);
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
  EXPECT_EQ(static_cast<ErrorCode>(protocol::GetU16(reply->payload, 0)), ErrorCode::kBadSize);
  EXPECT_FALSE(client.Receive().has_value()) << "the server kept the connection open";
  EXPECT_EQ(harness::FetchStatus(socket), before);
}

}  // namespace
