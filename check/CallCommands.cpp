// The parent's side of `call` and `ir`: the child makes the calls and the parent prints what it
// asks to be printed, and what ended it when that was not the child's own end.
#include <iostream>
#include <span>

#include "check/ChildRequest.h"
#include "check/ChildRun.h"
#include "check/Commands.h"
#include "check/Report.h"

namespace check {
namespace {

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

// Says what ended the child, when it was not the child's own end, with what the library
// printed last.
int Finish(const ChildRecord& record, const std::string& library) {
  if (record.interrupted) {
    return kInterruptedStatus;
  }
  Verdict verdict = VerdictOf(record);
  if (verdict.result == Result::kHeld) {
    // The call returned, but the library's unload may still end the process wrongly.
    verdict = UnloadVerdictOf(record).value_or(verdict);
  }
  if (verdict.result == Result::kHeld) {
    return kHeldStatus;
  }
  const std::string prefix = verdict.cause == Cause::kLoad ? "cannot load " + library + ": " : "";
  std::cerr << "device-check: " << prefix << verdict.detail << '\n';
  for (const std::string& line : verdict.output) {
    std::cerr << "  the library printed: " << line << '\n';
  }
  return ExitStatusOf(OutcomeOf(std::span(&verdict, 1)));
}

ChildRecord Run(const ChildRequest& request) {
  CatchInterrupts();
  return RunChild(ChildArguments(request), {request.bound, PrintLine, request.memory_bound});
}

}  // namespace

int RunCallCommand(const Options& options, const CallRequest& call) {
  ChildRequest request =
      ChildRequest::Of(ChildRequest::Kind::kCall, LibraryToLoad(options), options);
  request.call = call;
  return Finish(Run(request), request.library);
}

int RunIrCommand(const Options& options) {
  const ChildRequest request =
      ChildRequest::Of(ChildRequest::Kind::kIr, LibraryToLoad(options), options);
  const ChildRecord record = Run(request);
  // Ctrl+C is how `ir` ends.
  return record.interrupted ? kHeldStatus : Finish(record, request.library);
}

}  // namespace check
