// Start and stop, over and over, as a person pressing Start and Stop does: what the process holds
// must not keep growing.
#include "check/Checks.h"
#include "check/Platform.h"

namespace check {
namespace {

// Enough cycles for the library's first allocations and connections to settle first, and for a
// leak of one thing a cycle to show in both halves of the rest.
constexpr int kSettlingCycles = 10;
constexpr int kHalfCycles = 100;
// Memory is counted in pages and grows in steps of its allocator; less than this a cycle, in
// both halves, is not a leak worth a line.
constexpr double kMemoryLeakPerCycle = 1024;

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

void Cycles(ContractCalls& calls, int count) {
  for (int i = 0; i < count; ++i) {
    Cycle(calls);
  }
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

}  // namespace

Verdict CheckStartStopCycles(ContractCalls& calls) {
  Cycles(calls, kSettlingCycles);
  const ResourceCounts settled = CountResources();
  Cycles(calls, kHalfCycles);
  const ResourceCounts half = CountResources();
  Cycles(calls, kHalfCycles);
  const ResourceCounts end = CountResources();
  const Growth handles{kHandlesName, half.handles - settled.handles, end.handles - half.handles};
  const Growth threads{"threads", half.threads - settled.threads, end.threads - half.threads};
  const Growth memory{"memory bytes", half.memory_bytes - settled.memory_bytes,
                      end.memory_bytes - half.memory_bytes};
  const std::string figures = "over " + std::to_string(2 * kHalfCycles) +
                              " cycles: " + handles.text() + ", " + threads.text() + ", " +
                              memory.text();
  if (handles.keeps_growing(0.5) || threads.keeps_growing(0.5) ||
      memory.keeps_growing(kMemoryLeakPerCycle)) {
    return {Result::kBroken, figures};
  }
  // Slower growth in both halves may be a leak of one thing every few cycles.
  if (handles.keeps_growing(0) || threads.keeps_growing(0)) {
    return {Result::kWarning, figures};
  }
  return {Result::kHeld, figures};
}

}  // namespace check
