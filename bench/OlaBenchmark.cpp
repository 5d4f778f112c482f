// How fast a change reaches a real olad on this machine, through the library and device-server
// and, for comparison, from a client that talks to olad directly with libola: the latency from
// a change to the value olad holds (median and 99th percentile), and the frames per second olad
// receives while one channel sweeps as fast as the sender can go. Through the library also a
// drag's changes, each from its call's return to the first frame olad hands out with it, which
// is when a light shows it, against the DMX frame time.

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/client/StreamingClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Samples.h"
#include "device/LibraryDevice.h"
#include "support/OladProcess.h"
#include "support/ServerHarness.h"

namespace {

using bench::Clock;

constexpr uint32_t kUniverse = 1;
constexpr int kLatencySamples = 200;
// Longer than a DMX frame, so that a change after it is not held back by the one before.
constexpr auto kPause = std::chrono::milliseconds(30);
constexpr auto kSeenLimit = std::chrono::seconds(2);
constexpr auto kSweepTime = std::chrono::seconds(3);
// During a sweep olad is to receive at most one frame a DMX frame time, 22.7 ms.
constexpr double kFrameMs = 22.7;
constexpr double kFramesGoal = 1000 / kFrameMs;
constexpr int kDragChanges = 2000;
// A slider dragged by a mouse that reports its moves 100 times a second.
constexpr auto kDragStep = std::chrono::milliseconds(10);
// A change's 99th percentile from its call to the light is to be within so many frame times.
constexpr double kDragGoalFrames = 1.5;

// Sets channel 1 to a level, one way or the other.
using SetLevel = std::function<void(uint8_t level)>;

// The milliseconds from each change of channel 1 until olad holds it; back to back, or after a
// pause.
std::vector<double> TimeChanges(const SetLevel& set, test_support::OlaReader& reader, bool pause) {
  std::vector<double> samples;
  for (int i = 1; i <= kLatencySamples; ++i) {
    if (pause) {
      std::this_thread::sleep_for(kPause);
    }
    const auto level = static_cast<uint8_t>(i % 2 == 0 ? 200 + i % 50 : i % 50);
    const Clock::time_point start = Clock::now();
    set(level);
    while (true) {
      const std::optional<test_support::DmxSlots> slots = reader.Fetch(kUniverse);
      if (slots && (*slots)[0] == level) {
        break;
      }
      if (Clock::now() - start > kSeenLimit) {
        throw std::runtime_error("olad did not get level " + std::to_string(level));
      }
    }
    samples.push_back(bench::Microseconds(Clock::now() - start) / 1000);
  }
  return samples;
}

// Keeps the frames olad hands out for the universe, each with the moment it arrived and channel
// 1's level, through a client registered for the universe.
class FrameLog {
 public:
  struct Frame {
    Clock::time_point arrived;
    uint8_t level;
  };

  explicit FrameLog(uint16_t port)
      : socket_(ola::network::TCPSocket::Connect(
            ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port))) {
    if (!socket_) {
      throw std::runtime_error("no olad to take frames from");
    }
    select_server_.AddReadDescriptor(socket_.get());
    client_ = std::make_unique<ola::client::OlaClient>(socket_.get());
    client_->Setup();
    client_->SetDMXCallback(ola::NewCallback(this, &FrameLog::Keep));
    client_->RegisterUniverse(kUniverse, ola::client::REGISTER,
                              ola::NewSingleCallback(this, &FrameLog::Registered));
    loop_ = std::thread([this] { select_server_.Run(); });
    while (!registered_) {
      std::this_thread::yield();
    }
  }
  ~FrameLog() {
    select_server_.Terminate();
    loop_.join();
    client_->Stop();
    select_server_.RemoveReadDescriptor(socket_.get());
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  std::vector<Frame> frames() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  void Keep(const ola::client::DMXMetadata&, const ola::DmxBuffer& buffer) {
    const Clock::time_point arrived = Clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back({arrived, buffer.Get(0)});
  }
  void Registered(const ola::client::Result&) { registered_ = true; }

  std::unique_ptr<ola::network::TCPSocket> socket_;
  ola::io::SelectServer select_server_;
  std::unique_ptr<ola::client::OlaClient> client_;
  std::atomic<bool> registered_ = false;
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
  std::thread loop_;
};

struct Change {
  Clock::time_point returned;
  uint8_t level;
};

// The milliseconds from each change's call returning to the first frame olad handed out that
// carries it or a change after it; nothing for the changes no frame carried.
std::vector<double> WaysToTheLight(const std::vector<Change>& changes,
                                   const std::vector<FrameLog::Frame>& frames) {
  std::vector<double> samples;
  size_t unseen = 0;
  for (const FrameLog::Frame& frame : frames) {
    // The newest change made before the frame arrived that has its level.
    std::optional<size_t> carried;
    for (size_t i = unseen; i < changes.size() && changes[i].returned <= frame.arrived; ++i) {
      if (changes[i].level == frame.level) {
        carried = i;
      }
    }
    for (; carried && unseen <= *carried; ++unseen) {
      samples.push_back(bench::Microseconds(frame.arrived - changes[unseen].returned) / 1000);
    }
  }
  return samples;
}

// The median period of the frames olad handed out, in milliseconds.
double FramePeriod(const std::vector<FrameLog::Frame>& frames) {
  std::vector<double> periods;
  for (size_t i = 1; i < frames.size(); ++i) {
    periods.push_back(bench::Microseconds(frames[i].arrived - frames[i - 1].arrived) / 1000);
  }
  return bench::Summarize(periods).median;
}

// Channel 1 dragged upwards at kDragStep, starting again from 0 after 255, so that a level
// names one change among those that can be on their way; prints each change's way to the
// first frame olad hands out with it, against the DMX frame time.
void ReportDrag(const char* call, const SetLevel& set, uint16_t port) {
  set(255);
  std::this_thread::sleep_for(kPause * 4);
  std::vector<Change> changes;
  std::vector<FrameLog::Frame> frames;
  {
    const FrameLog log(port);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kDragChanges; ++i) {
      std::this_thread::sleep_until(start + i * kDragStep);
      const auto level = static_cast<uint8_t>(i % 256);
      set(level);
      changes.push_back({Clock::now(), level});
    }
    std::this_thread::sleep_for(kPause * 4);
    frames = log.frames();
  }
  const std::vector<double> ways = WaysToTheLight(changes, frames);
  const bench::Summary way = bench::Summarize(ways);
  std::printf(
      "%s while dragged (a change every %lld ms, %d changes), from its return to olad's first "
      "frame with it: median %.2f ms (%.2f frame times), 99th percentile %.2f ms (%.2f frame "
      "times); %zu changes no frame carried; olad's frames every %.2f ms (median)\n",
      call, static_cast<long long>(kDragStep.count()), kDragChanges, way.median,
      way.median / kFrameMs, way.p99, way.p99 / kFrameMs, changes.size() - ways.size(),
      FramePeriod(frames));
  const double p99_frames = way.p99 / kFrameMs;
  bench::PrintVerdict(std::string(call) + " to the light, p99 within 1.5 DMX frame times",
                      p99_frames, kDragGoalFrames,
                      p99_frames <= kDragGoalFrames && ways.size() == changes.size(), " frames",
                      "; median " + bench::Fixed(way.median / kFrameMs, 2) + ", a frame 22.7 ms");
}

struct Sweep {
  double changes_per_second;
  double frames_per_second;
};

// Channel 1 swept up and down as fast as set allows, while olad's frames are counted.
Sweep RunSweep(const SetLevel& set, uint16_t port) {
  const FrameLog log(port);
  const Clock::time_point start = Clock::now();
  uint64_t changes = 0;
  while (Clock::now() - start < kSweepTime) {
    const uint64_t step = changes % 510;
    set(static_cast<uint8_t>(step < 255 ? step + 1 : 509 - step));
    ++changes;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The frames still on their way when the sweep ends belong to it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Their rate from the first to the last, not over the sweep's time: that would count the
  // frames on their way at its end against the time before its first.
  const std::vector<FrameLog::Frame> frames = log.frames();
  if (frames.size() < 2) {
    throw std::runtime_error("olad handed out no frames during the sweep");
  }
  const double framed =
      std::chrono::duration<double>(frames.back().arrived - frames.front().arrived).count();
  return {static_cast<double>(changes) / seconds, static_cast<double>(frames.size() - 1) / framed};
}

// Prints the figures of one sender; returns its sweep's frames a second.
double Report(const char* who, const SetLevel& set, uint16_t port) {
  test_support::OlaReader reader(port);
  const bench::Summary paused = bench::Summarize(TimeChanges(set, reader, true));
  const bench::Summary back_to_back = bench::Summarize(TimeChanges(set, reader, false));
  const Sweep sweep = RunSweep(set, port);
  std::printf(
      "%s\n"
      "  change to olad, after a pause: median %.2f ms, 99th percentile %.2f ms\n"
      "  change to olad, back to back:  median %.2f ms, 99th percentile %.2f ms\n"
      "  sweep: %.0f changes/s sent, %.1f frames/s received by olad\n",
      who, paused.median, paused.p99, back_to_back.median, back_to_back.p99,
      sweep.changes_per_second, sweep.frames_per_second);
  return sweep.frames_per_second;
}

}  // namespace

int main() {
  try {
    if (!test_support::FindOlad()) {
      std::fprintf(stderr, "ola-benchmark: olad is not installed (Debian package ola)\n");
      return 1;
    }
    test_support::OladProcess olad(kUniverse);
    {
      const test_support::LibraryServer server(
          {"--ola-universe", std::to_string(kUniverse), "--ola-port", std::to_string(olad.port())});
      const auto device = device::LibraryDevice::BindFile(DEVICE_LIBRARY);
      device->StartDevice();
      device->SetChannelCount(512);
      const double frames = Report(
          "SetData through libZ7315d.so and device-server",
          [&](uint8_t level) { device->SetData(1, level); }, olad.port());
      ReportDrag(
          "SetData()", [&](uint8_t level) { device->SetData(1, level); }, olad.port());
      ReportDrag(
          "SetAllData()", [&](uint8_t level) { device->SetAllData(level); }, olad.port());
      device->StopDevice();
      bench::PrintVerdict("Frames olad receives in a sweep, at most one a DMX frame time", frames,
                          kFramesGoal, frames <= kFramesGoal, "/s");
    }

    ola::client::StreamingClient::Options options;
    options.auto_start = false;
    options.server_port = olad.port();
    ola::client::StreamingClient direct(options);
    if (!direct.Setup()) {
      throw std::runtime_error("the direct client cannot connect to olad");
    }
    ola::DmxBuffer frame;
    frame.Blackout();
    uint64_t failed_sends = 0;
    Report(
        "StreamingClient::SendDmx straight to olad, one frame per change",
        [&](uint8_t level) {
          frame.SetChannel(0, level);
          if (!direct.SendDmx(kUniverse, frame)) {
            ++failed_sends;
            direct.Stop();
            direct.Setup();
          }
        },
        olad.port());
    std::printf("  sends refused (olad closed the connection): %llu\n",
                static_cast<unsigned long long>(failed_sends));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ola-benchmark: %s\n", error.what());
    return 1;
  }
}
