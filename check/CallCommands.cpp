// The parent's side of `call` and `ir`: the child makes the calls and the parent prints what it
// asks to be printed, and what ended it when that was not the child's own end.
#include <iostream>

#include "check/ChildRun.h"
#include "check/Commands.h"
#include "check/Interrupt.h"

namespace check {
namespace {

int ExitStatusOf(const ChildRecord& record) {
  const Verdict verdict = VerdictOf(record);
  if (verdict.result == Result::kHeld) {
    return kHeldStatus;
  }
  std::cerr << "device-check: " << verdict.detail << '\n';
  const bool not_loaded = record.verdict && record.end.how == ChildEnd::How::kExited &&
                          record.end.code == static_cast<uint32_t>(kUsageStatus);
  return not_loaded ? kUsageStatus : kBrokenStatus;
}

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

int RunCallCommand(const Options& options, const std::vector<std::string>& words) {
  std::vector<std::string> command{"call"};
  command.insert(command.end(), words.begin(), words.end());
  const ChildRecord record = RunChild(ChildArguments(LibraryToLoad(options), options, command),
                                      {options.bound(), PrintLine, {}});
  return ExitStatusOf(record);
}

int RunIrCommand(const Options& options) {
  CatchInterrupt();
  const ChildRecord record = RunChild(ChildArguments(LibraryToLoad(options), options, {"ir"}),
                                      {options.bound(), PrintLine, Interrupted});
  return Interrupted() ? kHeldStatus : ExitStatusOf(record);
}

}  // namespace check
