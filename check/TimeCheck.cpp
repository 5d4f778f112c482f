// How long each function takes, set against what the panel's window can bear.
#include <algorithm>
#include <cmath>

#include "check/CallBudget.h"
#include "check/Checks.h"

namespace check {
namespace {

// A frame at 60 Hz: a call longer than this at the median makes every slider step stutter.
constexpr Milliseconds kFrame{16};
// A few hundred calls, fewer for a slow function: the calls stop once the check's calls, those
// around the timed ones included, have taken this long, or the bound on one call.
constexpr int kCalls = 300;
constexpr Milliseconds kBudget{1500};

// One timed call of the function, with whatever else a call of it needs around it, such as the
// StopDevice after each timed StartDevice.
Milliseconds TimeOne(ContractCalls& calls, Function function, int index) {
  device::IrPacket packet{};
  switch (function) {
    case Function::kStartDevice: {
      const Milliseconds time = calls.StartDevice();
      calls.StopDevice();
      return time;
    }
    case Function::kStopDevice:
      calls.StartDevice();
      return calls.StopDevice();
    case Function::kSetChannelCount:
      return calls.SetChannelCount(1 + index % 512);
    case Function::kSetData:
      return calls.SetData(1 + index % 512, index % 256);
    case Function::kSetAllData:
      return calls.SetAllData(index % 256);
    case Function::kConnected:
      return calls.Connected().time;
    case Function::kEnterBootBlock:
      return calls.EnterBootBlock().time;
    case Function::kGetMaxChanel:
      return calls.GetMaxChanel().time;
    case Function::kGetIrCode:
      return calls.GetIrCode(packet).time;
  }
  return {};
}

// The output calls and GetIrCode are made on a started device with every channel, as the panel
// makes them.
bool NeedsStartedDevice(Function function) {
  return function == Function::kSetChannelCount || function == Function::kSetData ||
         function == Function::kSetAllData || function == Function::kGetIrCode;
}

// Every call the check made: those timed, their partners, and the started device's own.
int CallsMade(Function function, size_t timed) {
  const bool paired = function == Function::kStartDevice || function == Function::kStopDevice;
  return static_cast<int>(timed) * (paired ? 2 : 1) + (NeedsStartedDevice(function) ? 3 : 0);
}

Milliseconds Percentile(const std::vector<Milliseconds>& sorted, double fraction) {
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

Verdict CheckTime(ContractCalls& calls, Function function, Milliseconds bound) {
  const CallBudget budget(kBudget, 1, bound);
  if (NeedsStartedDevice(function)) {
    calls.StartDevice();
    calls.SetChannelCount(512);
  }
  std::vector<Milliseconds> times;
  do {
    times.push_back(TimeOne(calls, function, static_cast<int>(times.size())));
  } while (static_cast<int>(times.size()) < kCalls && !budget.spent());
  if (NeedsStartedDevice(function)) {
    calls.StopDevice();
  }
  const std::string stopped = static_cast<int>(times.size()) < kCalls
                                  ? " (stopped there, after " +
                                        std::to_string(CallsMade(function, times.size())) +
                                        " calls in all: " + budget.SpentText() + ")"
                                  : "";
  std::sort(times.begin(), times.end());
  const Milliseconds median = Percentile(times, 0.5);
  const Milliseconds largest = times.back();
  const std::string figures =
      std::to_string(times.size()) + (times.size() == 1 ? " call" : " calls") + stopped +
      ": median " + MillisecondsText(median) + ", 99th percentile " +
      MillisecondsText(Percentile(times, 0.99)) + ", largest " + MillisecondsText(largest);
  if (largest > bound) {
    return {Result::kBroken,
            figures + "; longer than the " + SecondsText(bound) + " bound freezes the window"};
  }
  if (median > kFrame) {
    return {Result::kWarning,
            figures + "; longer than a frame (16 ms) at the median, every slider step stutters"};
  }
  return {Result::kHeld, figures};
}

}  // namespace check
