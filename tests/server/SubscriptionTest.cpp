// Subscribe over a real socket: changes told as they happen, folded to one update per 50 ms, a
// slow reader held to one update, and no log line per update.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/Subscription.h"
#include "support/RawClient.h"
#include "support/ServerFixture.h"
#include "support/ServerHarness.h"
#include "support/StatusPrinting.h"

namespace {

using protocol::FrameOf;
using protocol::Type;

protocol::Update UpdateIn(const protocol::Frame& frame) {
  std::string fault;
  const std::optional<protocol::Update> update = protocol::DecodeUpdate(frame.payload, fault);
  EXPECT_TRUE(update) << fault;
  return update.value_or(protocol::Update{});
}

std::string TaskFile(pid_t server, const std::string& name) {
  // The serving thread is the process's first, whose thread id is the process id.
  return "/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/" + name;
}

// How often the server's serving thread has gone to sleep: a wake from poll() and the sleep after
// it count one.
int64_t TimesAsleep(pid_t server) {
  std::ifstream status(TaskFile(server, "status"));
  std::string key;
  while (status >> key) {
    if (key == "voluntary_ctxt_switches:") {
      int64_t count = 0;
      status >> count;
      return count;
    }
  }
  return -1;
}

// The serving thread's system call and its arguments, as the kernel shows them: only once the
// thread is off the processor asleep in the call, and so counted asleep; one that runs, or has
// been woken and waits to run, shows "running".
std::string ServingThreadCall(pid_t server) {
  std::ifstream syscall(TaskFile(server, "syscall"));
  std::string line;
  std::getline(syscall, line);
  return line;
}

// The timeout of the poll() the serving thread sleeps in, -1 for none; nothing when it is not
// asleep there.
std::optional<int32_t> PollTimeoutAsleep(pid_t server) {
  std::istringstream fields(ServingThreadCall(server));
  long number = -1;
  std::string entries;
  std::string entry_count;
  std::string timeout;
  if (!(fields >> number >> entries >> entry_count >> timeout) || number != SYS_poll) {
    return std::nullopt;
  }
  // An int argument: only the register's low half is the timeout.
  return static_cast<int32_t>(std::stoull(timeout, nullptr, 16));
}

// True once holds answers true, asked every few milliseconds for at most ten seconds.
bool AwaitServer(const std::function<bool()>& holds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SubscriptionTest : public test_support::ServerOnPrivateSocketTest<> {
 protected:
  SubscriptionTest() {
    subscriber_.Greet();
    subscriber_.Send(FrameOf(Type::kSubscribe));
    const std::optional<protocol::Frame> first = subscriber_.Receive();
    EXPECT_EQ(first->type, Type::kStatus);
    changer_.Greet();
  }

  // Sends the requests in one write, as a pipelining client does, and takes their answers.
  void Change(const std::vector<protocol::Frame>& requests) {
    std::vector<uint8_t> bytes;
    for (const protocol::Frame& request : requests) {
      const std::vector<uint8_t> encoded = protocol::Encode(request);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    changer_.Send(bytes);
    for (size_t i = 0; i < requests.size(); ++i) {
      ASSERT_EQ(changer_.Receive()->type, Type::kOk);
    }
  }

  // The updates the subscriber gets until they stand for this many changes together.
  std::vector<protocol::Update> UpdatesFor(uint32_t changes) {
    std::vector<protocol::Update> updates;
    uint32_t told = 0;
    while (told < changes) {
      const std::optional<protocol::Frame> frame = subscriber_.Receive();
      EXPECT_EQ(frame->type, Type::kUpdate);
      updates.push_back(UpdateIn(*frame));
      told += updates.back().changes;
    }
    EXPECT_EQ(told, changes);
    return updates;
  }

  test_support::RawClient subscriber_{socket_};
  test_support::RawClient changer_{socket_};
};

// "Seen" here: the change made after a quiet spell goes out at once with the state it made, so
// a level raised and lowered in one breath shows raised, then lowered.
TEST_F(SubscriptionTest, ChangeUndoneAtOnceIsSeenInAnUpdateOfItsOwn) {
  Change({FrameOf(Type::kSetData, {1, 200}), FrameOf(Type::kSetData, {1, 0})});

  const std::vector<protocol::Update> updates = UpdatesFor(2);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].status.levels[0], 200);
  EXPECT_EQ(updates[1].status.levels[0], 0);
}

// Changes one after the other, each answered before the next, as a slider drag makes them: the
// updates come one per interval at most, however fast or slow the machine, and count them all.
TEST_F(SubscriptionTest, ChangesInQuickSuccessionAreFoldedToOneUpdatePerInterval) {
  constexpr int32_t kChanges = 100;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t level = 1; level <= kChanges; ++level) {
    Change({FrameOf(Type::kSetData, {1, level})});
  }
  const std::vector<protocol::Update> updates = UpdatesFor(kChanges);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_LE(updates.size(), size_t{2} + static_cast<size_t>(elapsed / server::kUpdateInterval));
  EXPECT_EQ(updates.front().status.levels[0], 1);
  EXPECT_EQ(updates.back().status, test_support::FetchStatus(socket_));
}

TEST_F(SubscriptionTest, EveryKindOfChangeIsTold) {
  const std::pair<protocol::Frame, std::function<bool(const protocol::Status&)>> changes[] = {
      {FrameOf(Type::kStart), [](const protocol::Status& s) { return s.started; }},
      {FrameOf(Type::kSetChannelCount, {8}),
       [](const protocol::Status& s) { return s.channel_count == 8; }},
      {FrameOf(Type::kSetAllData, {7}),
       [](const protocol::Status& s) { return s.levels[511] == 7; }},
      {FrameOf(Type::kEnterBootBlock), [](const protocol::Status& s) { return s.boot_block; }},
      {protocol::Frame{Type::kQueueIr, {1, 2, 3, 4, 5, 6, 7, 8}},
       [](const protocol::Status& s) { return s.ir_queued == 1; }},
      {FrameOf(Type::kStop), [](const protocol::Status& s) { return !s.started; }}};
  for (const auto& [request, shows] : changes) {
    Change({request});
    EXPECT_TRUE(shows(UpdatesFor(1).back().status)) << protocol::Name(request.type);
  }
}

// The subscriber's replies fill its socket and the server's buffer: from then on the changes
// wait for it, folded into one update, sent with the state as it is once it has read the rest.
TEST_F(SubscriptionTest, ReaderFarBehindIsHeldToOneUpdateWithTheStateAsItIs) {
  // Until the server takes no more requests from it: its replies then fill the socket and the
  // server's buffer for it. A server asleep in poll() while requests wait unread no longer reads
  // them; what it has not read can only shrink, so unread after asleep means unread while asleep.
  size_t asked = 0;
  ASSERT_TRUE(AwaitServer([&] {
    asked += subscriber_.SendUntilBlocked(FrameOf(Type::kGetStatus));
    return PollTimeoutAsleep(server_.pid()).has_value() && subscriber_.Unread() > 0;
  })) << "after 10 s the server still read the subscriber's requests; it is in "
      << ServingThreadCall(server_.pid());
  // Far apart enough for an update interval to pass between any two.
  constexpr int32_t kChanges = 10;
  for (int32_t level = 1; level <= kChanges; ++level) {
    Change({FrameOf(Type::kSetData, {1, level})});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  std::vector<protocol::Update> updates;
  size_t statuses = 0;
  bool pinged = false;
  bool ponged = false;
  while (statuses < asked || !ponged || updates.empty()) {
    if (statuses == asked && !pinged) {
      subscriber_.Send(FrameOf(Type::kPing));
      pinged = true;
    }
    const std::optional<protocol::Frame> frame = subscriber_.Receive();
    ASSERT_TRUE(frame.has_value());
    statuses += frame->type == Type::kStatus ? 1u : 0u;
    ponged = ponged || frame->type == Type::kOk;
    if (frame->type == Type::kUpdate) {
      updates.push_back(UpdateIn(*frame));
    }
  }
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].changes, static_cast<uint32_t>(kChanges));
  EXPECT_EQ(updates[0].status.levels[0], kChanges);
}

// With a subscriber and nothing happening, the server sleeps: it does not wake to look for
// changes, since every change wakes it.
TEST_F(SubscriptionTest, IdleServerWithASubscriberSleepsUntilSomethingHappens) {
  Change({FrameOf(Type::kSetData, {1, 9})});
  UpdatesFor(1);
  // The update goes out before the loop's next poll(): counting earlier would count that sleep.
  ASSERT_TRUE(AwaitServer([this] { return PollTimeoutAsleep(server_.pid()) == -1; }))
      << "after 10 s the serving thread was not asleep in poll() without a timeout; it is in "
      << ServingThreadCall(server_.pid());
  const int64_t before = TimesAsleep(server_.pid());
  // Not a wait for anything: the spell of nothing happening in which the server must not wake.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(TimesAsleep(server_.pid()), before);
  Change({FrameOf(Type::kSetData, {1, 10})});
  EXPECT_EQ(UpdatesFor(1).back().status.levels[0], 10);
}

TEST(SubscriptionLogTest, VerboseServerLogsTheSubscriptionAndNoLinePerUpdate) {
  test_support::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  const std::string log = folder.File("server.log");
  test_support::ServerProcess server(socket, {"--verbose"}, log);
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", socket});
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();
  {
    test_support::RawClient client(socket);
    client.Greet();
    for (int32_t level = 1; level <= 3; ++level) {
      client.Send(FrameOf(Type::kSetData, {2, level}));
      ASSERT_EQ(client.Receive()->type, Type::kOk);
      const std::string line =
          " channel 2: " + std::to_string(level - 1) + " -> " + std::to_string(level) + "\n";
      ASSERT_TRUE(watch.WaitForOutput(line)) << line << " in\n" << watch.output();
    }
  }
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.Wait(), 0);
  server.EndWith(SIGTERM);

  std::ifstream file(log);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(text.find("GetStatus"), std::string::npos) << text;
  const std::string subscribe = ": Subscribe -> Status\n";
  const size_t first = text.find(subscribe);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(subscribe, first + 1), std::string::npos) << text;
}

}  // namespace
