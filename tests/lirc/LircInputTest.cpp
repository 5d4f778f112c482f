// device-server taking IR packets from a real lircd, driven and read through the built
// libZ7315d.so; presses are simulated in lircd as if a remote's button had been decoded.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/LibraryDevice.h"
#include "protocol/SocketPath.h"
#include "support/CaseNames.h"
#include "support/LircdProcess.h"
#include "support/ServerHarness.h"
#include "support/StatusPrinting.h"

namespace {

using test_support::PrintTo;

using Clock = std::chrono::steady_clock;
using device::IrPacket;
using Packets = std::vector<IrPacket>;

// Upper bound for a wait on the input. A wait ends as soon as its condition holds, so the full
// twenty seconds pass only in a failing test.
constexpr auto kAwaitLimit = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The line lircd writes for a press of button with this code and repeat count.
std::string Event(uint64_t code, int repeat = 0, const char* button = "KEY_OK") {
  // The code is padded to 16 hex digits and the repeat count is hex too: Event(1, 0x1f) gives
  // "0000000000000001 1f KEY_OK test_remote". There is no newline at the end, and snprintf cuts a
  // text above 127 characters instead of overflowing the buffer.
  char line[128];
  std::snprintf(line, sizeof(line), "%016llx %02x %s test_remote",
                static_cast<unsigned long long>(code), repeat, button);
  return line;
}

// The packet holds the code's bytes with the most significant first, the order in which lircd's
// hex digits are read from left to right.
IrPacket PacketOf(uint64_t code) {
  IrPacket packet;
  for (size_t i = 0; i < packet.size(); ++i) {
    // With eight bytes, i = 0 shifts by 56 and i = 7 by 0, so 0x0102030405060708 becomes 1, 2, 3,
    // 4, 5, 6, 7, 8.
    packet[i] = static_cast<uint8_t>(code >> (8 * (packet.size() - 1 - i)));
  }
  return packet;
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A listener where lircd's socket would be, to send what lircd itself never writes.
class LircdStandIn {
 public:
  // The server can connect from here on, as the kernel queues its connection until Send accepts
  // it.
  explicit LircdStandIn(const std::string& path) {
    sockaddr_un address;
    protocol::FillAddress(path, address);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 4) != 0) {
      // The destructor does not run for an object whose constructor throws, so the descriptor has
      // to be closed here.
      close(listener_);
      throw std::runtime_error("cannot listen on " + path);
    }
  }
  ~LircdStandIn() {
    if (client_ >= 0) {
      close(client_);
    }
    close(listener_);
  }
  // A copy would close the same descriptors a second time.
  LircdStandIn(const LircdStandIn&) = delete;
  LircdStandIn& operator=(const LircdStandIn&) = delete;

  // Takes the server's connection when it has none yet, then sends bytes on it.
  void Send(const std::string& bytes) {
    // Polling for at most 20 seconds first turns a server that never connects into an exception,
    // where accept4 alone would block forever.
    pollfd entry{listener_, POLLIN, 0};
    if (client_ < 0 && poll(&entry, 1, 20'000) == 1) {
      client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // MSG_NOSIGNAL makes a connection closed by the server an error here instead of a SIGPIPE that
    // ends the test process. A partly sent text counts as a failure too.
    if (client_ < 0 || send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                           static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot send to the server in lircd's place");
    }
  }

 private:
  int listener_ = -1;
  int client_ = -1;
};

// Each test gets its own lircd from SetUp but starts the server itself, since some tests must
// first kill or stop lircd, or put something else at its socket's path.
class LircInputTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use lircd_ without
    // checking it.
    if (!test_support::FindLircd()) {
      GTEST_SKIP() << "lircd is not installed (Debian package lirc): the LIRC input is untested";
    }
    lircd_.emplace();
  }

  // Starts a server that takes IR packets from the lircd at lirc_socket.
  void StartServer(const std::string& lirc_socket, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--lirc-socket", lirc_socket});
    // A second call in the same test replaces the server, and the old one is gone before the new
    // one is built.
    server_.reset();
    server_.emplace(extra);
  }

  // Starts a server on the test's lircd and returns once lircd has taken it in.
  void ServeFromLircd(const std::vector<std::string>& extra = {}) {
    StartServer(lircd_->socket(), extra);
    // lircd passes a press only to the clients it has at that moment, so one simulated before this
    // wait ends could be lost.
    lircd_->AwaitClients(1);
  }

  protocol::InputStatus Input() const { return test_support::FetchStatus(server_->socket()).input; }

  // True once the server's input satisfies done, within twenty seconds.
  bool AwaitInput(const std::function<bool(const protocol::InputStatus&)>& done) const {
    // The condition is tried before the clock is looked at, so one that already holds returns
    // without a sleep.
    const Clock::time_point limit = Clock::now() + kAwaitLimit;
    while (!done(Input())) {
      if (Clock::now() > limit) {
        return false;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }

  // The count runs from the server's start and is not reset by taking packets: after one press has
  // been awaited, the next needs AwaitCodes(2). Held-button repeats count as well, even when they
  // are not queued.
  bool AwaitCodes(uint32_t codes) const {
    return AwaitInput(
        [&](const protocol::InputStatus& input) { return input.codes_received >= codes; });
  }

  // Every packet waiting, oldest first, taken through the library.
  Packets TakePackets() {
    // Taking empties the queue, so a later call returns only newer packets. It does not wait for
    // any, which is why the tests call AwaitCodes first.
    Packets packets;
    IrPacket packet;
    while (device_->GetIrCode(packet)) {
      packets.push_back(packet);
    }
    return packets;
  }

  // Members are destroyed in reverse order: the library's device goes first, then the server, then
  // lircd, and the folder last.
  test_support::TempFolder folder_;
  std::optional<test_support::LircdProcess> lircd_;
  std::optional<test_support::LibraryServer> server_;
  std::unique_ptr<device::LibraryDevice> device_ = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
};

TEST_F(LircInputTest, APressArrivesAsItsEightBytesInOrderWhateverTheCase) {
  ServeFromLircd();
  // Upper, lower and mixed case are all covered. The last two lines carry the same code from
  // different buttons and remotes, and must still give two packets.
  lircd_->Simulate({"00010A0F107FC8FF 00 KEY_OK test_remote",
                    "deadbeef0123abcd 00 KEY_1 test_remote", "DeadBeef0123ABcd 00 KEY_2 other"});
  ASSERT_TRUE(AwaitCodes(3));
  EXPECT_EQ(TakePackets(), (Packets{{0, 1, 10, 15, 16, 127, 200, 255},
                                    {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0xab, 0xcd},
                                    {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0xab, 0xcd}}));

  const test_support::CommandResult json =
      test_support::RunServerCommand({"status", "--socket", server_->socket(), "--json"});
  ASSERT_EQ(json.exit_code, 0);
  // The whole object is compared, so a field too many fails the test just as a wrong or absent one
  // does.
  EXPECT_EQ(nlohmann::json::parse(json.output)["input"],
            nlohmann::json({{"kind", "lirc"},
                            {"socket", lircd_->socket()},
                            {"lirc_connected", true},
                            {"connections", 1},
                            {"codes_received", 3},
                            {"lines_skipped", 0}}));
  const test_support::CommandResult text =
      test_support::RunServerCommand({"status", "--socket", server_->socket()});
  EXPECT_NE(text.output.find("input: LIRC at " + lircd_->socket() +
                             ", connected, 1 connections, 3 codes received, 0 lines skipped\n"),
            std::string::npos)
      << text.output;
}

// One set of server options and the packets that the same five lines must then leave in the queue.
struct Repeats {
  const char* name;
  std::vector<std::string> options;
  Packets expected;
};

class LircRepeatsTest : public LircInputTest, public testing::WithParamInterface<Repeats> {};

TEST_P(LircRepeatsTest, HeldButtonIsOnePacketUnlessRepeatsAreQueued) {
  ServeFromLircd(GetParam().options);
  lircd_->Simulate({Event(1, 0, "KEY_UP"), Event(1, 1, "KEY_UP"), Event(1, 2, "KEY_UP"),
                    Event(2, 0, "KEY_DOWN"), Event(2, 0x1f, "KEY_DOWN")});
  // All five lines count as received under both option sets, though by default only the two with
  // repeat count 0 become packets.
  ASSERT_TRUE(AwaitCodes(5));
  EXPECT_EQ(TakePackets(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Options, LircRepeatsTest,
                         testing::Values(Repeats{"ByDefault", {}, {PacketOf(1), PacketOf(2)}},
                                         Repeats{"WithLircRepeats",
                                                 {"--lirc-repeats"},
                                                 {PacketOf(1), PacketOf(1), PacketOf(1),
                                                  PacketOf(2), PacketOf(2)}}),
                         test_support::ByCaseName());

TEST_F(LircInputTest, BurstOfPressesArrivesCompleteAndInOrder) {
  ServeFromLircd();
  constexpr int kPresses = 600;
  std::vector<std::string> events;
  Packets expected;
  for (int i = 0; i < kPresses; ++i) {
    // The press number sits above the low byte, which repeats its last eight bits: i = 258 ends in
    // the bytes 00 01 02 02. No two codes are equal, so a lost, doubled or swapped packet shows up
    // in the comparison.
    const uint64_t code =
        0x0123'4567'0000'0000 | static_cast<uint64_t>(i) << 8 | static_cast<uint64_t>(i % 256);
    events.push_back(Event(code));
    expected.push_back(PacketOf(code));
  }
  lircd_->Simulate(events);
  ASSERT_TRUE(AwaitCodes(kPresses));
  EXPECT_EQ(TakePackets(), expected);
  // A dropped connection would be made again and counted, giving 2 here even if no press went
  // missing.
  EXPECT_EQ(Input().connections, 1u) << "lircd dropped the server during the burst";
}

TEST_F(LircInputTest, SighupNoticeIsSkippedAndChangesNothing) {
  ServeFromLircd();
  const protocol::Status before = test_support::FetchStatus(server_->socket());
  lircd_->Signal(SIGHUP);
  ASSERT_TRUE(AwaitInput([](const protocol::InputStatus& input) {
    return input.lines_skipped >= 3;  // BEGIN, SIGHUP, END
  }));
  protocol::Status after = test_support::FetchStatus(server_->socket());
  // The wait above accepts three or more, so this is where a fourth skipped line would be caught.
  EXPECT_EQ(after.input.lines_skipped, 3u);
  // With the input part made equal, the comparison covers the rest of the status.
  after.input = before.input;
  EXPECT_EQ(after, before);
  lircd_->Simulate({Event(7)});
  ASSERT_TRUE(AwaitCodes(1));
  EXPECT_EQ(TakePackets(), Packets{PacketOf(7)});
}

TEST_F(LircInputTest, MalformedAndOverLongLinesChangeNothing) {
  const std::string path = folder_.File("stand-in");
  LircdStandIn stand_in(path);
  StartServer(path);
  // In order: 15 digits, 18 digits, a digit that is not hex, a repeat count that is not hex, a
  // field too few, a field too many, an empty line, binary bytes, and a line wrong only in its
  // length. The explicit length of 10 keeps the leading zero byte, at which the string would
  // otherwise end.
  const std::string malformed[] = {"00010a0f107fc8f 00 KEY_OK r",
                                   "00010a0f107fc8ffff 00 KEY_OK r",
                                   "00010a0f107fc8fg 00 KEY_OK r",
                                   "00010a0f107fc8ff zz KEY_OK r",
                                   "00010a0f107fc8ff 00 KEY_OK",
                                   "00010a0f107fc8ff 00 KEY_OK r extra",
                                   "",
                                   std::string("\0\xff\x01 binary", 10),
                                   "00010a0f107fc8ff 00 KEY_OK " + std::string(100'000, 'x')};
  std::string bytes;
  for (const std::string& line : malformed) {
    bytes += line + "\n";
  }
  const protocol::Status before = test_support::FetchStatus(server_->socket());
  // The valid press goes last as a marker: lines are taken in order, so once it is counted the
  // nine before it have been dealt with.
  stand_in.Send(bytes + Event(0x0102030405060708) + "\n");
  ASSERT_TRUE(AwaitCodes(1));
  protocol::Status after = test_support::FetchStatus(server_->socket());
  EXPECT_EQ(after.input.lines_skipped, std::size(malformed));
  EXPECT_EQ(TakePackets(), Packets{PacketOf(0x0102030405060708)});
  after.input = before.input;
  // The status was fetched while the valid press was still queued, so this count differs for a
  // good reason.
  after.ir_queued = before.ir_queued;
  EXPECT_EQ(after, before);
  EXPECT_TRUE(device_->Connected());
}

TEST_F(LircInputTest, KilledAndRestartedLircdDeliversTheNextPress) {
  ServeFromLircd();
  lircd_->Simulate({Event(1)});
  ASSERT_TRUE(AwaitCodes(1));

  // Press 1 is left in the queue on purpose: the last comparison shows that it outlives the loss
  // of lircd.
  lircd_->Kill();
  ASSERT_TRUE(AwaitInput([](const protocol::InputStatus& input) { return !input.connected; }));
  // Losing lircd must not touch the library's own connection to the server.
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(device_->GetMaxChanel(), 512);

  lircd_->Restart();
  lircd_->AwaitClients(1);
  lircd_->Simulate({Event(2)});
  // The count carries on across the reconnection, so the second press makes it 2.
  ASSERT_TRUE(AwaitCodes(2));
  EXPECT_EQ(TakePackets(), (Packets{PacketOf(1), PacketOf(2)}));
  const protocol::InputStatus input = Input();
  EXPECT_TRUE(input.connected);
  EXPECT_EQ(input.connections, 2u);
}

TEST_F(LircInputTest, LircdAbsentAtStartIsConnectedOnceItRuns) {
  // SetUp has already started lircd, so it has to be killed before the server looks for it.
  lircd_->Kill();
  StartServer(lircd_->socket());
  EXPECT_TRUE(device_->Connected());
  EXPECT_EQ(device_->GetMaxChanel(), 512);
  const protocol::InputStatus absent = Input();
  EXPECT_FALSE(absent.connected);
  EXPECT_EQ(absent.connections, 0u);

  lircd_->Restart();
  lircd_->AwaitClients(1);
  lircd_->Simulate({Event(3)});
  ASSERT_TRUE(AwaitCodes(1));
  EXPECT_EQ(TakePackets(), Packets{PacketOf(3)});
}

// Piped watch has a line for each change of the input: lircd found, lines skipped, lircd lost.
TEST_F(LircInputTest, PipedWatchReportsLircdFoundSkippedLinesAndLost) {
  lircd_->Kill();
  StartServer(lircd_->socket());
  test_support::OutputProcess watch(DEVICE_SERVER_PATH, {"watch", "--socket", server_->socket()});
  const std::string input = "input: LIRC at " + lircd_->socket() + ", ";
  ASSERT_TRUE(watch.WaitForOutput(
      input + "not connected, 0 connections, 0 codes received, 0 lines skipped\n"))
      << watch.output();
  // Waiting for the channel line as well means the first report is out before lircd comes back.
  ASSERT_TRUE(watch.WaitForOutput("channels 1 to 512: all 0\n")) << watch.output();

  lircd_->Restart();
  lircd_->AwaitClients(1);
  // The leading space asks for some text ahead of "input:" on the line, which the first report is
  // not required to have.
  ASSERT_TRUE(watch.WaitForOutput(" " + input +
                                  "connected, 1 connections, 0 codes received, 0 lines skipped\n"))
      << watch.output();
  lircd_->Signal(SIGHUP);  // BEGIN, SIGHUP, END
  ASSERT_TRUE(watch.WaitForOutput(" " + input +
                                  "connected, 1 connections, 0 codes received, 3 lines skipped\n"))
      << watch.output();
  lircd_->Kill();
  ASSERT_TRUE(watch.WaitForOutput(
      " " + input + "not connected, 1 connections, 0 codes received, 3 lines skipped\n"))
      << watch.output();

  watch.Signal(SIGINT);
  EXPECT_EQ(watch.Wait(), 0) << watch.output();
}

TEST_F(LircInputTest, StoppedLircdHoldsNoCallBackAndLosesNoPress) {
  // The kernel still completes connections to the listening socket of a stopped process, so the
  // server may connect while lircd answers nothing.
  lircd_->Signal(SIGSTOP);
  StartServer(lircd_->socket());
  for (int i = 0; i < 2000; ++i) {
    device_->SetData(1 + i % 512, i % 256);
  }
  EXPECT_TRUE(device_->Connected());
  // The last call, i = 1999, sets channel 464 to 207. Its level is at index 463, as levels count
  // from 0.
  EXPECT_EQ(test_support::FetchStatus(server_->socket()).levels[1999 % 512], 1999 % 256);
  EXPECT_EQ(TakePackets(), Packets{});

  lircd_->Signal(SIGCONT);
  lircd_->AwaitClients(1);
  lircd_->Simulate({Event(4)});
  ASSERT_TRUE(AwaitCodes(1));
  EXPECT_EQ(TakePackets(), Packets{PacketOf(4)});
}

TEST_F(LircInputTest, OddSocketPathsAreRefusedAtStartOrWaitedOn) {
  const std::string log = folder_.File("server.log");
  // The path has 121 characters, too long for a Unix socket address, so the server must give up at
  // start. The log is read afterwards to check that this was the reason.
  EXPECT_THROW(test_support::ServerProcess(folder_.File("refused.sock"),
                                           {"--lirc-socket", "/" + std::string(120, 'x')}, log),
               std::runtime_error);
  EXPECT_NE(ReadFile(log).find("the LIRC socket path is empty or longer than 107 bytes"),
            std::string::npos)
      << ReadFile(log);

  const std::string file = folder_.File("not-a-socket");
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // server is pointed at it.
  std::ofstream(file) << "BEGIN\n";
  // A folder and a plain file are paths of valid length that cannot be connected to. They must not
  // stop the server from starting; it runs with no connection made.
  for (const std::string& path : {folder_.path().string(), file}) {
    StartServer(path);
    EXPECT_TRUE(device_->Connected()) << path;
    const protocol::InputStatus input = Input();
    EXPECT_FALSE(input.connected) << path;
    EXPECT_EQ(input.connections, 0u) << path;
    EXPECT_EQ(input.socket, path);
  }
}

}  // namespace
