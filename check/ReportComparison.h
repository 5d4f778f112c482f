// device-check compare: two of the report's JSON objects set side by side, check by check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Verdict.h"

namespace check {

// What compare takes from one report: its library's path, each check's line and the exports.
struct ReportOfRun {
  struct Line {
    std::string name;
    std::optional<std::string> function;
    Result result = Result::kHeld;
    std::string detail;
  };
  std::optional<std::string> library;
  std::vector<Line> checks;
  // Absent when the report's library could not be loaded or its export table read.
  std::optional<std::vector<std::string>> exports;
};

// Reads a report as `device-check --json` writes it. Throws UsageError naming what is wrong, so
// that a malformed file, another shape or a missing field is never taken for a report.
ReportOfRun ReadReport(std::string_view json, const std::string& file);

struct Comparison {
  // One line a difference, as compare prints them.
  std::vector<std::string> lines;
  // A verdict got worse, a check went, or an export went.
  bool worse = false;
};

Comparison CompareReports(const ReportOfRun& older, const ReportOfRun& newer);

}  // namespace check
