// device-check compare: two of the report's JSON files read, and what changed between them
// printed, a line a difference.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "check/Commands.h"
#include "check/Report.h"
#include "check/ReportComparison.h"

namespace check {
namespace {

// The iterators read the file's buffer directly, past the stream's own error handling, so a failed
// read surfaces as an exception, which is turned into badbit for the one test below.
ReportOfRun ReadReportFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  try {
    if (in) {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  } catch (const std::ios_base::failure&) {
    // A folder opens, and fails at the first read.
    in.setstate(std::ios::badbit);
  }
  // Reading through the buffer sets no eofbit, so a file read to its end, even an empty one,
  // leaves the stream good and goes on to ReadReport.
  if (!in && !in.eof()) {
    throw UsageError("cannot read " + file + ": " + std::strerror(errno));
  }
  return ReadReport(text, file);
}

std::string Named(const std::string& file, const ReportOfRun& report) {
  return file + " (" + report.library.value_or("no library read") + ")";
}

}  // namespace

// Both files are read before anything is printed, so a UsageError leaves no half-written
// comparison; if both are bad, the old one is reported.
int RunCompareCommand(const std::string& old_file, const std::string& new_file) {
  const ReportOfRun older = ReadReportFile(old_file);
  const ReportOfRun newer = ReadReportFile(new_file);
  const Comparison comparison = CompareReports(older, newer);
  std::cout << "old      " << Named(old_file, older) << '\n'
            << "new      " << Named(new_file, newer) << "\n\n";
  for (const std::string& line : comparison.lines) {
    std::cout << line << '\n';
  }
  // "worse" is tested first; "no worse" means lines were printed but none made the comparison
  // worse.
  std::cout << (comparison.lines.empty() ? "" : "\n") << "result   "
            << (comparison.worse           ? "worse"
                : comparison.lines.empty() ? "same"
                                           : "no worse")
            << '\n';
  // "same" and "no worse" give the same exit status; only the result line tells them apart.
  return ExitStatusOf(comparison.worse ? Outcome::kBroken : Outcome::kHeld);
}

}  // namespace check
