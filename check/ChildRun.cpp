#include "check/ChildRun.h"

#include <algorithm>

namespace check {
namespace {

// Between calls a child only loads the program, does a check's own bookkeeping or ends; that is
// given at least this long, whatever the bound on a call.
constexpr Milliseconds kOwnWorkLimit{10000};
constexpr size_t kEvidenceLines = 3;
constexpr size_t kEvidenceWidth = 160;

// A new record has no last call and so counts as between calls.
bool CallInProgress(const ChildRecord& record) { return record.last_call && !record.call_returned; }
// The load is announced like a call, under the name kLoading. It therefore gets the bound of a
// call, but is neither counted nor named as one.
bool Loading(const ChildRecord& record) {
  return CallInProgress(record) && *record.last_call == kLoading;
}

void Follow(const ChildMessage& message, const ChildOptions& options, ChildRecord& record) {
  switch (message.kind) {
    case MessageKind::kCall:
      record.last_call = message.text;
      record.call_returned = false;
      record.calls += message.text == kLoading ? 0 : 1;
      break;
    case MessageKind::kReturned:
      record.call_returned = true;
      break;
    case MessageKind::kLocated:
      record.located = message.text;
      break;
    case MessageKind::kReply:
      record.reply = DecodeVerdict(message.text);
      break;
    case MessageKind::kEnded:
      record.thread_ended = true;
      break;
    case MessageKind::kPrint:
      if (options.print) {
        options.print(message.text);
      }
      break;
  }
}

// Where the child was when it ended: loading, in a call, between calls or before any. Between calls
// no number is given, since how many calls a timed session has made by then is the scheduler's.
std::string Where(const ChildRecord& record) {
  if (Loading(record)) {
    return " while the library loaded";
  }
  if (CallInProgress(record)) {
    return " in " + *record.last_call + ", call " + std::to_string(record.calls);
  }
  if (record.last_call && *record.last_call != kLoading) {
    return " between calls, after " + *record.last_call + " returned";
  }
  return " before any call";
}

// Waits for the child's end, ending it when it does not come.
ChildEnd EndOf(ChildProcess& child, bool already_ended) {
  // A child that has ended by itself gets up to 10 s for its status to be collected. For one just
  // killed the first deadline is already now, and the longer wait follows the second KillAll.
  const Milliseconds wait = already_ended ? kOwnWorkLimit : Milliseconds{0};
  if (std::optional<ChildEnd> end = child.Wait(Deadline::clock::now() + ToDuration(wait))) {
    return *end;
  }
  child.KillAll();
  if (std::optional<ChildEnd> end =
          child.Wait(Deadline::clock::now() + ToDuration(kOwnWorkLimit))) {
    return *end;
  }
  throw std::runtime_error("the child process could not be ended");
}

// Needs missed_limit to be set. With a bound of 3 s and a first call that hangs, the text reads
// "no answer within 3 s: StopDevice() (call 1) had not returned, and the process was ended".
Verdict MissedVerdict(const ChildRecord& record) {
  const std::string missed = "no answer within " + SecondsText(*record.missed_limit);
  if (Loading(record)) {
    return {Result::kBroken, Cause::kHang,
            missed +
                " while the library loaded: its initialisation had not returned, and the "
                "process was ended"};
  }
  if (CallInProgress(record)) {
    return {Result::kBroken, Cause::kHang,
            missed + ": " + *record.last_call + " (call " + std::to_string(record.calls) +
                ") had not returned, and the process was ended",
            record.last_call, record.calls};
  }
  return {Result::kBroken, Cause::kHang, missed + Where(record) + ", and the process was ended"};
}

// A panel whose thread a call ends has lost that thread, its window's with it.
Verdict ThreadEndedVerdict(const ChildRecord& record) {
  const std::string how =
      " ended the thread that called it (" + std::string(ThreadExitName()) + ")";
  if (CallInProgress(record) && !Loading(record)) {
    return {Result::kBroken, Cause::kExit, *record.last_call + how, record.last_call, record.calls};
  }
  return {Result::kBroken, Cause::kExit, "the library" + how + Where(record)};
}

// The child cannot say more once its channel is gone, but what did it is known: the call whose
// return it could not tell.
Verdict ChannelLostVerdict(const ChildRecord& record) {
  if (CallInProgress(record) && !Loading(record)) {
    return {Result::kBroken, Cause::kContract, *record.last_call + " " + *record.channel_lost,
            record.last_call, record.calls};
  }
  return {Result::kBroken, Cause::kContract, "the library " + *record.channel_lost + Where(record)};
}

// The call a message tells of as returned, or "".
std::string ReturnedCall(std::string_view line) {
  const std::optional<ChildMessage> message = DecodeMessage(line);
  return message && message->kind == MessageKind::kReturned ? message->text : "";
}

// Two processes would drive the device, and both go on as the panel.
Verdict SecondProcessVerdict(const ChildRecord& record) {
  const std::string& call = *record.second_process;
  const std::string copy = "the library forked and its copy ran on";
  if (!call.empty()) {
    return {Result::kBroken, Cause::kContract, call + " returned in two processes: " + copy, call};
  }
  return {Result::kBroken, Cause::kContract,
          "two processes ran the check's code: " + copy + Where(record)};
}

std::string HelpersText(const std::vector<std::string>& helpers) {
  std::string text = std::to_string(helpers.size()) +
                     (helpers.size() == 1 ? " process" : " processes") +
                     " the library started still running after StopDevice, ended by "
                     "device-check: ";
  for (size_t i = 0; i < helpers.size(); ++i) {
    text += (i == 0 ? "" : ", ") + helpers[i];
  }
  return text;
}

Verdict ReplyVerdict(const ChildRecord& record, bool judge_helpers) {
  Verdict verdict = *record.reply;
  // A call that let an exception out never returned.
  if (CallInProgress(record) && !Loading(record)) {
    verdict.call = record.last_call;
    verdict.call_number = record.calls;
  }
  if (judge_helpers && !record.helpers.empty()) {
    verdict.detail += "; " + HelpersText(record.helpers);
    if (verdict.result == Result::kHeld) {
      verdict.result = Result::kWarning;
      verdict.cause = Cause::kContract;
    }
  }
  return verdict;
}

}  // namespace

ChildRecord RunChild(const std::vector<std::string>& arguments, const ChildOptions& options) {
  ChildRecord record;
  const std::unique_ptr<ChildProcess> child =
      ChildProcess::StartSelf(arguments, options.memory_bound);
  auto last_event = Deadline::clock::now();
  bool ended = false;
  while (!ended) {
    const Milliseconds limit = CallInProgress(record) ? options.bound : kOwnWorkLimit;
    const ChildEvent event = child->Next(last_event + ToDuration(limit));
    switch (event.kind) {
      case ChildEvent::Kind::kMessage:
        if (const std::optional<ChildMessage> message = DecodeMessage(event.line)) {
          // A call's time counts from its start; nothing else the child does moves it.
          last_event = Deadline::clock::now();
          Follow(*message, options, record);
          if (message->kind == MessageKind::kReply) {
            record.helpers = child->Helpers();
            child->Release();
          }
        }
        break;
      case ChildEvent::Kind::kEnded:
        ended = true;
        break;
      case ChildEvent::Kind::kDeadline:
        record.missed_limit = limit;
        child->KillAll();
        ended = true;
        break;
      case ChildEvent::Kind::kMemory:
        record.memory_reached = std::stoull(event.line);
        record.memory_bound = options.memory_bound;
        child->KillAll();
        ended = true;
        break;
      case ChildEvent::Kind::kChannelLost:
        record.channel_lost = event.line;
        break;
      case ChildEvent::Kind::kSecondProcess:
        record.second_process = ReturnedCall(event.line);
        break;
      case ChildEvent::Kind::kInterrupted:
        record.interrupted = true;
        child->KillAll();
        ended = true;
        break;
    }
    // Nothing more the child says counts once it has lost its thread or its channel, or another
    // process speaks as it.
    if (!ended && (record.thread_ended || record.channel_lost || record.second_process)) {
      child->KillAll();
      ended = true;
    }
  }
  record.end = EndOf(*child, !record.missed_limit && !record.memory_reached && !record.interrupted);
  if (!record.reply) {
    record.helpers = child->Helpers();
  }
  record.output = LastLines(child->OutputTail());
  return record;
}

Verdict VerdictOf(const ChildRecord& record, bool judge_helpers) {
  Verdict verdict;
  if (record.memory_reached) {
    verdict = {Result::kBroken, Cause::kMemory,
               "the process grew to " + MebibytesText(*record.memory_reached) + ", past its " +
                   MebibytesText(record.memory_bound) + " bound" + Where(record) +
                   ", and was ended"};
  } else if (record.thread_ended) {
    verdict = ThreadEndedVerdict(record);
  } else if (record.channel_lost) {
    verdict = ChannelLostVerdict(record);
  } else if (record.second_process) {
    verdict = SecondProcessVerdict(record);
  } else if (record.missed_limit && !record.reply) {
    verdict = MissedVerdict(record);
  } else if (record.reply) {
    // How the process ended after its reply is the library's unload, judged apart.
    verdict = ReplyVerdict(record, judge_helpers);
  } else if (!record.last_call && !record.reply) {
    // The library was never loaded: the child's end is device-check's own failure.
    verdict = InternalVerdict("the check's process ended before it loaded the library, with " +
                              record.end.description);
  } else if (record.end.how == ChildEnd::How::kExited) {
    verdict = {Result::kBroken, Cause::kExit,
               "the process ended by itself, with " + record.end.description + "," + Where(record)};
  } else if (record.end.how == ChildEnd::How::kCrashed) {
    verdict = {Result::kBroken, Cause::kCrash, record.end.description + Where(record)};
  } else {
    verdict = InternalVerdict("the child process was ended" + Where(record));
  }
  if (!verdict.call && CallInProgress(record) && !Loading(record)) {
    verdict.call = record.last_call;
    verdict.call_number = record.calls;
  }
  verdict.output = record.output;
  return verdict;
}

std::optional<Verdict> UnloadVerdictOf(const ChildRecord& record) {
  // A child ended for what its calls did is not there to unload.
  if (!record.reply || record.interrupted || record.memory_reached || record.thread_ended ||
      record.channel_lost || record.second_process) {
    return std::nullopt;
  }
  const std::string when =
      " as the process ended after its calls had returned, in the library's "
      "unload or exit handlers: a panel would do the same each time it closes";
  Verdict verdict;
  if (record.missed_limit || record.end.how == ChildEnd::How::kKilled) {
    verdict = {Result::kBroken, Cause::kHang,
               "the process had not ended " + SecondsText(kOwnWorkLimit) +
                   " after its calls had returned, and was ended: the library's unload or exit "
                   "handlers hang, and a panel would hang each time it closes"};
  } else if (record.end.how == ChildEnd::How::kCrashed) {
    verdict = {Result::kBroken, Cause::kCrash, record.end.description + when};
  } else if (record.end.code != 0) {
    verdict = {Result::kBroken, Cause::kExit,
               "the process ended with " + record.end.description + when};
  } else {
    return std::nullopt;
  }
  verdict.output = record.output;
  return verdict;
}

Verdict InternalVerdict(const std::string& what) {
  return {Result::kBroken, Cause::kInternal, "device-check itself failed: " + what};
}

// Walks backwards from the end, one line a round, until it has three lines or reaches the start.
// For "a\n\nb\n" it meets an empty piece, "b", an empty piece and "a", and returns "a" and "b".
std::vector<std::string> LastLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t end = output.size();
  while (end > 0 && lines.size() < kEvidenceLines) {
    const size_t start = output.rfind('\n', end - 1);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    std::string line = output.substr(first, end - first);
    // A carriage return becomes a space, so a blank line that ends in CR LF is still dropped as
    // blank.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\t'; }, ' ');
    if (line.size() > kEvidenceWidth) {
      // Cut where no UTF-8 sequence is split.
      size_t cut = kEvidenceWidth;
      // Bytes of the form 10xxxxxx continue a character. When a two-byte character fills positions
      // 159 and 160, the cut moves back to 159 and the whole character is left out.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) {
        --cut;
      }
      line = line.substr(0, cut) + "...";
    }
    if (line.find_first_not_of(' ') != std::string::npos) {
      // Put at the front, because the lines are found last to first and returned in the order they
      // were printed.
      lines.insert(lines.begin(), std::move(line));
    }
    end = start == std::string::npos ? 0 : start;
  }
  return lines;
}

}  // namespace check
