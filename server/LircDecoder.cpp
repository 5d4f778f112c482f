/*
 * Joins received bytes into lines and sorts each line into one of three outcomes: a packet, a
 * repeat that is counted but not queued, or a skipped line. Take cuts at newlines and keeps the
 * unfinished tail in line_ for the next call, while TakeLine first rules out block lines and then
 * relies on ParsePress. Both counters run on across Restart, which resets only the state tied to
 * one connection.
 */
#include "server/LircDecoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

namespace server {
namespace {

struct Press {
  IrPacket packet;
  bool repeat;
};

bool IsHex(std::string_view text) {
  // The cast matters: isxdigit is undefined for a negative char, which a byte above ASCII can be.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// lircd separates the four fields by single spaces; a button or remote name holds none.
std::optional<std::array<std::string_view, 4>> Fields(std::string_view line) {
  std::array<std::string_view, 4> fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t space = line.find(' ');
    const bool last = i + 1 == fields.size();
    // A space must follow each of the first three fields and none the fourth, so "a b c" fails at
    // the third and "a b c d e" at the fourth.
    if ((space == std::string_view::npos) != last) {
      return std::nullopt;
    }
    fields[i] = line.substr(0, space);
    if (fields[i].empty()) {
      return std::nullopt;
    }
    line.remove_prefix(last ? line.size() : space + 1);
  }
  return fields;
}

std::optional<Press> ParsePress(std::string_view line) {
  const auto fields = Fields(line);
  if (!fields) {
    return std::nullopt;
  }
  const std::string_view code = (*fields)[0];
  const std::string_view repeat = (*fields)[1];
  if (code.size() != 2 * protocol::kIrPacketSize || !IsHex(code) || !IsHex(repeat)) {
    return std::nullopt;
  }
  Press press{};
  for (size_t i = 0; i < press.packet.size(); ++i) {
    // Cannot fail, as the digits were checked above and a pair is at most ff: "1f" gives 31.
    std::from_chars(code.data() + 2 * i, code.data() + 2 * i + 2, press.packet[i], 16);
  }
  // The count may have any number of digits, so it is not converted.
  press.repeat = repeat.find_first_not_of('0') != std::string_view::npos;
  return press;
}

// A line as a log shows it: control characters and bytes above ASCII as '?'.
std::string Printable(std::string_view line) {
  std::string text(line);
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return std::isprint(static_cast<unsigned char>(c)) == 0; }, '?');
  return text;
}

}  // namespace

uint32_t LircDecoder::Take(std::string_view bytes, std::vector<IrPacket>& packets) {
  const uint32_t counted_before = codes_received_ + lines_skipped_;
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    // With 250 bytes held, a piece of 10 makes 260 and the line is given up, even if its newline
    // is already here.
    if (!overlong_ && line_.size() + piece.size() > kLircLineLimit) {
      overlong_ = true;
      // Counted once, here, and before the clear, since the logged text may point into line_.
      Skip(std::string_view(line_.empty() ? piece : line_).substr(0, 32), "over-long, beginning");
      line_.clear();
    }
    if (!overlong_) {
      line_.append(piece);
    }
    if (newline == std::string_view::npos) {
      break;
    }
    bytes.remove_prefix(newline + 1);
    if (!overlong_) {
      TakeLine(line_, packets);
    }
    overlong_ = false;
    line_.clear();
  }
  return codes_received_ + lines_skipped_ - counted_before;
}

void LircDecoder::Restart() {
  // An over-long line left line_ empty and was counted when given up, so it is not counted again.
  if (!line_.empty()) {
    Skip(line_, "cut off by the end of the connection");
  }
  line_.clear();
  overlong_ = false;
  in_block_ = false;
}

void LircDecoder::TakeLine(std::string_view line, std::vector<IrPacket>& packets) {
  if (in_block_ || line == "BEGIN") {
    // END clears the flag yet is itself skipped as part of the block.
    in_block_ = line != "END";
    Skip(line, "a reply or notice");
    return;
  }
  const std::optional<Press> press = ParsePress(line);
  if (!press) {
    Skip(line, "of another shape");
    return;
  }
  // Counted before the repeat check, so Take reports a change even when no packet is queued.
  ++codes_received_;
  if (press->repeat && !queue_repeats_) {
    if (log_ != nullptr) {
      *log_ << "lirc: repeat not queued: " << Printable(line) << '\n';
    }
    return;
  }
  packets.push_back(press->packet);
}

void LircDecoder::Skip(std::string_view line, const char* why) {
  ++lines_skipped_;
  if (log_ != nullptr) {
    *log_ << "lirc: line skipped, " << why << ": " << Printable(line) << '\n';
  }
}

}  // namespace server
