// What the library's calls cost against a real device-server: the Connected() round trip
// beside a bare Unix-socket ping-pong, and one-way SetData() beside bare one-way writes, all
// in one run.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/ServerHarness.h"

namespace {

using bench::Clock;

constexpr int kWarmUpCalls = 1000;
constexpr int kRoundTrips = 20000;
constexpr int kOneWayCalls = 200000;
// The size of a SetData request on the wire, so the bare writes move as many bytes.
constexpr size_t kRequestSize = 12;
// SetData() throughput is to be at least this share of the bare one-way writes'.
constexpr double kThroughputGoal = 0.5;

// Times each call on its own after a warm-up.
std::vector<double> TimeEach(int count, const std::function<void()>& call) {
  for (int i = 0; i < kWarmUpCalls; ++i) {
    call();
  }
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Clock::time_point start = Clock::now();
    call();
    samples.push_back(bench::Microseconds(Clock::now() - start));
  }
  return samples;
}

void WriteAll(int fd, const void* data, size_t size) {
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    throw std::runtime_error("write to the bare peer failed");
  }
}

void ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) {
      throw std::runtime_error("read from the bare peer failed");
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
}

// A child process on the other end of a socket pair, the least a server can be: it echoes
// every 4 bytes, or, given sink_bytes, reads that many bytes and then answers one byte.
class BarePeer {
 public:
  explicit BarePeer(size_t sink_bytes = 0) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      sink_bytes > 0 ? Sink(fds[1], sink_bytes) : Echo(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~BarePeer() {
    close(fd_);
    waitpid(pid_, nullptr, 0);
  }
  BarePeer(const BarePeer&) = delete;
  BarePeer& operator=(const BarePeer&) = delete;

  int fd() const { return fd_; }

 private:
  static void Echo(int fd) {
    std::array<char, 4> message;
    while (read(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size()) &&
           write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
    }
  }
  static void Sink(int fd, size_t bytes) {
    std::vector<char> chunk(4096);
    while (bytes > 0) {
      const ssize_t got = read(fd, chunk.data(), chunk.size());
      if (got <= 0) {
        return;
      }
      bytes -= static_cast<size_t>(got);
    }
    const char done = 1;
    WriteAll(fd, &done, 1);
  }

  int fd_ = -1;
  pid_t pid_ = -1;
};

std::vector<double> BarePingPong() {
  const BarePeer peer;
  std::array<char, 4> message{};
  return TimeEach(kRoundTrips, [&] {
    WriteAll(peer.fd(), message.data(), message.size());
    ReadAll(peer.fd(), message.data(), message.size());
  });
}

// The per-call samples of one-way writes; total_seconds covers them all until the peer has
// read everything.
std::vector<double> BareOneWay(double& total_seconds) {
  const BarePeer peer((kWarmUpCalls + kOneWayCalls) * kRequestSize);
  const std::array<char, kRequestSize> request{};
  const Clock::time_point start = Clock::now();
  std::vector<double> samples =
      TimeEach(kOneWayCalls, [&] { WriteAll(peer.fd(), request.data(), request.size()); });
  char done;
  ReadAll(peer.fd(), &done, 1);
  total_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return samples;
}

// total_seconds lasts until the server has taken every level, which the Connected() round
// trip at the end proves, since it answers in order.
std::vector<double> SetDataOneWay(device::Device& device, double& total_seconds) {
  int call = 0;
  const Clock::time_point start = Clock::now();
  std::vector<double> samples = TimeEach(kOneWayCalls, [&] {
    device.SetData(1 + call % 512, call % 256);
    ++call;
  });
  if (!device.Connected()) {
    throw std::runtime_error("the server stopped answering");
  }
  total_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return samples;
}

void PrintThroughput(const char* figure, double seconds, const char* reference,
                     double reference_seconds) {
  const double calls = kWarmUpCalls + kOneWayCalls;
  std::printf("%-34s %-12d %9.0f calls/s | %-30s %9.0f calls/s | ratio %.2f\n", figure,
              kOneWayCalls, calls / seconds, reference, calls / reference_seconds,
              reference_seconds / seconds);
}

}  // namespace

int main() {
  try {
    const test_support::LibraryServer server;
    const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
    if (!device->Connected()) {
      std::fprintf(stderr, "library-benchmark: the server did not answer\n");
      return 1;
    }

    const std::vector<double> connected = TimeEach(kRoundTrips, [&] { device->Connected(); });
    const std::vector<double> ping_pong = BarePingPong();
    bench::PrintBeside("Connected() round trip", "bare socket ping-pong",
                       std::to_string(kRoundTrips), bench::Summarize(connected),
                       bench::Summarize(ping_pong), "us");

    double set_data_seconds = 0;
    double bare_seconds = 0;
    const std::vector<double> set_data = SetDataOneWay(*device, set_data_seconds);
    const std::vector<double> bare = BareOneWay(bare_seconds);
    bench::PrintBeside("SetData() one call", "bare one-way write", std::to_string(kOneWayCalls),
                       bench::Summarize(set_data), bench::Summarize(bare), "us");
    PrintThroughput("SetData() throughput", set_data_seconds, "bare one-way write", bare_seconds);
    const double throughput_share = bare_seconds / set_data_seconds;
    bench::PrintVerdict("SetData() throughput, at least half of bare one-way writes",
                        throughput_share, kThroughputGoal, throughput_share >= kThroughputGoal,
                        "x");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "library-benchmark: %s\n", error.what());
    return 1;
  }
}
