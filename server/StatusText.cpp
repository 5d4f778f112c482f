/*
 * Turns a device status into text in two ways: PrintText writes the whole state, and ChangeLines
 * gives a line for each difference between two states. Both take the wording for the output and
 * the input from OutputText and InputText, so a change reads like the full view. Channels are
 * numbered from 1 in the text while levels are indexed from 0, hence the shifts by one.
 */
#include "server/StatusText.h"

#include <algorithm>

#include "server/Platform.h"

namespace server {
namespace {

constexpr size_t kLevelsPerLine = 16;
constexpr size_t kOutliersPerLine = 8;

// RangeText(5, 5) gives "channel 5", RangeText(1, 20) gives "channels 1 to 20".
std::string RangeText(size_t first, size_t last) {
  return first == last ? "channel " + std::to_string(first)
                       : "channels " + std::to_string(first) + " to " + std::to_string(last);
}

// A number right-aligned in three columns, as every level and channel number fits.
std::string Column(const std::string& text) {
  // The size is tested first because 3 - size would wrap around for a longer text. "7" gets two
  // spaces, "+15" none, and an empty text becomes three spaces.
  return std::string(text.size() < 3 ? 3 - text.size() : 0, ' ') + text;
}

// Channels 1 to the count as a DMX monitor shows a universe: 16 a line under a header of channel
// offsets, each line led by its first channel's number, so that a column is one offset all the
// way down.
void PrintLevelsInUse(const protocol::Status& status, std::ostream& out) {
  // Leaving here keeps RangeText from being asked for channels 1 to 0.
  if (status.channel_count == 0) {
    out << "levels: no channel in use\n";
    return;
  }
  out << "levels of " << RangeText(1, status.channel_count) << ":\n" << Column("");
  // The header is no wider than the rows: 5 channels give +0 to +4.
  for (size_t offset = 0; offset < std::min<size_t>(kLevelsPerLine, status.channel_count);
       ++offset) {
    out << ' ' << Column("+" + std::to_string(offset));
  }
  for (size_t i = 0; i < status.channel_count; ++i) {
    // Each row begins with the line break that ends the one before, the header included. With 20
    // channels the rows start at 1 and 17, and channel 20 (i = 19) stands under +3.
    if (i % kLevelsPerLine == 0) {
      out << '\n' << Column(std::to_string(i + 1));
    }
    out << ' ' << Column(std::to_string(status.levels[i]));
  }
  out << '\n';
}

// The channels above the count: those not at 0 by number, the rest in one line.
void PrintLevelsAboveCount(const protocol::Status& status, std::ostream& out) {
  const size_t first = size_t{status.channel_count} + 1;
  // Every channel is in use, so nothing is left to sum up.
  if (first > status.levels.size()) {
    return;
  }
  std::vector<size_t> not_zero;
  for (size_t channel = first; channel <= status.levels.size(); ++channel) {
    if (status.levels[channel - 1] != 0) {
      not_zero.push_back(channel);
    }
  }
  if (!not_zero.empty()) {
    out << "not 0 above the count (channel=level):";
    for (size_t i = 0; i < not_zero.size(); ++i) {
      // Breaks the line before the 9th pair, the 17th and so on, but not before the first. The
      // cast makes a byte-sized level print as a number rather than a character.
      out << (i > 0 && i % kOutliersPerLine == 0 ? "\n " : " ") << not_zero[i] << '='
          << static_cast<int>(status.levels[not_zero[i] - 1]);
    }
    out << '\n';
  }
  out << RangeText(first, status.levels.size()) << ": "
      << (not_zero.empty() ? "all 0" : "the rest 0") << '\n';
}

std::string AddressOrigin(const protocol::Status& status) {
  return status.socket_from_systemd ? "passed in by systemd" : "created by the server";
}

std::string Change(const std::string& what, uint32_t before, uint32_t after) {
  return what + ": " + std::to_string(before) + " -> " + std::to_string(after);
}

}  // namespace

std::string OutputText(const protocol::OutputStatus& output) {
  if (output.kind == protocol::OutputKind::kSimulated) {
    return "simulated device only";
  }
  return "OLA universe " + std::to_string(output.universe) + ", " +
         (output.connected ? "connected" : "not connected") + ", " +
         std::to_string(output.connections) + " connections, " +
         std::to_string(output.frames_sent) + " frames sent" +
         (output.sending ? ", sending one" : "");
}

std::string InputText(const protocol::InputStatus& input) {
  if (input.kind == protocol::InputKind::kSimulated) {
    return "device-server ir only";
  }
  return "LIRC at " + input.socket + ", " + (input.connected ? "connected" : "not connected") +
         ", " + std::to_string(input.connections) + " connections, " +
         std::to_string(input.codes_received) + " codes received, " +
         std::to_string(input.lines_skipped) + " lines skipped";
}

void PrintText(const protocol::Status& status, const std::string& address, std::ostream& out) {
  out << kAddressName << ": " << address << ", " << AddressOrigin(status) << '\n';
  out << "started: " << (status.started ? "yes" : "no") << '\n'
      << "channel count: " << status.channel_count << '\n'
      << "max channels: " << status.max_channels << '\n'
      << "boot block: " << (status.boot_block ? "requested" : "no") << '\n'
      << "IR packets queued: " << status.ir_queued << '\n'
      << "output: " << OutputText(status.output) << '\n'
      << "input: " << InputText(status.input) << '\n';
  PrintLevelsInUse(status, out);
  PrintLevelsAboveCount(status, out);
}

// Lines come in PrintText's order, and equal states give none, which ChangeLog in the watch
// command relies on to report changes that were undone.
std::vector<std::string> ChangeLines(const protocol::Status& before,
                                     const protocol::Status& after) {
  std::vector<std::string> lines;
  if (before.socket_from_systemd != after.socket_from_systemd) {
    lines.push_back(std::string(kAddressName) + ": " + AddressOrigin(after));
  }
  if (before.started != after.started) {
    lines.push_back(after.started ? "started" : "stopped");
  }
  if (before.channel_count != after.channel_count) {
    lines.push_back(Change("channel count", before.channel_count, after.channel_count));
  }
  if (before.max_channels != after.max_channels) {
    lines.push_back(Change("max channels", before.max_channels, after.max_channels));
  }
  if (before.boot_block != after.boot_block) {
    lines.push_back(after.boot_block ? "boot block requested" : "boot block: no");
  }
  if (before.ir_queued != after.ir_queued) {
    lines.push_back(Change("IR packets queued", before.ir_queued, after.ir_queued));
  }
  // The whole struct is compared, so one more frame sent is enough for a line.
  if (before.output != after.output) {
    lines.push_back("output: " + OutputText(after.output));
  }
  if (before.input != after.input) {
    lines.push_back("input: " + InputText(after.input));
  }
  // The levels above the count are compared too, and both states must hold equally many. levels[0]
  // going from 0 to 255 gives "channel 1: 0 -> 255".
  for (size_t i = 0; i < after.levels.size(); ++i) {
    if (before.levels[i] != after.levels[i]) {
      lines.push_back(
          Change("channel " + std::to_string(i + 1), before.levels[i], after.levels[i]));
    }
  }
  return lines;
}

}  // namespace server
