// The report: the library located and identified, then every check, each in a child.
#include <filesystem>
#include <iostream>

#include "check/Checks.h"
#include "check/ChildRun.h"
#include "check/Commands.h"
#include "check/Report.h"
#include "device/LibraryDevice.h"

namespace check {
namespace {

// The file the system loads for the library, found in a child so that a library that crashes
// or hangs while it loads takes only the child down. Throws UsageError with the loader's reason.
std::filesystem::path Locate(const std::string& file, const Options& options) {
  const ChildRecord record =
      RunChild(ChildArguments(file, options, {"locate"}), {options.bound(), {}, {}});
  const Verdict verdict = VerdictOf(record);
  if (verdict.result == Result::kHeld) {
    return device::Utf8Path(verdict.detail);
  }
  if (record.verdict) {
    throw UsageError(verdict.detail);
  }
  throw UsageError("cannot load " + file + ": " + verdict.detail);
}

Verdict NamesVerdict(const std::filesystem::path& library) {
  try {
    return CheckNames(ExportedNames(library));
  } catch (const std::runtime_error& error) {
    return {Result::kBroken, std::string("cannot read the export table: ") + error.what()};
  }
}

CheckLine LineOf(const CheckName& check, Verdict verdict) {
  return {std::string(check.name),
          check.function ? std::optional(std::string(NameOf(*check.function))) : std::nullopt,
          std::move(verdict)};
}

}  // namespace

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

std::vector<std::string> ChildArguments(const std::string& library, const Options& options,
                                        const std::vector<std::string>& command) {
  std::vector<std::string> arguments{"--child", "--library", library, "--timeout",
                                     std::to_string(options.timeout_seconds)};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

int RunReportCommand(const Options& options) {
  Report report;
  try {
    report.library = IdentifyLibrary(Locate(LibraryToLoad(options), options));
  } catch (const std::runtime_error& error) {
    std::cerr << "device-check: " << error.what() << '\n';
    return kUsageStatus;
  }
  const std::string library = device::PathText(report.library.path);
  const auto add = [&report, &options](CheckLine line) {
    if (!options.json) {
      PrintCheckLine(line, std::cout);
    }
    report.checks.push_back(std::move(line));
  };
  if (!options.json) {
    PrintHeader(report.library, std::cout);
  }
  add(LineOf(kNamesCheck, NamesVerdict(report.library.path)));
  for (const ChildCheck& check : ChildChecks()) {
    const std::vector<std::string> arguments =
        ChildArguments(library, options, {"run-check", CheckId(check.name)});
    add(LineOf(check.name, VerdictOf(RunChild(arguments, {options.bound(), {}, {}}))));
  }
  if (options.json) {
    PrintJson(report, std::cout);
  } else {
    PrintSummary(report, std::cout);
  }
  return AnyBroken(report) ? kBrokenStatus : kHeldStatus;
}

}  // namespace check
