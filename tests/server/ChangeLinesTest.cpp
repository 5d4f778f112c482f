// What piped watch prints for a change: every field the status text shows, changed in turn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/StatusText.h"
#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

using protocol::Status;

// One case: change is applied to a copy of Before(), and lines is the complete output expected for
// it, in order.
struct FieldChange {
  const char* name;
  std::function<void(Status&)> change;
  std::vector<std::string> lines;
};

// An OLA output and an lircd input, so that every field of them is shown.
Status Before() {
  Status status;
  // After the kind and the connected flag come universe 1, connections 1 and frames_sent 10, then
  // sending. A case that changes one of them keeps the others at these numbers in its expected
  // line.
  status.output = {protocol::OutputKind::kOla, true, 1, 1, 10, false};
  // Connections, codes received and lines skipped are 1, 2 and 3, so printing one in the place of
  // another would show.
  status.input = {protocol::InputKind::kLirc, true, 1, 2, 3, "/run/lirc/lircd"};
  return status;
}

class ChangeLinesTest : public testing::TestWithParam<FieldChange> {};

TEST_P(ChangeLinesTest, NamesTheChangeInALineOfItsOwn) {
  Status after = Before();
  GetParam().change(after);
  // Guards against a case that sets a field to the value it already has, which would test nothing.
  ASSERT_NE(after, Before()) << "the case changes nothing";
  // The whole list is compared, so an extra line for a field that did not change fails the case as
  // well.
  EXPECT_EQ(server::ChangeLines(Before(), after), GetParam().lines);
}

// Beginnings shared by the cases that leave the universe and the socket alone. They repeat the
// values in Before() and have to change with them. OlaUniverse and LircSocket write out their
// whole line because they change this part.
constexpr char kOla[] = "output: OLA universe 1, ";
constexpr char kLirc[] = "input: LIRC at /run/lirc/lircd, ";

// Plain numbers are reported as old -> new, and flags by a phrase. A change to any one field of
// the output or input prints that whole line again in its new state, without the old one. Channels
// are numbered from 1, so levels[511] is reported as channel 512. Before() leaves channel_count at
// 0 and max_channels at 512, and a changed level is listed even though it lies above that count.
// OutputKind and InputKind assign a default value, whose line names neither a connection nor any
// counter.
INSTANTIATE_TEST_SUITE_P(
    Fields, ChangeLinesTest,
    testing::Values(
        FieldChange{"Started", [](Status& s) { s.started = true; }, {"started"}},
        FieldChange{
            "ChannelCount", [](Status& s) { s.channel_count = 8; }, {"channel count: 0 -> 8"}},
        FieldChange{
            "MaxChannels", [](Status& s) { s.max_channels = 300; }, {"max channels: 512 -> 300"}},
        FieldChange{"BootBlock", [](Status& s) { s.boot_block = true; }, {"boot block requested"}},
        FieldChange{"IrQueued", [](Status& s) { s.ir_queued = 2; }, {"IR packets queued: 0 -> 2"}},
        FieldChange{"LevelInUse", [](Status& s) { s.levels[0] = 9; }, {"channel 1: 0 -> 9"}},
        FieldChange{"LevelAboveTheCount",
                    [](Status& s) { s.levels[511] = 255; },
                    {"channel 512: 0 -> 255"}},
        FieldChange{"OlaLost",
                    [](Status& s) { s.output.connected = false; },
                    {std::string(kOla) + "not connected, 1 connections, 10 frames sent"}},
        FieldChange{"OlaConnectedAgain",
                    [](Status& s) { s.output.connections = 2; },
                    {std::string(kOla) + "connected, 2 connections, 10 frames sent"}},
        FieldChange{"OlaFramesSent",
                    [](Status& s) { s.output.frames_sent = 11; },
                    {std::string(kOla) + "connected, 1 connections, 11 frames sent"}},
        FieldChange{"OlaSending",
                    [](Status& s) { s.output.sending = true; },
                    {std::string(kOla) + "connected, 1 connections, 10 frames sent, sending one"}},
        FieldChange{"OlaUniverse",
                    [](Status& s) { s.output.universe = 2; },
                    {"output: OLA universe 2, connected, 1 connections, 10 frames sent"}},
        FieldChange{
            "OutputKind", [](Status& s) { s.output = {}; }, {"output: simulated device only"}},
        FieldChange{"LircLost",
                    [](Status& s) { s.input.connected = false; },
                    {std::string(kLirc) +
                     "not connected, 1 connections, 2 codes received, 3 lines skipped"}},
        FieldChange{
            "LircConnectedAgain",
            [](Status& s) { s.input.connections = 2; },
            {std::string(kLirc) + "connected, 2 connections, 2 codes received, 3 lines skipped"}},
        FieldChange{
            "LircCodeReceived",
            [](Status& s) { s.input.codes_received = 3; },
            {std::string(kLirc) + "connected, 1 connections, 3 codes received, 3 lines skipped"}},
        FieldChange{
            "LircLineSkipped",
            [](Status& s) { s.input.lines_skipped = 4; },
            {std::string(kLirc) + "connected, 1 connections, 2 codes received, 4 lines skipped"}},
        FieldChange{"LircSocket",
                    [](Status& s) { s.input.socket = "/tmp/lircd"; },
                    {"input: LIRC at /tmp/lircd, connected, 1 connections, 2 codes received, 3 "
                     "lines skipped"}},
        FieldChange{"InputKind", [](Status& s) { s.input = {}; }, {"input: device-server ir only"}},
        FieldChange{"SocketFromSystemd",
                    [](Status& s) { s.socket_from_systemd = true; },
                    {"socket: passed in by systemd"}},
        FieldChange{"SeveralAtOnce",
                    [](Status& s) {
                      // Three changes must give three lines, with started before the channels and
                      // the channels in rising order: levels[2] is channel 3 and levels[3] is
                      // channel 4.
                      s.started = true;
                      s.levels[2] = 1;
                      s.levels[3] = 2;
                    },
                    {"started", "channel 3: 0 -> 1", "channel 4: 0 -> 2"}}),
    test_support::ByCaseName());

// The counterpart to the cases above: with no field changed the list is empty, rather than holding
// an empty line.
TEST(ChangeLinesNoChangeTest, SameStatusHasNoLine) {
  EXPECT_TRUE(server::ChangeLines(Before(), Before()).empty());
}

}  // namespace
