// The lines that LIRC's lircd writes to its clients, turned into IR packets. For each button
// press it decodes, lircd writes "<code> <repeat> <button> <remote>", the code 16 hexadecimal
// digits: the 64-bit value that fills the packet, byte 1 from its first two digits. Replies to
// commands and notices such as SIGHUP's come between such lines, as BEGIN … END blocks.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "server/Input.h"

namespace server {

// Longer than any line lircd writes (it builds them in 256 bytes, the newline included).
inline constexpr size_t kLircLineLimit = 256;

class LircDecoder {
 public:
  // A held button's repeats (a repeat count above 0) become packets only with queue_repeats, so
  // that by default a press is one packet however long it lasts. log, when given, gets a line
  // for every line that is no press.
  LircDecoder(bool queue_repeats, std::ostream* log) : queue_repeats_(queue_repeats), log_(log) {}

  // Takes the bytes as they arrive, in pieces of any size, and appends the packets of the
  // presses whose lines they complete. A line over kLircLineLimit bytes is skipped whole, and
  // no more than that of it is ever held. Returns how many lines it counted, as codes or as
  // skipped.
  uint32_t Take(std::string_view bytes, std::vector<IrPacket>& packets);
  // Forgets what a lost connection cut off: an unfinished line, which counts as skipped, and an
  // unfinished block.
  void Restart();

  uint32_t codes_received() const { return codes_received_; }
  uint32_t lines_skipped() const { return lines_skipped_; }

 private:
  void TakeLine(std::string_view line, std::vector<IrPacket>& packets);
  void Skip(std::string_view line, const char* why);

  bool queue_repeats_;
  std::ostream* log_;
  std::string line_;
  // Set while the rest of an over-long line is passed over.
  bool overlong_ = false;
  // Set from a BEGIN line to its END.
  bool in_block_ = false;
  uint32_t codes_received_ = 0;
  uint32_t lines_skipped_ = 0;
};

}  // namespace server
