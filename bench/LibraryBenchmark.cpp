// What the library's calls cost against a real device-server: the Connected() round trip
// beside a bare Unix-socket ping-pong, and one-way SetData() beside bare one-way writes, each
// pair in alternating short blocks within one run. First as the scheduler places the
// processes, then with this one, the server and the bare peers on one core, which gives the
// goals' figures: a wake-up on another core costs from about 5 to about 70 us by where and how
// deeply idle that core is, and the server and a bare peer need not be placed alike, while on
// one core every wake-up is the same switch for both.
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Calls.h"
#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/ServerHarness.h"

namespace {

using bench::kOneWayCallsABlock;
// The size of a SetData request on the wire, so the bare writes move as many bytes.
constexpr size_t kRequestSize = 12;
// Connected() is to take at most this many times the bare ping-pong.
constexpr double kRoundTripGoal = 1.25;
// SetData() throughput is to be at least this share of the bare one-way writes'.
constexpr double kThroughputGoal = 0.5;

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
// every 4 bytes, or, given block_bytes, answers one byte each time it has read that many.
class BarePeer {
 public:
  explicit BarePeer(size_t block_bytes = 0) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      block_bytes > 0 ? Sink(fds[1], block_bytes) : Echo(fds[1]);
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
  static void Sink(int fd, size_t block_bytes) {
    std::vector<char> chunk(4096);
    size_t owed = block_bytes;
    ssize_t got = 0;
    while ((got = read(fd, chunk.data(), std::min(chunk.size(), owed))) > 0) {
      owed -= static_cast<size_t>(got);
      if (owed == 0) {
        const char done = 1;
        WriteAll(fd, &done, 1);
        owed = block_bytes;
      }
    }
  }

  int fd_ = -1;
  pid_t pid_ = -1;
};

void PingPong(const BarePeer& peer) {
  std::array<char, 4> message{};
  WriteAll(peer.fd(), message.data(), message.size());
  ReadAll(peer.fd(), message.data(), message.size());
}

void Connected(device::Device& device) {
  if (!device.Connected()) {
    throw std::runtime_error("the server stopped answering");
  }
}

void SetData(device::Device& device, int call) { device.SetData(1 + call % 512, call % 256); }

// How the processes are placed, for the figures' names.
struct Placement {
  const char* name;
  bool goals;  // the goals' verdicts are given on this placement
};

void RoundTrips(device::Device& device, const Placement& placement) {
  const BarePeer peer;
  const double ratio = bench::CompareRoundTrips(
      std::string("Connected() round trip, ") + placement.name, "bare socket ping-pong",
      [&] { Connected(device); }, [&] { PingPong(peer); });
  if (placement.goals) {
    bench::PrintVerdict("Connected() round trip, within 1.25x of a bare socket ping-pong", ratio,
                        kRoundTripGoal, ratio <= kRoundTripGoal, "x");
  }
}

void OneWayCalls(device::Device& device, const Placement& placement) {
  const BarePeer peer(kOneWayCallsABlock * kRequestSize);
  const std::array<char, kRequestSize> request{};
  const double share = bench::CompareOneWay(
      placement.name, "bare one-way write",
      {[&](int call) { SetData(device, call); }, [&] { Connected(device); }},
      {[&](int /*call*/) { WriteAll(peer.fd(), request.data(), request.size()); },
       [&] {
         char done;
         ReadAll(peer.fd(), &done, 1);
       }});
  if (placement.goals) {
    bench::PrintVerdict("SetData() throughput, at least half of bare one-way writes", share,
                        kThroughputGoal, share >= kThroughputGoal, "x");
  }
}

// Puts this process, the server and the children forked from now on on the core this process
// runs on.
int PinToThisCore(pid_t server) {
  const int core = sched_getcpu();
  if (core < 0) {
    throw std::runtime_error("cannot tell the core this process runs on");
  }
  cpu_set_t one_core;
  CPU_ZERO(&one_core);
  CPU_SET(static_cast<size_t>(core), &one_core);
  if (sched_setaffinity(0, sizeof(one_core), &one_core) != 0 ||
      sched_setaffinity(server, sizeof(one_core), &one_core) != 0) {
    throw std::runtime_error("cannot put the processes on one core");
  }
  return core;
}

}  // namespace

int main() {
  try {
    test_support::LibraryServer server;
    const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
    if (!device->Connected()) {
      std::fprintf(stderr, "library-benchmark: the server did not answer\n");
      return 1;
    }
    const Placement scheduled{"unpinned", false};
    RoundTrips(*device, scheduled);
    OneWayCalls(*device, scheduled);
    const int core = PinToThisCore(server.process().pid());
    std::printf("On core %d from here on: this process, the server and the bare peers\n", core);
    const Placement pinned{"one core", true};
    RoundTrips(*device, pinned);
    OneWayCalls(*device, pinned);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "library-benchmark: %s\n", error.what());
    return 1;
  }
}
