// The parent's side of a child: runs it, follows its lines, and ends it when a call gives no
// answer in time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/Platform.h"
#include "check/Protocol.h"
#include "check/Text.h"

namespace check {

struct ChildWatch {
  // The longest a call may take before the child is ended.
  Milliseconds bound{};
  // Gets each line the child asks to be printed; those are dropped without one.
  std::function<void(const std::string&)> print;
  // Asked after each line; true ends the child.
  std::function<bool()> stop;
};

struct ChildRecord {
  std::optional<Verdict> verdict;
  // The last call announced, and whether it returned.
  std::optional<std::string> last_call;
  bool call_returned = true;
  int calls = 0;
  // Ended after no line came within silence_limit.
  bool silent = false;
  Milliseconds silence_limit{};
  bool stopped = false;
  ChildEnd end;
};

// Runs this program with the arguments and follows it to its end. Throws std::runtime_error
// when it cannot be started.
ChildRecord RunChild(const std::vector<std::string>& arguments, const ChildWatch& watch);

// The child's own verdict when it ended well, else what ended it and in which call: "signal 11
// (SIGSEGV, Segmentation fault) in StopDevice(), call 1", "no answer within 3 s: ...".
Verdict VerdictOf(const ChildRecord& record);

}  // namespace check
