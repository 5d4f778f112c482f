// What a child tells its parent, over a channel of its own that the library never sees: one
// message a line. The child says when each call starts and when it returns, so that the parent
// knows which call was in progress when the child crashed or hung, and ends with its reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace check {

enum class Result { kHeld, kWarning, kSkipped, kBroken };

// Why a check did not hold, so that a reader of the JSON need not match words: the library
// answered wrongly, crashed, hung or ended the process; the library could not be loaded; or
// device-check itself failed, which is never the library's fault; or the process outgrew its
// memory bound.
enum class Cause { kNone, kContract, kCrash, kHang, kExit, kLoad, kInternal, kMemory };

std::string_view ResultName(Result result);
std::string_view CauseName(Cause cause);

// A check's outcome as the child saw it.
struct Reply {
  Reply() = default;
  // The cause a result of the library's answers has: none when held, else the contract's.
  Reply(Result outcome, std::string evidence);
  Reply(Result outcome, Cause why, std::string evidence);

  Result result = Result::kHeld;
  Cause cause = Cause::kNone;
  std::string detail;
};

enum class MessageKind {
  kCall,      // a call about to be made, as "SetData(1, 255)"; kLoading for the library's load
  kReturned,  // that call returned
  kPrint,     // a line for the parent to print as it stands
  kReply,     // the child's last message
  kEnded,     // the thread making the call ended in it; the child goes on no further
};

// The text of the call message while the library loads: its initialisation runs then.
inline constexpr std::string_view kLoading = "loading";

struct ChildMessage {
  MessageKind kind;
  std::string text;
};

// One message as a line, its line breaks made spaces.
std::string EncodeMessage(MessageKind kind, std::string_view text);
std::string EncodeReply(const Reply& reply);
// Nothing for a line that is no message.
std::optional<ChildMessage> DecodeMessage(std::string_view line);
std::optional<Reply> DecodeReply(std::string_view text);

}  // namespace check
