// What one Connected() call costs against a real device-server on this machine: prints the
// median and the 99th percentile of single calls through the panel's binding.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include "ServerHarness.h"
#include "device/LibraryDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpCalls = 1000;
constexpr int kTimedCalls = 20000;

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// Times each call on its own; empty when any call found no server.
std::vector<Clock::duration> TimeConnectedCalls(device::Device& device) {
  std::vector<Clock::duration> samples;
  samples.reserve(kTimedCalls);
  for (int i = 0; i < kWarmUpCalls + kTimedCalls; ++i) {
    const Clock::time_point start = Clock::now();
    const bool connected = device.Connected();
    const Clock::duration took = Clock::now() - start;
    if (!connected) {
      return {};
    }
    if (i >= kWarmUpCalls) {
      samples.push_back(took);
    }
  }
  return samples;
}

}  // namespace

int main() {
  try {
    const harness::TempFolder folder;
    const std::string socket = folder.File("device.sock");
    const harness::ServerProcess server(socket);
    setenv("Z7315D_SOCKET", socket.c_str(), 1);
    const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);

    std::vector<Clock::duration> samples = TimeConnectedCalls(*device);
    if (samples.empty()) {
      std::fprintf(stderr, "connected-benchmark: the server did not answer\n");
      return 1;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("Connected(): %d calls, median %.1f us, 99th percentile %.1f us, max %.1f us\n",
                kTimedCalls, Microseconds(samples[samples.size() / 2]),
                Microseconds(samples[samples.size() * 99 / 100]), Microseconds(samples.back()));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "connected-benchmark: %s\n", error.what());
    return 1;
  }
}
