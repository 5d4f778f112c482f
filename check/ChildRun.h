// The parent's side of a child: runs it, follows its messages, and ends it, with every process it
// started, when a call gives no answer in time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/ChildMessages.h"
#include "check/Platform.h"
#include "check/Text.h"
#include "check/Verdict.h"

namespace check {

struct ChildOptions {
  // The longest a call, or the library's load, may take before the child is ended.
  Milliseconds bound{};
  // Gets each line the child asks to be printed; those are dropped without one.
  std::function<void(const std::string&)> print;
  // The most memory the child may hold before it is ended, in bytes; 0 leaves it unbounded.
  uint64_t memory_bound = 0;
};

struct ChildRecord {
  // The child's own verdict, when it gave one.
  std::optional<Verdict> reply;
  // The file the system loaded the library from, when the child said.
  std::optional<std::string> located;
  // The last call told of, whether it returned, and how many calls there were.
  std::optional<std::string> last_call;
  bool call_returned = true;
  int calls = 0;
  // The call in progress ended the thread it was made on; the child was ended then.
  bool thread_ended = false;
  // What the library did with the child's channel, when the child lived on without it; the
  // child was ended then.
  std::optional<std::string> channel_lost;
  // A second process ran the check's code, a copy the library forked: the call that returned in
  // it, or "" when it said something else first. The child and the copy were ended then.
  std::optional<std::string> second_process;
  // The time limit that ran out, when one did; the child was ended then.
  std::optional<Milliseconds> missed_limit;
  // The memory the child had reached when it outgrew its bound, and the bound; it was ended then.
  std::optional<uint64_t> memory_reached;
  uint64_t memory_bound = 0;
  bool interrupted = false;
  ChildEnd end;
  // The processes the child had started that still ran when it replied, or when it ended.
  std::vector<std::string> helpers;
  // The last lines of the library's output.
  std::vector<std::string> output;
};

// Runs this program with the arguments and follows it to its end. Throws std::runtime_error
// when it cannot be started or followed.
ChildRecord RunChild(const std::vector<std::string>& arguments, const ChildOptions& options);

// The child's own reply when it gave one, however the process ended after it, else what ended it
// and in which call: "signal 11 (SIGSEGV, Segmentation fault) in StopDevice(), call 1", "no answer
// within 3 s: ...". With judge_helpers, a process of the library's still running at its end is a
// warning.
Verdict VerdictOf(const ChildRecord& record, bool judge_helpers = false);

// What ended the child after its reply, when that was not an exit with status 0: a crash, an
// exit or a hang of the library's unload or exit handlers.
std::optional<Verdict> UnloadVerdictOf(const ChildRecord& record);

// A failure of device-check's own while it ran a check, which is never the library's.
Verdict InternalVerdict(const std::string& what);

// The last few lines of a library's output, each cut short, without empty lines.
std::vector<std::string> LastLines(const std::string& output);

}  // namespace check
