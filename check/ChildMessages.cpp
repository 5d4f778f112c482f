/*
 * Puts a message on one line as its kind's word, a space and its text, and reads such a line back.
 * A verdict travels inside a reply message: EncodeVerdict writes result, cause and detail as its
 * text. On the way back TakeMessageLine cuts a line from the received bytes, DecodeMessage takes
 * off the kind and DecodeVerdict reads the remaining text. Both directions use the same name
 * tables. A verdict's call and call number are not sent.
 */
#include "check/ChildMessages.h"

#include <algorithm>
#include <array>

namespace check {
namespace {

// A name's place is its enumerator's value in these tables, so a new enumerator needs its name at
// the same place. No name may hold a space, since SplitWord cuts at the first one.
constexpr std::array<std::string_view, 4> kResultNames{"held", "warning", "skipped", "broken"};
constexpr std::array<std::string_view, 8> kCauseNames{"none", "contract", "crash",    "hang",
                                                      "exit", "load",     "internal", "memory"};
constexpr std::array<std::string_view, 6> kKindNames{"call",    "returned", "print",
                                                     "located", "reply",    "ended"};

template <typename Enum, size_t count>
std::optional<Enum> Named(const std::array<std::string_view, count>& names, std::string_view name) {
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == name) {
      return static_cast<Enum>(i);
    }
  }
  return std::nullopt;
}

// The first word and the rest after one space.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    return {text, {}};
  }
  // "held none " gives "held" and "none ", and that gives "none" and an empty detail. The views
  // point into the caller's text.
  return {text.substr(0, space), text.substr(space + 1)};
}

}  // namespace

std::string_view ResultName(Result result) { return kResultNames[static_cast<size_t>(result)]; }

std::string_view CauseName(Cause cause) { return kCauseNames[static_cast<size_t>(cause)]; }

Verdict::Verdict(Result outcome, std::string evidence)
    : Verdict(outcome, outcome == Result::kHeld ? Cause::kNone : Cause::kContract,
              std::move(evidence)) {}

Verdict::Verdict(Result outcome, Cause why, std::string evidence,
                 std::optional<std::string> in_call, std::optional<int> in_call_number)
    : result(outcome),
      cause(why),
      detail(std::move(evidence)),
      call(std::move(in_call)),
      call_number(in_call_number) {}

std::optional<std::string> TakeMessageLine(std::string& bytes) {
  const size_t end = bytes.find('\n');
  if (end == std::string::npos && bytes.size() < kLongestMessage) {
    return std::nullopt;
  }
  // Without a line break end is npos, the largest size_t, so the minimum is kLongestMessage.
  const size_t length = std::min(end, kLongestMessage);
  std::string line = bytes.substr(0, length);
  // "call A\nret" leaves "ret". An overlong line that has its break is dropped whole beyond the
  // cut; without one, the rest stays and is read as the next line.
  bytes.erase(0, end == std::string::npos ? length : end + 1);
  return line;
}

std::string EncodeMessage(MessageKind kind, std::string_view text) {
  std::string line = std::string(kKindNames[static_cast<size_t>(kind)]) + ' ';
  line += text;
  // A break inside the text would end the message early and make its rest a line of its own.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line + '\n';
}

std::string EncodeVerdict(const Verdict& verdict) {
  return EncodeMessage(MessageKind::kReply, std::string(ResultName(verdict.result)) + ' ' +
                                                std::string(CauseName(verdict.cause)) + ' ' +
                                                verdict.detail);
}

std::optional<ChildMessage> DecodeMessage(std::string_view line) {
  const auto [kind_name, text] = SplitWord(line);
  const std::optional<MessageKind> kind = Named<MessageKind>(kKindNames, kind_name);
  if (!kind) {
    return std::nullopt;
  }
  return ChildMessage{*kind, std::string(text)};
}

std::optional<Verdict> DecodeVerdict(std::string_view text) {
  const auto [result_name, rest] = SplitWord(text);
  const auto [cause_name, detail] = SplitWord(rest);
  const std::optional<Result> result = Named<Result>(kResultNames, result_name);
  const std::optional<Cause> cause = Named<Cause>(kCauseNames, cause_name);
  if (!result || !cause) {
    return std::nullopt;
  }
  return Verdict{*result, *cause, std::string(detail)};
}

}  // namespace check
