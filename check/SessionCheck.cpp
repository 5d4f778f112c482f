// The library used as the panel uses it, for long enough that what it does after its calls
// have returned shows: a timer's signal, a thread's crash, a packet written late, a thread that
// outlives StopDevice. Each wait is fixed, so that a fault shows the same way every run.
#include <algorithm>
#include <thread>

#include "check/Checks.h"
#include "check/IrBytes.h"
#include "check/Platform.h"

namespace check {
namespace {

// The panel's IR timer, for three seconds; a GetIrCode slow enough to stretch them to twice
// that ends the polls there.
constexpr auto kPollInterval = std::chrono::milliseconds(150);
constexpr int kPolls = 20;
constexpr auto kLongestPolling = 2 * kPolls * kPollInterval;
// How long a thread of the library's may take to end after StopDevice.
constexpr auto kThreadGrace = std::chrono::milliseconds(500);

// The threads that did not run before, by name, sorted.
std::vector<std::string> NewThreads(const std::vector<ThreadInfo>& before) {
  std::vector<std::string> names;
  for (const ThreadInfo& thread : OtherThreads()) {
    const bool old = std::any_of(before.begin(), before.end(), [&thread](const ThreadInfo& seen) {
      return seen.id == thread.id;
    });
    if (!old) {
      names.push_back(thread.name.empty() ? "(unnamed)" : thread.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The first poll whose bytes changed after its call returned, as evidence; empty when none did.
std::string LateWrite(const std::vector<GuardedBytes*>& polls) {
  for (size_t i = 0; i < polls.size(); ++i) {
    const std::vector<int> changed = polls[i]->BytesChangedSinceSeal();
    if (!changed.empty() || polls[i]->GuardsChangedSinceSeal()) {
      const std::string what = changed.empty() ? "guard bytes around the eight were"
                               : changed.size() == 1
                                   ? "byte " + ByteNumbersText(changed) + " of the eight was"
                                   : "bytes " + ByteNumbersText(changed) + " of the eight were";
      return "GetIrCode() of poll " + std::to_string(i + 1) + " had returned when " + what +
             " written, into memory a caller no longer owns";
    }
  }
  return {};
}

}  // namespace

Verdict CheckSession(ContractCalls& calls) {
  const std::vector<ThreadInfo> before = OtherThreads();
  calls.StartDevice();
  calls.SetChannelCount(512);
  std::vector<GuardedBytes*> polls;
  int packets = 0;
  const auto polling_ends = std::chrono::steady_clock::now() + kLongestPolling;
  for (int poll = 0;
       poll < kPolls && (poll == 0 || std::chrono::steady_clock::now() < polling_ends); ++poll) {
    polls.push_back(&GuardedBytes::Kept());
    packets += calls.GetIrCode(polls.back()->Addresses()).raw != 0 ? 1 : 0;
    polls.back()->Seal();
    std::this_thread::sleep_for(kPollInterval);
  }
  calls.StopDevice();
  std::this_thread::sleep_for(kThreadGrace);
  const std::string late = LateWrite(polls);
  if (!late.empty()) {
    return {Result::kBroken, late};
  }
  const std::vector<std::string> threads = NewThreads(before);
  const std::string session =
      "StartDevice, SetChannelCount(512), GetIrCode every 150 ms " + std::to_string(polls.size()) +
      " times (" + std::to_string(packets) + " true" +
      (polls.size() < kPolls ? ", the polls stopped at 6 s" : "") + "), StopDevice";
  if (!threads.empty()) {
    return {Result::kWarning,
            session + "; " + std::to_string(threads.size()) +
                (threads.size() == 1 ? " thread" : " threads") +
                " the library started still running 0.5 s after StopDevice: " + Joined(threads)};
  }
  return {Result::kHeld, session + "; no signal, crash or late write followed the calls"};
}

}  // namespace check
