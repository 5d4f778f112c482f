// What a child tells its parent: one event a line on its standard output, each behind a marker,
// so that whatever the library itself prints there is told apart. The child announces each call
// before it makes it and says when it returned, so that the parent knows which call was in
// progress when the child crashed or went silent; the check's verdict comes last.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace check {

enum class Result { kHeld, kWarning, kSkipped, kBroken };

std::string_view ResultName(Result result);
std::optional<Result> ResultNamed(std::string_view name);

struct Verdict {
  Result result = Result::kHeld;
  std::string detail;
};

enum class LineKind {
  kCall,     // a call about to be made, as "SetData(1, 255)"
  kDone,     // that call returned
  kVerdict,  // "<result> <detail>", the child's last line
  kPrint,    // a line for the parent to print as it stands
};

struct ChildLine {
  LineKind kind;
  std::string text;
};

// Writes the line to standard output at once.
void WriteChildLine(LineKind kind, std::string_view text);
void WriteVerdict(const Verdict& verdict);
// Nothing for a line the library wrote; a line the library left unfinished before the marker is
// read from the marker on.
std::optional<ChildLine> ParseChildLine(std::string_view line);
std::optional<Verdict> ParseVerdict(std::string_view text);

}  // namespace check
