// A trace's entries as device-trace prints them: one line a call as strace prints it (time,
// thread, the call, its result, its duration, then its notes), or one JSON object a line, and
// the table a function that --summary prints.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "trace/Judge.h"
#include "trace/TraceLine.h"

namespace trace {

enum class Output : uint8_t { kText, kJson, kSummary };

class TraceView {
 public:
  TraceView(std::ostream& out, Output output, int64_t slow_ns);

  void Add(const Entry& entry);
  // Prints the calls still waiting to be judged and, for --summary, the table.
  void Finish();
  // The table --summary prints, of the calls judged so far.
  void PrintSummary(std::ostream& out);

 private:
  struct Times {
    uint64_t calls = 0;
    uint64_t errors = 0;
    uint64_t noted = 0;
    std::vector<int64_t> durations_ns;
  };

  void Print(const JudgedCall& judged);
  void PrintEvent(const Entry& entry);
  void Count(const JudgedCall& judged);
  std::string TimeOf(const Call& call) const;
  int64_t WallNsOf(const Call& call) const;

  std::ostream& out_;
  Output output_;
  Judge judge_;
  std::map<uint32_t, ProcessStart> processes_;
  std::map<Function, Times> times_;
  std::map<std::string_view, uint64_t> notes_;
  uint64_t dropped_ = 0;
};

// The call as text: SetData(16, 128), GetIrCode(0x..., ...).
std::string CallText(const Call& call);
// Its result as text: "-", "1 (true)", "0x80 (true)", "300", with GetIrCode's packet in decimal
// and hex when it holds one.
std::string ResultText(const Call& call);
// Whether its result says the library could not do it: a false Connected or EnterBootBlock, or
// no channels from GetMaxChanel.
bool IsError(const Call& call);

}  // namespace trace
