#include "trace/Judge.h"

#include <array>
#include <cstdio>

#include "protocol/Protocol.h"

namespace trace {
namespace {

std::string ChannelNote(int32_t channel, const std::optional<int32_t>& count) {
  if (!count) {
    return "channel " + std::to_string(channel) + " before any SetChannelCount";
  }
  return "channel " + std::to_string(channel) + " outside 1.." + std::to_string(*count);
}

bool ChannelWithin(int32_t channel, const std::optional<int32_t>& count) {
  return count && channel >= 1 && channel <= *count;
}

void NoteLevel(int32_t level, std::vector<Note>& notes) {
  if (!protocol::IsLevel(level)) {
    notes.push_back(
        {"level-range", Side::kCaller, "level " + std::to_string(level) + " outside 0..255"});
  }
}

void NoteAddresses(const Call& call, std::vector<Note>& notes) {
  std::array<bool, 8> told{};
  for (size_t i = 0; i < call.addresses.size(); ++i) {
    if (call.addresses[i] == 0) {
      notes.push_back({"null-address", Side::kCaller,
                       "the address of byte " + std::to_string(i + 1) + " is null"});
      continue;
    }
    if (told[i]) {
      continue;
    }
    std::string bytes = std::to_string(i + 1);
    bool shared = false;
    for (size_t j = i + 1; j < call.addresses.size(); ++j) {
      if (call.addresses[i] == call.addresses[j]) {
        told[j] = shared = true;
        bytes += ", " + std::to_string(j + 1);
      }
    }
    if (shared) {
      notes.push_back(
          {"same-address", Side::kCaller, "bytes " + bytes + " are handed one address"});
    }
  }
}

}  // namespace

const std::vector<std::string_view>& NoteKinds() {
  static const std::vector<std::string_view> kKinds{
      "second-thread", "overlap",      "count-range", "channel-range",    "level-range",
      "same-address",  "null-address", "truth-byte",  "written-on-false", "slow"};
  return kKinds;
}

void Judge::NoteCaller(const Call& call, Process& process, std::vector<Note>& notes) {
  if (call.thread != process.first_thread) {
    notes.push_back({"second-thread", Side::kCaller,
                     "from thread " + std::to_string(call.thread) + ", not " +
                         std::to_string(process.first_thread) + " that made the first call"});
  }
  if (call.inside > 0) {
    notes.push_back({"overlap", Side::kCaller,
                     "made while " + std::to_string(call.inside) +
                         (call.inside == 1 ? " other call was" : " other calls were") +
                         " inside the library"});
  }
  switch (call.function) {
    case Function::kSetChannelCount: {
      const int32_t count = call.arguments[0];
      if (!protocol::IsChannel(count)) {
        notes.push_back({"count-range", Side::kCaller,
                         "count " + std::to_string(count) + " outside 1.." +
                             std::to_string(protocol::kChannelCount)});
      } else {
        process.count = count;
      }
      break;
    }
    case Function::kSetData:
      NoteLevel(call.arguments[1], notes);
      break;
    case Function::kSetAllData:
      NoteLevel(call.arguments[0], notes);
      break;
    case Function::kGetIrCode:
      NoteAddresses(call, notes);
      break;
    default:
      break;
  }
}

void Judge::NoteLibrary(const Call& call, std::vector<Note>& notes) const {
  if (AnswerOf(call.function) == Answer::kTruth && call.result > 1) {
    notes.push_back({"truth-byte", Side::kLibrary,
                     "the truth byte " + std::to_string(call.result) + " is neither 0 nor 1"});
  }
  if (call.function == Function::kGetIrCode && call.result == 0 && call.before != call.after) {
    notes.push_back({"written-on-false", Side::kLibrary, "an IR packet was written on false"});
  }
  if (call.duration_ns > slow_ns_) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", static_cast<double>(slow_ns_) / 1e6);
    notes.push_back({"slow", Side::kLibrary, "slower than " + std::string(bound) + " ms"});
  }
}

std::vector<JudgedCall> Judge::Add(const Call& call) {
  const bool first = !processes_.contains(call.process);
  Process& process = processes_[call.process];
  if (first) {
    process.first_thread = call.thread;
  }
  if (process.held) {
    Waiting& held = waiting_[*process.held - released_];
    const int32_t channel = held.judged.call.arguments[0];
    const bool lower_count_next = call.function == Function::kSetChannelCount &&
                                  protocol::IsChannel(call.arguments[0]) && channel >= 1 &&
                                  channel <= call.arguments[0];
    if (!lower_count_next) {
      held.judged.notes.push_back(
          {"channel-range", Side::kCaller, ChannelNote(channel, process.count)});
    }
    held.held = false;
    process.held.reset();
  }
  JudgedCall judged{call, {}};
  const std::optional<int32_t> count_before = process.count;
  NoteCaller(call, process, judged.notes);
  NoteLibrary(call, judged.notes);
  const bool hold =
      call.function == Function::kSetData && !ChannelWithin(call.arguments[0], count_before);
  if (hold) {
    process.held = released_ + waiting_.size();
  }
  waiting_.push_back({std::move(judged), hold});
  return Release();
}

std::vector<JudgedCall> Judge::Release() {
  std::vector<JudgedCall> ready;
  while (!waiting_.empty() && !waiting_.front().held) {
    ready.push_back(std::move(waiting_.front().judged));
    waiting_.pop_front();
    ++released_;
  }
  return ready;
}

std::vector<JudgedCall> Judge::Finish() {
  for (auto& [id, process] : processes_) {
    if (process.held) {
      Waiting& held = waiting_[*process.held - released_];
      held.judged.notes.push_back({"channel-range", Side::kCaller,
                                   ChannelNote(held.judged.call.arguments[0], process.count)});
      held.held = false;
      process.held.reset();
    }
  }
  return Release();
}

}  // namespace trace
