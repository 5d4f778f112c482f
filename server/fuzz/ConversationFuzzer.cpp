// libFuzzer target: arbitrary bytes, split into arbitrary reads, through the server's message
// parser and request handling. Whatever arrives, the replies stay well-formed and a rejected
// conversation ends on an error reply, or on the Ok to EndServer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Protocol.h"
#include "server/Conversation.h"
#include "server/DeviceState.h"

namespace {

// The replies as frames; traps unless they are whole, valid reply frames.
std::vector<protocol::Frame> ParseReplies(std::span<const uint8_t> out) {
  std::vector<protocol::Frame> frames;
  while (!out.empty()) {
    const protocol::Parsed parsed = protocol::ParseFrame(out, protocol::Direction::kReply);
    if (parsed.outcome != protocol::Outcome::kComplete) {
      __builtin_trap();
    }
    frames.push_back(parsed.frame);
    out = out.subspan(parsed.consumed);
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses how the rest arrives: in reads of 1 to 256 bytes.
  const size_t read_size = size_t{data[0]} + 1;
  std::span<const uint8_t> input(data + 1, size - 1);
  protocol::ParseFrame(input, protocol::Direction::kReply);

  server::SimulatedOutput output;
  const server::SimulatedInput no_input;
  server::DeviceState device(protocol::kChannelCount, output, no_input);
  server::Conversation conversation(device, 1, nullptr);
  std::vector<uint8_t> out;
  bool open = true;
  while (open && !input.empty()) {
    const size_t take = input.size() < read_size ? input.size() : read_size;
    open = conversation.Receive(input.first(take), out);
    while (open && conversation.waiting()) {
      open = conversation.Continue(out);
    }
    input = input.subspan(take);
  }
  const std::vector<protocol::Frame> replies = ParseReplies(out);
  // An EndServer ends it on its Ok, anything else on an error.
  const protocol::Type last_reply =
      conversation.ends_server() ? protocol::Type::kOk : protocol::Type::kError;
  if (!open && (replies.empty() || replies.back().type != last_reply)) {
    __builtin_trap();
  }
  return 0;
}
