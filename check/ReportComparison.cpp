/*
 * Turns the JSON of a device-check run into plain records and lists what differs between two such
 * records. ReadReport parses the text, then lets a ReportShape pull out each field, so anything
 * malformed ends in a UsageError before a comparison starts. CompareReports works on two finished
 * records and writes into one shared Comparison, first the checks, then the exports. Checks are
 * matched by a key of name and function, which must be unique within a report; ReadReport enforces
 * that.
 */
#include "check/ReportComparison.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "check/Commands.h"
#include "check/Text.h"
#include "check/TimeNoise.h"

namespace check {
namespace {

using Json = nlohmann::json;

// ResultIn looks a verdict up by name in this list alone, so a verdict left out of it is refused
// on reading.
constexpr std::array kResults{Result::kHeld, Result::kWarning, Result::kSkipped, Result::kBroken};

// How bad a verdict is: a warning and a skipped check each hold less than a held one, and
// neither is broken.
int Badness(Result result) {
  switch (result) {
    case Result::kHeld:
      return 0;
    case Result::kWarning:
    case Result::kSkipped:
      return 1;
    case Result::kBroken:
      return 2;
  }
  // A value outside the four verdicts counts as bad as broken.
  return 2;
}

// Checks the parsed JSON while reading it: a method either returns a value of the expected kind or
// throws through Refuse, so callers need no error paths of their own.
class ReportShape {
 public:
  explicit ReportShape(const std::string& file) : file_(file) {}

  [[noreturn]] void Refuse(const std::string& what) const {
    throw UsageError(file_ + ": not a device-check report: " + what);
  }

  // The reference returned points into the given object and lives only as long as it does. A field
  // holding null counts as present; the callers decide whether null is allowed.
  const Json& Field(const Json& object, const char* name, const std::string& where) const {
    const auto found = object.find(name);
    if (found == object.end()) {
      Refuse(where + " has no \"" + name + "\"");
    }
    return *found;
  }

  std::string Text(const Json& object, const char* name, const std::string& where) const {
    const Json& value = Field(object, name, where);
    if (!value.is_string()) {
      Refuse(where + "'s \"" + name + "\" is not a string");
    }
    return value.get<std::string>();
  }

  std::optional<std::string> TextOrNull(const Json& object, const char* name,
                                        const std::string& where) const {
    // Only an explicit null gives nothing; a missing field is still refused by Field, and any
    // other kind of value by Text.
    if (Field(object, name, where).is_null()) {
      return std::nullopt;
    }
    return Text(object, name, where);
  }

  Result ResultIn(const Json& object, const std::string& where) const {
    const std::string name = Text(object, "result", where);
    for (const Result result : kResults) {
      if (ResultName(result) == name) {
        return result;
      }
    }
    Refuse(where + "'s result \"" + name + "\" is none of held, warning, skipped and broken");
  }

  ReportOfRun::Line LineIn(const Json& check, size_t index) const {
    // Messages count checks from one, so index 0 is reported as "check 1".
    const std::string where = "check " + std::to_string(index + 1);
    if (!check.is_object()) {
      Refuse(where + " is not an object");
    }
    // A braced list is evaluated from left to right, so the first faulty field in this order is
    // the one named.
    return {Text(check, "name", where), TextOrNull(check, "function", where),
            ResultIn(check, where), Text(check, "detail", where)};
  }

  std::optional<std::vector<std::string>> Exports(const Json& report) const {
    const Json& exports = Field(report, "exports", "the report");
    if (exports.is_null()) {
      return std::nullopt;
    }
    // An empty list passes and stays distinct from null: it means a table known to have no names,
    // which CompareExports does compare.
    if (!exports.is_array() || !std::all_of(exports.begin(), exports.end(),
                                            [](const Json& name) { return name.is_string(); })) {
      Refuse("its \"exports\" is not a list of names");
    }
    return exports.get<std::vector<std::string>>();
  }

  std::optional<std::string> Library(const Json& report) const {
    const Json& library = Field(report, "library", "the report");
    if (library.is_null()) {
      return std::nullopt;
    }
    if (!library.is_object()) {
      Refuse("its \"library\" is not an object");
    }
    return Text(library, "path", "its library");
  }

 private:
  // Held by reference, so the string given to the constructor must outlive this object.
  const std::string& file_;
};

std::string KeyOf(const ReportOfRun::Line& line) {
  return line.name + "  " + line.function.value_or("-");
}

// The pointers lead into report.checks, so the report must outlive the map and its checks must not
// be added to or removed meanwhile. Of two lines with one key, emplace keeps the first, which
// leaves the map smaller than the list.
std::map<std::string, const ReportOfRun::Line*> ByKey(const ReportOfRun& report) {
  std::map<std::string, const ReportOfRun::Line*> lines;
  for (const ReportOfRun::Line& line : report.checks) {
    lines.emplace(KeyOf(line), &line);
  }
  return lines;
}

// The time check's median as its detail gives it ("median 0.014 ms"), when it does.
std::optional<double> MedianMs(const ReportOfRun::Line& line) {
  constexpr std::string_view kMedian = "median ";
  const size_t at = line.detail.find(kMedian);
  if (line.name != "time" || at == std::string::npos) {
    return std::nullopt;
  }
  std::string_view figure = std::string_view(line.detail).substr(at + kMedian.size());
  // MillisecondsText writes this for times under a microsecond, and from_chars cannot read the
  // "<", so it is taken as zero.
  if (figure.starts_with("<0.001 ms")) {
    return 0.0;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(figure.data(), figure.data() + figure.size(), value);
  // In "median 0.014 ms, 99th percentile" the number ends before " ms", which must follow, so a
  // figure in another unit is not taken for milliseconds.
  if (error != std::errc() ||
      !std::string_view(end, figure.data() + figure.size()).starts_with(" ms")) {
    return std::nullopt;
  }
  return value;
}

void CompareTimes(const ReportOfRun::Line& older, const ReportOfRun::Line& newer,
                  Comparison& comparison) {
  const std::optional<double> before = MedianMs(older);
  const std::optional<double> after = MedianMs(newer);
  if (!before || !after) {
    return;
  }
  // One test with the arguments swapped serves both directions. A move in time adds a line but
  // leaves worse alone; only a changed verdict can set it.
  const char* moved = GrewBeyondNoise(*before, *after)   ? "slower"
                      : GrewBeyondNoise(*after, *before) ? "faster"
                                                         : nullptr;
  if (moved != nullptr) {
    comparison.lines.push_back("time     " + newer.function.value_or("-") + "  median " +
                               MillisecondsText(Milliseconds(*before)) + " -> " +
                               MillisecondsText(Milliseconds(*after)) + ", " + moved +
                               " beyond noise");
  }
}

void CompareLine(const ReportOfRun::Line& older, const ReportOfRun::Line& newer,
                 Comparison& comparison) {
  if (older.result != newer.result) {
    // Held to skipped is 1 - 0, so worse; broken to warning is 1 - 2, so better. Warning to
    // skipped is 0: it is listed as changed and does not set worse.
    const int change = Badness(newer.result) - Badness(older.result);
    comparison.worse = comparison.worse || change > 0;
    comparison.lines.push_back(std::string(change > 0   ? "worse  "
                                           : change < 0 ? "better "
                                                        : "changed") +
                               "  " + KeyOf(newer) + "  " + std::string(ResultName(older.result)) +
                               " -> " + std::string(ResultName(newer.result)) + ": " +
                               newer.detail);
  }
  CompareTimes(older, newer, comparison);
}

void CompareChecks(const ReportOfRun& older, const ReportOfRun& newer, Comparison& comparison) {
  const auto old_lines = ByKey(older);
  const auto new_lines = ByKey(newer);
  // Walking the list instead of the sorted map keeps the lines in the older report's order.
  for (const ReportOfRun::Line& line : older.checks) {
    const auto again = new_lines.find(KeyOf(line));
    if (again != new_lines.end()) {
      CompareLine(line, *again->second, comparison);
    } else {
      // A check not made is no longer known to hold; one broken already cannot get worse.
      comparison.worse = comparison.worse || line.result != Result::kBroken;
      comparison.lines.push_back("gone     " + KeyOf(line) + "  was " +
                                 std::string(ResultName(line.result)));
    }
  }
  for (const ReportOfRun::Line& line : newer.checks) {
    if (!old_lines.contains(KeyOf(line))) {
      // With no earlier verdict to measure against, a new check sets worse unless it is held.
      comparison.worse = comparison.worse || line.result != Result::kHeld;
      comparison.lines.push_back("new      " + KeyOf(line) + "  " +
                                 std::string(ResultName(line.result)) + ": " + line.detail);
    }
  }
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void CompareExports(const ReportOfRun& older, const ReportOfRun& newer, Comparison& comparison) {
  // Without both tables nothing can be called gone or added, so one line says so and worse stays
  // as the checks left it.
  if (!older.exports || !newer.exports) {
    comparison.lines.push_back(std::string("exports  not known in the ") +
                               (older.exports ? "new" : "old") +
                               " report: its library could not be loaded or its export table "
                               "read");
    return;
  }
  for (const std::string& name : *older.exports) {
    if (!Holds(*newer.exports, name)) {
      comparison.worse = true;
      comparison.lines.push_back("export   " + name + " gone");
    }
  }
  for (const std::string& name : *newer.exports) {
    if (!Holds(*older.exports, name)) {
      // An added export is only listed, while one that is gone also sets worse.
      comparison.lines.push_back("export   " + name + " added");
    }
  }
}

}  // namespace

ReportOfRun ReadReport(std::string_view json, const std::string& file) {
  Json report;
  try {
    report = Json::parse(json);
  } catch (const Json::parse_error& error) {
    throw UsageError(file + ": not JSON (at byte " + std::to_string(error.byte) + ")");
  }
  const ReportShape shape(file);
  // This must come before the fields are read, since valid JSON may also be a bare number or a
  // list.
  if (!report.is_object()) {
    shape.Refuse("not a JSON object");
  }
  const Json& checks = shape.Field(report, "checks", "the report");
  if (!checks.is_array()) {
    shape.Refuse("its \"checks\" is not a list");
  }
  ReportOfRun read{shape.Library(report), {}, shape.Exports(report)};
  for (size_t i = 0; i < checks.size(); ++i) {
    read.checks.push_back(shape.LineIn(checks[i], i));
  }
  // ByKey drops repeated keys, so a smaller map reveals a duplicate, which would make the matching
  // in CompareChecks ambiguous.
  if (ByKey(read).size() != read.checks.size()) {
    shape.Refuse("a check is there twice under one name and function");
  }
  return read;
}

Comparison CompareReports(const ReportOfRun& older, const ReportOfRun& newer) {
  Comparison comparison;
  CompareChecks(older, newer, comparison);
  CompareExports(older, newer, comparison);
  return comparison;
}

}  // namespace check
