// What recording costs the traced program: SetData() throughput and the Connected() round trip
// through the trace library beside the same calls straight to the stand-in, against one real
// device-server, in alternating blocks; and whether SetData() paced at 100,000 calls a second
// loses a call. All on one core, this process, the trace's writer and the server, as
// library-benchmark's goals are, so that every wake-up is the same switch for both.
#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Calls.h"
#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/ServerHarness.h"

namespace {

constexpr double kThroughputGoal = 0.9;
constexpr double kRoundTripGoal = 1.05;
constexpr int kPacedRate = 100'000;
constexpr int kPacedCalls = 200'000;

void Connected(device::Device& device) {
  if (!device.Connected()) {
    throw std::runtime_error("the server stopped answering");
  }
}

void PinToThisCore(pid_t server) {
  cpu_set_t one_core;
  CPU_ZERO(&one_core);
  CPU_SET(static_cast<size_t>(sched_getcpu()), &one_core);
  if (sched_setaffinity(0, sizeof(one_core), &one_core) != 0 ||
      sched_setaffinity(server, sizeof(one_core), &one_core) != 0) {
    throw std::runtime_error("cannot put the processes on one core");
  }
}

// SetData() calls at the rate, each started on its slot; returns the rate reached.
double Paced(device::Device& device) {
  using bench::Clock;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / kPacedRate);
  const Clock::time_point start = Clock::now();
  for (int call = 0; call < kPacedCalls; ++call) {
    while (Clock::now() < start + call * period) {
    }
    device.SetData(1 + call % 512, call % 256);
  }
  Connected(device);
  return kPacedCalls / std::chrono::duration<double>(Clock::now() - start).count();
}

// The calls the trace file says were dropped, and the calls it holds.
struct Kept {
  long calls = 0;
  long dropped = 0;
};

Kept Count(const std::string& file) {
  std::ifstream trace(file);
  Kept kept;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("call ", 0) == 0) {
      ++kept.calls;
    } else if (line.rfind("dropped ", 0) == 0) {
      kept.dropped += std::stol(line.substr(line.find(' ', 8) + 1));
    }
  }
  return kept;
}

}  // namespace

int main() {
  try {
    test_support::LibraryServer server;
    const test_support::TempFolder folder;
    PinToThisCore(server.process().pid());
    const std::string busy_file = folder.File("busy.trace");
    setenv("Z7315D_TRACE_LIBRARY", DEVICE_LIBRARY, 1);
    setenv("Z7315D_TRACE_FILE", busy_file.c_str(), 1);
    const auto direct = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
    auto traced = device::LibraryDevice::BindFile(TRACE_LIBRARY);
    Connected(*direct);
    Connected(*traced);

    const double round_trip = bench::CompareRoundTrips(
        "Connected() through the trace", "Connected() without it", [&] { Connected(*traced); },
        [&] { Connected(*direct); });
    bench::PrintVerdict("Connected() round trip through the trace, within 1.05x of without",
                        round_trip, kRoundTripGoal, round_trip <= kRoundTripGoal, "x");
    const double share =
        bench::CompareOneWay("through the trace", "SetData() without it",
                             {[&](int call) { traced->SetData(1 + call % 512, call % 256); },
                              [&] { Connected(*traced); }},
                             {[&](int call) { direct->SetData(1 + call % 512, call % 256); },
                              [&] { Connected(*direct); }});
    bench::PrintVerdict("SetData() throughput through the trace, at least 0.9x of without", share,
                        kThroughputGoal, share >= kThroughputGoal, "x");

    // A trace of its own for the paced calls: unloading the library writes its last calls.
    traced.reset();
    const std::string paced_file = folder.File("paced.trace");
    setenv("Z7315D_TRACE_FILE", paced_file.c_str(), 1);
    traced = device::LibraryDevice::BindFile(TRACE_LIBRARY);
    const double rate = Paced(*traced);
    traced.reset();
    const Kept kept = Count(paced_file);
    std::printf(
        "SetData() paced through the trace  %d calls at %.0f calls/s: %ld kept, %ld "
        "dropped\n",
        kPacedCalls, rate, kept.calls, kept.dropped);
    bench::PrintVerdict(
        "SetData() through the trace at 100,000 calls/s, none dropped",
        static_cast<double>(kept.dropped), 0, kept.dropped == 0, " calls",
        "; " + std::to_string(kept.calls) + " kept at " + bench::Fixed(rate, 0) + " calls/s");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trace-benchmark: %s\n", error.what());
    return 1;
  }
}
