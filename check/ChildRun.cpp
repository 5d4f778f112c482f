#include "check/ChildRun.h"

#include <algorithm>
#include <iostream>

namespace check {
namespace {

// Between calls a child only loads the library, does a check's own bookkeeping or ends; that is
// given at least this long, whatever the bound on a call.
constexpr Milliseconds kOwnWorkLimit{10000};

bool CallInProgress(const ChildRecord& record) { return record.last_call && !record.call_returned; }

void Follow(const ChildLine& line, const ChildWatch& watch, ChildRecord& record) {
  switch (line.kind) {
    case LineKind::kCall:
      record.last_call = line.text;
      record.call_returned = false;
      ++record.calls;
      break;
    case LineKind::kDone:
      record.call_returned = true;
      break;
    case LineKind::kVerdict:
      record.verdict = ParseVerdict(line.text);
      break;
    case LineKind::kPrint:
      if (watch.print) {
        watch.print(line.text);
      }
      break;
  }
}

// Where the child was when it ended: in a call, after its verdict, or elsewhere.
std::string Where(const ChildRecord& record) {
  if (CallInProgress(record)) {
    return " in " + *record.last_call + ", call " + std::to_string(record.calls);
  }
  if (record.verdict) {
    return " after the check, while the process ended (the check itself: " +
           std::string(ResultName(record.verdict->result)) + ", " + record.verdict->detail + ")";
  }
  if (record.last_call) {
    return " after " + *record.last_call + " returned, call " + std::to_string(record.calls);
  }
  return " before any call, while the library loaded";
}

}  // namespace

ChildRecord RunChild(const std::vector<std::string>& arguments, const ChildWatch& watch) {
  ChildRecord record;
  const std::unique_ptr<ChildProcess> child = ChildProcess::StartSelf(arguments);
  for (;;) {
    const Milliseconds limit =
        CallInProgress(record) ? watch.bound : std::max(watch.bound, kOwnWorkLimit);
    const std::optional<std::string> line =
        child->ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    if (!line) {
      if (child->timed_out()) {
        record.silent = true;
        record.silence_limit = limit;
        child->Kill();
      }
      break;
    }
    if (const std::optional<ChildLine> parsed = ParseChildLine(*line)) {
      Follow(*parsed, watch, record);
    } else {
      // The library's own output, kept apart from the report.
      std::cerr << *line << '\n';
    }
    if (watch.stop && watch.stop()) {
      record.stopped = true;
      child->Kill();
      break;
    }
  }
  record.end = child->Wait();
  return record;
}

Verdict VerdictOf(const ChildRecord& record) {
  if (record.silent) {
    const std::string silence = "no answer within " + SecondsText(record.silence_limit);
    if (CallInProgress(record)) {
      return {Result::kBroken, silence + ": " + *record.last_call + " (call " +
                                   std::to_string(record.calls) +
                                   ") had not returned, and the process was ended"};
    }
    return {Result::kBroken, silence + Where(record)};
  }
  if (record.end.how == ChildEnd::How::kExited && record.verdict) {
    return *record.verdict;
  }
  if (record.end.how == ChildEnd::How::kExited) {
    return {Result::kBroken,
            "the process ended by itself, with " + record.end.description + "," + Where(record)};
  }
  return {Result::kBroken, record.end.description + Where(record)};
}

}  // namespace check
