// The report: which library was checked, and one line a check.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "check/Platform.h"
#include "check/Verdict.h"

namespace check {

struct CheckLine {
  std::string name;
  std::optional<std::string> function;
  Verdict verdict;
};

// How the whole run came out, with its exit status.
enum class Outcome { kHeld, kBroken, kInternal, kInterrupted, kUnloadable };

struct Report {
  // Absent when no file could be read: one that could not be loaded is still named.
  std::optional<LibraryIdentity> library;
  std::vector<CheckLine> checks;
  // The contract's functions the library exports under their plain names, in the contract's
  // order; absent when the library could not be loaded or its export table read.
  std::optional<std::vector<std::string>> exports;
  bool interrupted = false;
  // Why the library could not be loaded, when it could not.
  std::optional<std::string> error;
};

// How verdicts come out together, for the report and `call` alike: device-check's own failure
// before a library that could not be loaded, and that before a broken check.
Outcome OutcomeOf(std::span<const Verdict> verdicts);
Outcome OutcomeOf(const Report& report);
// The one mapping from an outcome to the exit status, which --help and the README list.
int ExitStatusOf(Outcome outcome);

// The report as a person reads it, in three parts, so that each check's line can be printed as
// soon as it is known.
void PrintHeader(const LibraryIdentity& library, std::ostream& out);
void PrintCheckLine(const CheckLine& line, std::ostream& out);
void PrintSummary(const Report& report, std::ostream& out);

// The whole report as one JSON object.
void PrintJson(const Report& report, std::ostream& out);

}  // namespace check
