#include "check/Report.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <nlohmann/json.hpp>

#include "check/Commands.h"
#include "device/SharedLibrary.h"

namespace check {
namespace {

// Wide enough for the longest check name, function name and result.
constexpr int kNameWidth = 19;
constexpr int kFunctionWidth = 16;
constexpr int kResultWidth = 8;

// Indexed by Outcome, so the order must stay that of its enumerators.
constexpr std::array<const char*, 5> kOutcomeNames{"held", "broken", "internal", "interrupted",
                                                   "unloadable"};

bool Any(std::span<const Verdict> verdicts, bool (*test)(const Verdict&)) {
  return std::any_of(verdicts.begin(), verdicts.end(), test);
}

// What the library printed last, under a line that warns or is broken: its own message is often
// the best clue. On lines of their own, so that the verdict's line reads the same every run.
std::string PrintedText(const Verdict& verdict) {
  if (verdict.result == Result::kHeld || verdict.result == Result::kSkipped) {
    return {};
  }
  std::string text;
  for (const std::string& line : verdict.output) {
    // The indent is the three column widths plus the single space PrintCheckLine puts after each:
    // 19 + 16 + 8 + 3 = 46, so the text starts under the detail.
    text += std::string(kNameWidth + kFunctionWidth + kResultWidth + 3, ' ') +
            "the library printed: " + line + '\n';
  }
  return text;
}

// An absent value becomes null rather than a missing key, so the object has the same keys for
// every check.
template <typename Value>
nlohmann::ordered_json OrNull(const std::optional<Value>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json CheckJson(const CheckLine& line) {
  const Verdict& verdict = line.verdict;
  return {
      {"name", line.name},
      {"function", OrNull(line.function)},
      {"result", ResultName(verdict.result)},
      {"cause", verdict.cause == Cause::kNone ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(CauseName(verdict.cause))},
      {"call", OrNull(verdict.call)},
      {"call_number", OrNull(verdict.call_number)},
      {"detail", verdict.detail},
      {"output", verdict.output}};
}

nlohmann::ordered_json LibraryJson(const std::optional<LibraryIdentity>& library) {
  if (!library) {
    return nullptr;
  }
  return {{"path", device::PathText(library->path)},
          {"size", library->size},
          {"sha256", library->sha256},
          {"version", OrNull(library->version)}};
}

}  // namespace

Outcome OutcomeOf(std::span<const Verdict> verdicts) {
  if (Any(verdicts, [](const Verdict& v) { return v.cause == Cause::kInternal; })) {
    return Outcome::kInternal;
  }
  if (Any(verdicts, [](const Verdict& v) { return v.cause == Cause::kLoad; })) {
    return Outcome::kUnloadable;
  }
  if (Any(verdicts, [](const Verdict& v) { return v.result == Result::kBroken; })) {
    return Outcome::kBroken;
  }
  return Outcome::kHeld;
}

Outcome OutcomeOf(const Report& report) {
  if (report.error) {
    return Outcome::kUnloadable;
  }
  if (report.interrupted) {
    return Outcome::kInterrupted;
  }
  std::vector<Verdict> verdicts;
  verdicts.reserve(report.checks.size());
  for (const CheckLine& line : report.checks) {
    verdicts.push_back(line.verdict);
  }
  return OutcomeOf(verdicts);
}

int ExitStatusOf(Outcome outcome) {
  // In the order of Outcome; the last entry gives kUnloadable the same status as a usage error.
  constexpr std::array kStatuses{kHeldStatus, kBrokenStatus, kInternalStatus, kInterruptedStatus,
                                 kUsageStatus};
  return kStatuses[static_cast<size_t>(outcome)];
}

void PrintHeader(const LibraryIdentity& library, std::ostream& out) {
  out << "library  " << device::PathText(library.path) << '\n'
      << "size     " << library.size << " bytes\n"
      << "sha256   " << library.sha256 << '\n';
  if (library.version) {
    out << "version  " << *library.version << '\n';
  }
  out << '\n' << std::flush;
}

void PrintCheckLine(const CheckLine& line, std::ostream& out) {
  // setw pads only the next item and never cuts it, so it is repeated for each column, and a
  // longer name would push the rest of its line to the right.
  out << std::left << std::setw(kNameWidth) << line.name << ' ' << std::setw(kFunctionWidth)
      << line.function.value_or("-") << ' ' << std::setw(kResultWidth)
      << ResultName(line.verdict.result) << ' ' << line.verdict.detail << '\n'
      << PrintedText(line.verdict) << std::flush;
}

void PrintSummary(const Report& report, std::ostream& out) {
  // One slot for each Result, indexed by its number; a fifth enumerator would need a larger array.
  std::array<int, 4> counts{};
  for (const CheckLine& line : report.checks) {
    ++counts[static_cast<size_t>(line.verdict.result)];
  }
  std::string tally;
  // Results that did not occur are left out: five held and one warning give "5 held, 1 warning".
  for (const Result result : {Result::kHeld, Result::kWarning, Result::kSkipped, Result::kBroken}) {
    if (counts[static_cast<size_t>(result)] > 0) {
      tally += (tally.empty() ? "" : ", ") + std::to_string(counts[static_cast<size_t>(result)]) +
               " " + std::string(ResultName(result));
    }
  }
  out << "\nresult   " << kOutcomeNames[static_cast<size_t>(OutcomeOf(report))] << " ("
      << (tally.empty() ? "no checks" : tally) << ")\n";
}

void PrintJson(const Report& report, std::ostream& out) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const CheckLine& line : report.checks) {
    checks.push_back(CheckJson(line));
  }
  nlohmann::ordered_json object{{"library", LibraryJson(report.library)},
                                {"checks", checks},
                                {"result", kOutcomeNames[static_cast<size_t>(OutcomeOf(report))]},
                                {"exports", OrNull(report.exports)}};
  if (report.error) {
    object["error"] = *report.error;
  }
  // A library's texts need not be UTF-8; a bad byte becomes U+FFFD rather than losing the report.
  out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace check
