// Start and stop, over and over, as a person pressing Start and Stop does: what the process holds
// must not keep growing.
#include <array>
#include <optional>
#include <thread>

#include "check/CallBudget.h"
#include "check/Checks.h"
#include "check/Platform.h"

namespace check {
namespace {

// Enough cycles for the library's first allocations and connections to settle first, and for a
// leak of one thing a cycle to show in both halves of the rest.
constexpr int kSettlingCycles = 10;
constexpr int kHalfCycles = 100;
constexpr int kAllCycles = kSettlingCycles + 2 * kHalfCycles;
constexpr int kCallsACycle = 5;
// Far more than a library whose calls take a millisecond needs; a slower one has this many
// bounds on a call.
constexpr Milliseconds kBudget{20000};
constexpr double kBudgetInCallBounds = 5;
// A thread or process that the library ends a moment after StopDevice is given this long before
// each count, so that the counts do not hang on scheduling.
constexpr auto kSettleBeforeCount = std::chrono::milliseconds(250);
// Memory in pages grows in steps of the allocator's; less than this a cycle, in both halves, is
// no leak worth a line. The allocator counts to the byte, and its own caches move that count by
// a few bytes a cycle: one small allocation a cycle, in both halves, is still growth to mention.
constexpr double kMemoryLeakPerCycle = 1024;
constexpr double kHeapGrowthPerCycle = 32;

#ifdef _WIN32
constexpr const char* kHandlesName = "handles";
#else
constexpr const char* kHandlesName = "file descriptors";
#endif

void Cycle(ContractCalls& calls) {
  calls.StartDevice();
  calls.SetChannelCount(512);
  calls.SetAllData(255);
  calls.SetData(1, 0);
  calls.StopDevice();
}

// The counts after that many more cycles, or nothing when the budget was spent first.
std::optional<ResourceCounts> CountAfter(ContractCalls& calls, int cycles, const CallBudget& budget,
                                         int& made) {
  for (int i = 0; i < cycles; ++i) {
    if (budget.spent()) {
      return std::nullopt;
    }
    Cycle(calls);
    ++made;
  }
  std::this_thread::sleep_for(kSettleBeforeCount);
  return CountResources();
}

// A leak that fast is named at once; a library too slow for the cycles only gets a warning.
Verdict TooFewCycles(int made, const CallBudget& budget) {
  const std::string stopped =
      "stopped after " + std::to_string(made) + " of " + std::to_string(kAllCycles) + " cycles (" +
      std::to_string(made * kCallsACycle) + " calls): " + budget.SpentText();
  if (budget.grown()) {
    return {Result::kBroken,
            stopped + ", a leak of about " +
                MebibytesText(static_cast<uint64_t>(budget.GrowthBytes() / std::max(made, 1))) +
                " a cycle"};
  }
  return {Result::kWarning, stopped + ", too few cycles to tell a leak"};
}

struct Growth {
  const char* name;
  int64_t first_half;
  int64_t second_half;

  int64_t total() const { return first_half + second_half; }
  double per_cycle() const { return static_cast<double>(total()) / (2 * kHalfCycles); }
  bool keeps_growing(double least_per_cycle) const {
    return first_half > 0 && second_half > 0 && per_cycle() >= least_per_cycle;
  }
  std::string text() const {
    std::string growth = (total() >= 0 ? "+" : "") + std::to_string(total());
    if (keeps_growing(0)) {
      growth += " (" + NumberText(per_cycle()) + " a cycle)";
    }
    return std::string(name) + " " + growth;
  }
};

Growth GrowthOf(const char* name, int64_t ResourceCounts::*field, const ResourceCounts& settled,
                const ResourceCounts& half, const ResourceCounts& end) {
  return {name, half.*field - settled.*field, end.*field - half.*field};
}

}  // namespace

Verdict CheckStartStopCycles(ContractCalls& calls, Milliseconds bound) {
  const CallBudget budget(kBudget, kBudgetInCallBounds, bound);
  // The count's own first allocations, such as its file buffers, are not the library's.
  CountResources();
  CountResources();
  int made = 0;
  std::array<ResourceCounts, 3> counts;
  for (size_t phase = 0; phase < counts.size(); ++phase) {
    const std::optional<ResourceCounts> counted =
        CountAfter(calls, phase == 0 ? kSettlingCycles : kHalfCycles, budget, made);
    if (!counted) {
      return TooFewCycles(made, budget);
    }
    counts[phase] = *counted;
  }
  const auto& [settled, half, end] = counts;
  const Growth handles = GrowthOf(kHandlesName, &ResourceCounts::handles, settled, half, end);
  const Growth threads = GrowthOf("threads", &ResourceCounts::threads, settled, half, end);
  const Growth processes =
      GrowthOf("child processes", &ResourceCounts::child_processes, settled, half, end);
  const Growth memory = GrowthOf("memory bytes", &ResourceCounts::memory_bytes, settled, half, end);
  const Growth heap = GrowthOf("heap bytes", &ResourceCounts::heap_bytes, settled, half, end);
  const std::string figures = "over " + std::to_string(2 * kHalfCycles) +
                              " cycles: " + handles.text() + ", " + threads.text() + ", " +
                              processes.text() + ", " + memory.text() + ", " + heap.text();
  const bool things_leak =
      handles.keeps_growing(0.5) || threads.keeps_growing(0.5) || processes.keeps_growing(0.5);
  if (things_leak || memory.keeps_growing(kMemoryLeakPerCycle) ||
      heap.keeps_growing(kMemoryLeakPerCycle)) {
    return {Result::kBroken, figures};
  }
  // Slower growth in both halves may be a leak of one thing every few cycles, or of a few bytes
  // every cycle.
  if (handles.keeps_growing(0) || threads.keeps_growing(0) || processes.keeps_growing(0) ||
      heap.keeps_growing(kHeapGrowthPerCycle)) {
    return {Result::kWarning, figures};
  }
  return {Result::kHeld, figures};
}

}  // namespace check
