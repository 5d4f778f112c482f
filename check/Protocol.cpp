#include "check/Protocol.h"

#include <array>
#include <iostream>

namespace check {
namespace {

constexpr std::string_view kMarker =
    "\x1e"
    "device-check ";

constexpr std::array<std::string_view, 4> kResultNames{"held", "warning", "skipped", "broken"};
constexpr std::array<std::string_view, 4> kLineKindNames{"call", "done", "verdict", "print"};

// The index of the exact match becomes the enum value: "skipped", at index 2, gives
// Result::kSkipped.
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
  return {text.substr(0, space), text.substr(space + 1)};
}

}  // namespace

std::string_view ResultName(Result result) { return kResultNames[static_cast<size_t>(result)]; }

std::optional<Result> ResultNamed(std::string_view name) {
  return Named<Result>(kResultNames, name);
}

void WriteChildLine(LineKind kind, std::string_view text) {
  std::cout << kMarker << kLineKindNames[static_cast<size_t>(kind)] << ' ' << text << std::endl;
}

void WriteVerdict(const Verdict& verdict) {
  WriteChildLine(LineKind::kVerdict,
                 std::string(ResultName(verdict.result)) + ' ' + verdict.detail);
}

std::optional<ChildLine> ParseChildLine(std::string_view line) {
  // A child whose output is in text mode (Windows) ends its lines with a carriage return too.
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  const size_t marker = line.rfind(kMarker);
  if (marker == std::string_view::npos) {
    return std::nullopt;
  }
  const auto [kind_name, text] = SplitWord(line.substr(marker + kMarker.size()));
  const std::optional<LineKind> kind = Named<LineKind>(kLineKindNames, kind_name);
  if (!kind) {
    return std::nullopt;
  }
  return ChildLine{*kind, std::string(text)};
}

std::optional<Verdict> ParseVerdict(std::string_view text) {
  const auto [result_name, detail] = SplitWord(text);
  const std::optional<Result> result = ResultNamed(result_name);
  if (!result) {
    return std::nullopt;
  }
  return Verdict{*result, std::string(detail)};
}

}  // namespace check
