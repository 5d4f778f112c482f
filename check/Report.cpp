#include "check/Report.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <nlohmann/json.hpp>

#include "device/SharedLibrary.h"

namespace check {
namespace {

// Wide enough for the longest check name, function name and result.
constexpr int kNameWidth = 19;
constexpr int kFunctionWidth = 16;
constexpr int kResultWidth = 8;

std::string Overall(const Report& report) { return AnyBroken(report) ? "broken" : "held"; }

}  // namespace

bool AnyBroken(const Report& report) {
  return std::any_of(report.checks.begin(), report.checks.end(),
                     [](const CheckLine& line) { return line.verdict.result == Result::kBroken; });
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
  out << std::left << std::setw(kNameWidth) << line.name << ' ' << std::setw(kFunctionWidth)
      << line.function.value_or("-") << ' ' << std::setw(kResultWidth)
      << ResultName(line.verdict.result) << ' ' << line.verdict.detail << '\n'
      << std::flush;
}

void PrintSummary(const Report& report, std::ostream& out) {
  std::array<int, 4> counts{};
  for (const CheckLine& line : report.checks) {
    ++counts[static_cast<size_t>(line.verdict.result)];
  }
  std::string tally;
  for (const Result result : {Result::kHeld, Result::kWarning, Result::kSkipped, Result::kBroken}) {
    if (counts[static_cast<size_t>(result)] > 0) {
      tally += (tally.empty() ? "" : ", ") + std::to_string(counts[static_cast<size_t>(result)]) +
               " " + std::string(ResultName(result));
    }
  }
  out << "\nresult   " << Overall(report) << " (" << tally << ")\n";
}

void PrintJson(const Report& report, std::ostream& out) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const CheckLine& line : report.checks) {
    checks.push_back(
        {{"name", line.name},
         {"function", line.function ? nlohmann::ordered_json(*line.function) : nullptr},
         {"result", ResultName(line.verdict.result)},
         {"detail", line.verdict.detail}});
  }
  const LibraryIdentity& library = report.library;
  const nlohmann::ordered_json object{
      {"library",
       {{"path", device::PathText(library.path)},
        {"size", library.size},
        {"sha256", library.sha256},
        {"version", library.version ? nlohmann::ordered_json(*library.version) : nullptr}}},
      {"checks", checks},
      {"result", Overall(report)}};
  // A library's texts need not be UTF-8; a bad byte becomes U+FFFD rather than losing the report.
  out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace check
