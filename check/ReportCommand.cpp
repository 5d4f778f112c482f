// The report: the library located and identified, then every check, each in a child.
#include <filesystem>
#include <iostream>
#include <set>

#include "check/Checks.h"
#include "check/ChildRequest.h"
#include "check/ChildRun.h"
#include "check/Commands.h"
#include "check/Report.h"
#include "device/LibraryDevice.h"

namespace check {
namespace {

// Why the library cannot be checked, as the loader or the system gives it.
class CannotLoad : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file the system loads for the library, found in a child so that a library that crashes
// or hangs while it loads takes only the child down. The child names a file; what the report
// says of it the parent reads from the file itself.
std::filesystem::path Locate(const std::string& file, const Options& options) {
  const ChildRequest request = ChildRequest::Of(ChildRequest::Kind::kLocate, file, options);
  const ChildRecord record =
      RunChild(ChildArguments(request), {options.bound(), {}, options.memory_bound()});
  if (record.interrupted) {
    return {};
  }
  const Verdict verdict = VerdictOf(record);
  if (verdict.cause == Cause::kInternal) {
    throw std::runtime_error(verdict.detail);
  }
  if (verdict.result != Result::kHeld || !record.located) {
    throw CannotLoad("cannot load " + file + ": " + verdict.detail);
  }
  std::filesystem::path located = device::Utf8Path(*record.located);
  std::error_code error;
  if (!located.is_absolute() || !std::filesystem::is_regular_file(located, error)) {
    throw CannotLoad("cannot load " + file + ": the system took " + *record.located +
                     ", which is no file to check");
  }
  return located;
}

// The names check, and the contract's functions exported under their plain names into the
// report.
Verdict NamesVerdict(const std::filesystem::path& library, Report& report) {
  std::vector<std::string> exported;
  try {
    exported = ExportedNames(library);
  } catch (const std::runtime_error& error) {
    return {Result::kBroken, Cause::kContract,
            std::string("cannot read the export table: ") + error.what()};
  }
  const std::set<std::string> names(exported.begin(), exported.end());
  report.exports.emplace();
  for (const device::FunctionEntry& entry : device::kContractFunctions) {
    if (names.contains(std::string(entry.name))) {
      report.exports->emplace_back(entry.name);
    }
  }
  return CheckNames(exported);
}

CheckLine LineOf(const CheckName& check, Verdict verdict) {
  return {std::string(check.name),
          check.function ? std::optional(std::string(NameOf(*check.function))) : std::nullopt,
          std::move(verdict)};
}

// The line a check ends as the panel ends adds when the library's unload or exit handlers
// crashed, hung or ended the process: the check's own verdict stands beside it.
inline constexpr CheckName kUnloadCheck{"unload", std::nullopt};

// One check in its child, with the unload's line where the check judges it; nullopt when Ctrl+C
// ended it.
std::optional<std::vector<CheckLine>> RunOne(const ChildCheck& check, const std::string& library,
                                             const Options& options) {
  ChildRequest request = ChildRequest::Of(ChildRequest::Kind::kCheck, library, options);
  request.check_id = CheckId(check.name);
  try {
    const ChildRecord record =
        RunChild(ChildArguments(request), {options.bound(), {}, options.memory_bound()});
    if (record.interrupted) {
      return std::nullopt;
    }
    std::vector<CheckLine> lines{LineOf(check.name, VerdictOf(record, check.judges_helpers))};
    if (std::optional<Verdict> unload = UnloadVerdictOf(record); unload && check.judges_unload) {
      lines.push_back(LineOf(kUnloadCheck, std::move(*unload)));
    }
    return lines;
  } catch (const std::runtime_error& error) {
    return std::vector<CheckLine>{LineOf(check.name, InternalVerdict(error.what()))};
  }
}

// The file named, read as it is, when the library cannot be loaded: what a person sends its
// maker. Nothing when no such file can be read.
std::optional<LibraryIdentity> IdentityOfFile(const std::string& file) {
  const std::filesystem::path named = device::Utf8Path(file);
  std::error_code error;
  if (!named.is_absolute() || !std::filesystem::is_regular_file(named, error)) {
    return std::nullopt;
  }
  try {
    return IdentifyLibrary(named);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

int Finish(const Report& report, const Options& options) {
  if (options.json) {
    PrintJson(report, std::cout);
  } else if (report.error) {
    std::cerr << "device-check: " << *report.error << '\n';
  } else {
    PrintSummary(report, std::cout);
  }
  return ExitStatusOf(OutcomeOf(report));
}

}  // namespace

uint64_t Options::memory_bound() const {
  constexpr uint64_t kMebibyte = uint64_t{1} << 20;
  if (memory_mib != 0) {
    return memory_mib * kMebibyte;
  }
  return std::min(kDefaultMemoryMib * kMebibyte, PhysicalMemoryBytes() / 4);
}

std::string LibraryToLoad(const Options& options) {
  if (!options.library) {
    return device::LibraryDevice::FileToBind();
  }
  const std::filesystem::path named = device::Utf8Path(*options.library);
  std::error_code error;
  if (std::filesystem::is_regular_file(named, error)) {
    return device::PathText(std::filesystem::absolute(named));
  }
  return *options.library;
}

int RunReportCommand(const Options& options) {
  CatchInterrupts();
  Report report;
  const std::string file = LibraryToLoad(options);
  try {
    const std::filesystem::path located = Locate(file, options);
    report.interrupted = Interrupted();
    if (!report.interrupted) {
      report.library = IdentifyLibrary(located);
    }
  } catch (const CannotLoad& error) {
    report.error = error.what();
    report.library = IdentityOfFile(file);
    if (options.json) {
      std::cerr << "device-check: " << error.what() << '\n';
    } else if (report.library) {
      PrintHeader(*report.library, std::cout);
    }
    return Finish(report, options);
  } catch (const std::runtime_error& error) {
    // The file located cannot be read, or no child could be run: device-check's own failure.
    std::cerr << "device-check: " << error.what() << '\n';
    report.checks.push_back({"locate", std::nullopt, InternalVerdict(error.what())});
    return Finish(report, options);
  }
  const auto add = [&report, &options](CheckLine line) {
    if (!options.json) {
      PrintCheckLine(line, std::cout);
    }
    report.checks.push_back(std::move(line));
  };
  if (report.library && !options.json) {
    PrintHeader(*report.library, std::cout);
  }
  if (report.library) {
    add(LineOf(kNamesCheck, NamesVerdict(report.library->path, report)));
  }
  const std::string library = report.library ? device::PathText(report.library->path) : "";
  for (const ChildCheck& check : ChildChecks()) {
    if (report.interrupted) {
      break;
    }
    std::optional<std::vector<CheckLine>> lines = RunOne(check, library, options);
    report.interrupted = !lines;
    for (CheckLine& line : lines.value_or(std::vector<CheckLine>{})) {
      add(std::move(line));
    }
  }
  return Finish(report, options);
}

}  // namespace check
