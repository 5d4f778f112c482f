// What a child tells its parent, over a channel of its own that the library never sees: one
// message a line. The child says when each call starts and when it returns, so that the parent
// knows which call was in progress when the child crashed or hung, and ends with its verdict.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "check/Verdict.h"

namespace check {

enum class MessageKind {
  kCall,      // a call about to be made, as "SetData(1, 255)"; kLoading for the library's load
  kReturned,  // that call returned
  kPrint,     // a line for the parent to print as it stands
  kLocated,   // the file the system loaded the library from
  kReply,     // the child's verdict, its last message
  kEnded,     // the thread making the call ended in it; the child goes on no further
};

// The text of the call message while the library loads: its initialisation runs then.
inline constexpr std::string_view kLoading = "loading";

struct ChildMessage {
  MessageKind kind;
  std::string text;
};

// A line of the channel longer than this is no message of ours; it is cut there.
inline constexpr size_t kLongestMessage = size_t{1} << 20;

// Takes the next line out of the bytes a child's channel has given so far, without its line
// break: the framing of the channel, for each system's side to hand its bytes to. Nothing while
// the line is not whole and shorter than kLongestMessage.
std::optional<std::string> TakeMessageLine(std::string& bytes);

// One message as a line, its line breaks made spaces.
std::string EncodeMessage(MessageKind kind, std::string_view text);
// The verdict as the child gives it: its result, cause and evidence.
std::string EncodeVerdict(const Verdict& verdict);
// Nothing for a line that is no message.
std::optional<ChildMessage> DecodeMessage(std::string_view line);
std::optional<Verdict> DecodeVerdict(std::string_view text);

}  // namespace check
