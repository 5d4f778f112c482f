// Each call judged against the contract: on the caller's side (one thread, one call at a time,
// arguments in range, eight distinct addresses) and on the library's (a truth byte of 0 or 1,
// no packet written on false, no call slower than the bound).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/Call.h"

namespace trace {

enum class Side : uint8_t { kCaller, kLibrary };

struct Note {
  // A short fixed name: second-thread, overlap, count-range, channel-range, level-range,
  // same-address, null-address, truth-byte, written-on-false, slow.
  std::string_view kind;
  Side side;
  std::string text;
};

struct JudgedCall {
  Call call;
  std::vector<Note> notes;
};

class Judge {
 public:
  explicit Judge(int64_t slow_ns) : slow_ns_(slow_ns) {}

  // The calls judged so far, in the order they came, as soon as each can be judged: a SetData
  // above the count waits for the process's next call, which may be the lower count it was
  // made just before.
  std::vector<JudgedCall> Add(const Call& call);
  // The calls still waiting, judged as if none came after them.
  std::vector<JudgedCall> Finish();

 private:
  struct Process {
    uint64_t first_thread = 0;
    std::optional<int32_t> count;
    // The SetData waiting in waiting_ for this process's next call.
    std::optional<size_t> held;
  };
  struct Waiting {
    JudgedCall judged;
    bool held;
  };

  void NoteCaller(const Call& call, Process& process, std::vector<Note>& notes);
  void NoteLibrary(const Call& call, std::vector<Note>& notes) const;
  std::vector<JudgedCall> Release();

  int64_t slow_ns_;
  std::map<uint32_t, Process> processes_;
  std::deque<Waiting> waiting_;
  size_t released_ = 0;
};

// Every note kind, in the order the summary counts them.
const std::vector<std::string_view>& NoteKinds();

}  // namespace trace
