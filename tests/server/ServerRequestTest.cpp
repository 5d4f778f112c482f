// The server's answers to well-formed requests, alone, pipelined and from many clients.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "server/ClientSession.h"
#include "support/RawClient.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"
#include "support/StatusPrinting.h"

namespace {

using protocol::FrameOf;
using protocol::Type;

using ServerRequestTest = test_support::ServerOnPrivateSocketTest<>;

// One refusal over a real socket: the table of them runs in-process in ConversationTest.cpp;
// this checks that the event loop goes on serving the client after it.
TEST_F(ServerRequestTest, OutOfRangeIsRefusedChangesNothingAndKeepsServing) {
  // Taken through a separate fetch before the bad request, so the later comparison covers the
  // whole status and not just the channel that was asked for.
  const protocol::Status before = test_support::FetchStatus(socket_);
  test_support::RawClient client(socket_);
  client.Greet();
  // Channels run from 1 to 512, so 513 is one past the last. The level 5 is within range, which
  // leaves the channel as the sole reason for the refusal.
  client.Send(FrameOf(Type::kSetData, {513, 5}));

  const std::optional<protocol::Frame> reply = client.Receive();
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->type, Type::kError);
  EXPECT_EQ(protocol::ErrorCodeOf(*reply), protocol::ErrorCode::kOutOfRange);
  EXPECT_EQ(test_support::FetchStatus(socket_), before);
  client.Send(FrameOf(Type::kPing));
  EXPECT_EQ(client.Receive()->type, Type::kOk);
}

TEST_F(ServerRequestTest, PipelinedRequestsAreAnsweredInOrder) {
  test_support::RawClient client(socket_);
  // The greeting goes into the same buffer as the four requests, so the server gets them without
  // the client having waited for its hello reply.
  std::vector<uint8_t> bytes = protocol::Encode(protocol::MakeHello());
  for (const protocol::Frame& frame :
       {FrameOf(Type::kSetData, {3, 30}), FrameOf(Type::kGetMaxChannels), FrameOf(Type::kGetIrCode),
        FrameOf(Type::kSetData, {0, 0})}) {
    const std::vector<uint8_t> encoded = protocol::Encode(frame);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  client.Send(bytes);

  // One reply per frame sent, in sending order. The last is an error because channels count from 1
  // and the request names channel 0; the valid requests ahead of it are still carried out.
  for (const Type expected :
       {Type::kHelloReply, Type::kOk, Type::kMaxChannels, Type::kNoIrCode, Type::kError}) {
    EXPECT_EQ(client.Receive()->type, expected);
  }
  // Levels are indexed from 0, so channel 3 is at index 3 - 1 = 2.
  EXPECT_EQ(test_support::FetchStatus(socket_).levels[2], 30);
}

TEST_F(ServerRequestTest, ClientVanishingMidMessageChangesNothing) {
  const protocol::Status before = test_support::FetchStatus(socket_);
  {
    // The inner scope ends the client before the status is fetched again, while its message is
    // still two bytes short.
    test_support::RawClient client(socket_);
    client.Greet();
    // Carried out, this would set every channel to 99, so acting on the cut message would show in
    // the comparison.
    std::vector<uint8_t> half = protocol::Encode(FrameOf(Type::kSetAllData, {99}));
    half.resize(half.size() - 2);
    client.Send(half);
  }
  EXPECT_EQ(test_support::FetchStatus(socket_), before);
}

TEST_F(ServerRequestTest, ManyClientsAreServedWhileOneHoldsHalfAMessage) {
  test_support::RawClient stalled(socket_);
  stalled.Greet();
  // The type and two more bytes of a message whose rest never comes. The client lives to the end
  // of the test, so the server holds the partial message while it serves the others.
  stalled.Send(std::vector<uint8_t>{static_cast<uint8_t>(Type::kSetData), 0, 8});

  std::vector<std::unique_ptr<test_support::RawClient>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<test_support::RawClient>(socket_));
    clients.back()->Greet();
  }
  // All hundred requests go out before any reply is read, so they can be pending on many
  // connections at once.
  for (int i = 0; i < 100; ++i) {
    // Each client sets its own channel to a level of its own: i = 0 sets channel 1 to 0, i = 99
    // sets channel 100 to 99. A level that landed on the wrong channel would show.
    clients[static_cast<size_t>(i)]->Send(FrameOf(Type::kSetData, {i + 1, i}));
  }
  // Every answer is in before the status is fetched, so the fetch can't overtake a change.
  for (auto& client : clients) {
    EXPECT_EQ(client->Receive()->type, Type::kOk);
  }
  const protocol::Status status = test_support::FetchStatus(socket_);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(status.levels[static_cast<size_t>(i)], i) << "channel " << i + 1;
  }
}

TEST_F(ServerRequestTest, ClientThatNeverReadsItsRepliesStallsNoOne) {
  test_support::RawClient flooder(socket_);
  flooder.Greet();
  // The flooder reads nothing while it sends, so its status replies pile up until the server takes
  // no more from it. A count of zero would mean that no request went out and nothing was tested.
  ASSERT_GT(flooder.SendUntilBlocked(FrameOf(Type::kGetStatus)), 0u);

  test_support::RawClient client(socket_);
  client.Greet();
  client.Send(FrameOf(Type::kPing));
  EXPECT_EQ(client.Receive()->type, Type::kOk);
  // The flooder was held back, not dropped: its earliest reply is still there to read.
  EXPECT_EQ(flooder.Receive()->type, Type::kStatus);
}

TEST_F(ServerRequestTest, IrPacketsComeOutInArrivalOrderEachOnce) {
  test_support::RawClient client(socket_);
  client.Greet();
  // The payload runs from 0 to 255, so a byte altered on its way through the queue would fail the
  // comparison.
  const protocol::Frame first{Type::kQueueIr, {0, 1, 10, 15, 16, 127, 200, 255}};
  const protocol::Frame second{Type::kQueueIr, {8, 7, 6, 5, 4, 3, 2, 1}};
  client.Send(first);
  client.Send(second);
  EXPECT_EQ(client.Receive()->type, Type::kOk);
  EXPECT_EQ(client.Receive()->type, Type::kOk);

  // Both packets are queued before the first is fetched, so the order tested is the queue's. Each
  // fetch removes the packet it returns.
  for (const protocol::Frame* queued : {&first, &second}) {
    client.Send(FrameOf(Type::kGetIrCode));
    const std::optional<protocol::Frame> reply = client.Receive();
    ASSERT_EQ(reply->type, Type::kIrCode);
    EXPECT_EQ(reply->payload, queued->payload);
  }
  // Two packets in and two out: a third fetch finds the queue empty, which is an ordinary answer
  // and not an error.
  client.Send(FrameOf(Type::kGetIrCode));
  EXPECT_EQ(client.Receive()->type, Type::kNoIrCode);
}

}  // namespace

namespace {

TEST(ServerLogTest, VerboseServerLogsOneLinePerRequest) {
  test_support::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  const std::string log = folder.File("server.log");
  test_support::ServerProcess server(socket, {"--verbose"}, log);
  {
    test_support::RawClient client(socket);
    client.Greet();
    client.Send(FrameOf(Type::kSetData, {16, 128}));
    // 300 is above the highest level, 255, so the log gets a refused request beside an accepted
    // one.
    client.Send(FrameOf(Type::kSetAllData, {300}));
    // Taking both answers first makes sure that the server has handled both requests before it is
    // told to end.
    client.Receive();
    client.Receive();
  }
  server.EndWith(SIGTERM);

  std::ifstream file(log);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  // Each line is searched for by itself, so the log may hold others and their order isn't checked.
  for (const char* line : {"client 1: Hello -> HelloReply\n", "client 1: SetData 16 128 -> Ok\n",
                           "client 1: SetAllData 300 -> Error: value out of range\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
}

TEST(ServerLogTest, QuietServerLogsNoRequests) {
  test_support::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  const std::string log = folder.File("server.log");
  test_support::ServerProcess server(socket, {}, log);
  // Gives the server a request to serve, without which an empty log would prove nothing.
  test_support::FetchStatus(socket);
  server.EndWith(SIGTERM);

  std::ifstream file(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "");
}

}  // namespace

namespace {

// The clients that fill the limit, greeted, and what one more is told.
class ServerClientLimitTest : public testing::Test {
 protected:
  // Takes every place the server has, so each test starts with the next client being one too many.
  void SetUp() override {
    for (size_t i = 0; i < server::kClientLimit; ++i) {
      clients_.push_back(std::make_unique<test_support::RawClient>(socket_));
      clients_.back()->Greet();
    }
  }

  // The order of these members matters: the path needs the folder and the server needs the path.
  // Destruction runs the other way, so the clients go before the server and the folder goes last.
  test_support::TempFolder folder_;
  std::string socket_ = folder_.File("device.sock");
  test_support::ServerProcess server_{socket_};
  std::vector<std::unique_ptr<test_support::RawClient>> clients_;
};

TEST_F(ServerClientLimitTest, GreetingBeyondTheLimitIsAnsweredWithTheLimitAndAFreedPlaceIsReused) {
  test_support::RawClient beyond(socket_);
  beyond.Send(protocol::MakeHello());
  const std::optional<protocol::Frame> refusal = beyond.Receive();
  ASSERT_TRUE(refusal.has_value());
  // Comparing encoded bytes checks the whole refusal, including the hello it names as the refused
  // request.
  EXPECT_EQ(protocol::Encode(*refusal),
            protocol::Encode(protocol::MakeError(protocol::ErrorCode::kTooManyClients,
                                                 static_cast<uint16_t>(Type::kHello))));
  // Nothing follows the refusal.
  EXPECT_FALSE(beyond.Receive().has_value());

  // Destroying one client leaves 255 of 256 places taken, room for exactly one more.
  clients_.front().reset();
  test_support::RawClient next(socket_);
  EXPECT_NO_THROW(next.Greet());
}

TEST_F(ServerClientLimitTest, CommandsBeyondTheLimitNameIt) {
  const std::vector<std::string> commands[] = {
      {"status"}, {"watch"}, {"ir", "1", "2", "3", "4", "5", "6", "7", "8"}};
  // Copied on purpose, since the socket option is inserted into the list below.
  for (std::vector<std::string> arguments : commands) {
    // The option goes right after the command's name, ahead of its operands: "ir 1 2 ..." becomes
    // "ir --socket <path> 1 2 ...".
    arguments.insert(arguments.begin() + 1, {"--socket", socket_});
    test_support::OutputProcess command(DEVICE_SERVER_PATH, arguments);
    EXPECT_EQ(command.Wait(), 1) << arguments[0];
    // The match is exact, so a command that printed anything besides this message would fail.
    EXPECT_EQ(command.output(), "device-server: the device server on " + socket_ +
                                    " serves its limit of 256 clients already; try again once "
                                    "one of them has closed\n")
        << arguments[0];
  }
}

}  // namespace
