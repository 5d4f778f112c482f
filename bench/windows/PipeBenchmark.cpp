// What the stand-in Z7315d.dll's calls cost over the named pipe to a real device-server.exe: the
// Connected() round trip beside a bare overlapped pipe ping-pong of the same 4 bytes each way,
// and one-way SetData() beside bare pipe writes of the same 12-byte frames, each pair in
// alternating short blocks within one run. The bare peer is this program started again, on the
// other end of a pipe of its own, doing the least a server can: echoing, or reading and
// answering one byte a block.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Calls.h"
#include "bench/Samples.h"
#include "device/LibraryDevice.h"
#include "device/SharedLibrary.h"
#include "device/WindowsText.h"
#include "tests/windows/Checks.h"
#include "tests/windows/ServerRuns.h"

namespace {

using bench::kOneWayCallsABlock;
// A Ping and its Ok are a header each; a SetData request is a header and two i32.
constexpr size_t kPingSize = 4;
constexpr size_t kRequestSize = 12;
// Connected() is to take at most this many times the bare ping-pong.
constexpr double kRoundTripGoal = 1.5;
// SetData() throughput is to be at least this share of the bare pipe writes'.
constexpr double kThroughputGoal = 0.5;
constexpr DWORD kPipeBuffer = 64 * 1024;

const char* Width() { return sizeof(void*) == 4 ? "32-bit" : "64-bit"; }

std::filesystem::path StandInFolder() { return device::ProgramFolder() / "stand-in"; }

// One direction of an overlapped handle, with its event made once: the least each transfer
// costs.
class Overlapped {
 public:
  Overlapped() : overlapped_{} { overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(overlapped_.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;

  // Moves size bytes in calls of start(offset, bytes left, overlapped), each waited for.
  template <typename Start>
  void Transfer(HANDLE handle, size_t size, Start start) {
    size_t offset = 0;
    while (offset < size) {
      DWORD moved = 0;
      if ((!start(offset, static_cast<DWORD>(size - offset), &overlapped_) &&
           GetLastError() != ERROR_IO_PENDING) ||
          !GetOverlappedResult(handle, &overlapped_, &moved, TRUE) || moved == 0) {
        throw std::runtime_error("the bare pipe broke");
      }
      offset += moved;
    }
  }

 private:
  OVERLAPPED overlapped_;
};

// The child's side of the bare pipe, opened for plain blocking calls.
int RunPeer(const std::wstring& pipe_name, size_t block_bytes) {
  const HANDLE pipe = CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    return 1;
  }
  std::vector<char> chunk(block_bytes > 0 ? 4096 : kPingSize);
  size_t owed = block_bytes;
  DWORD got = 0;
  DWORD put = 0;
  while (ReadFile(pipe, chunk.data(),
                  static_cast<DWORD>(block_bytes > 0 ? std::min(chunk.size(), owed) : kPingSize),
                  &got, nullptr) &&
         got > 0) {
    if (block_bytes == 0) {
      if (!WriteFile(pipe, chunk.data(), got, &put, nullptr)) {
        break;
      }
      continue;
    }
    owed -= got;
    if (owed == 0) {
      const char done = 1;
      if (!WriteFile(pipe, &done, 1, &put, nullptr)) {
        break;
      }
      owed = block_bytes;
    }
  }
  CloseHandle(pipe);
  return 0;
}

// The bare peer: a pipe this process serves, overlapped as the stand-in's is, and this program
// started again on its other end. It echoes every 4 bytes, or, given block_bytes, answers one
// byte each time it has read that many.
class BarePeer {
 public:
  explicit BarePeer(size_t block_bytes = 0) {
    const std::wstring name = L"\\\\.\\pipe\\z7315d-bench-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++peers_);
    pipe_ = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot make the bare pipe: " + device::ErrorText(GetLastError()));
    }
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    peer_ = std::make_unique<windows_testing::ProgramRun>(
        program, std::vector<std::wstring>{L"--peer", name, std::to_wstring(block_bytes)},
        DETACHED_PROCESS);
    AwaitPeer();
  }
  // The peer ends on the pipe's closing, before its ProgramRun would end it.
  ~BarePeer() { CloseHandle(pipe_); }
  BarePeer(const BarePeer&) = delete;
  BarePeer& operator=(const BarePeer&) = delete;

  void Write(const char* bytes, size_t size) {
    writing_.Transfer(pipe_, size, [&](size_t offset, DWORD left, OVERLAPPED* overlapped) {
      return WriteFile(pipe_, bytes + offset, left, nullptr, overlapped);
    });
  }
  void Read(char* bytes, size_t size) {
    reading_.Transfer(pipe_, size, [&](size_t offset, DWORD left, OVERLAPPED* overlapped) {
      return ReadFile(pipe_, bytes + offset, left, nullptr, overlapped);
    });
  }

 private:
  void AwaitPeer() const {
    if (!peer_->started()) {
      throw std::runtime_error("cannot start the bare peer");
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD ignored = 0;
    const bool connected = ConnectNamedPipe(pipe_, &overlapped) ||
                           GetLastError() == ERROR_PIPE_CONNECTED ||
                           (GetLastError() == ERROR_IO_PENDING &&
                            GetOverlappedResult(pipe_, &overlapped, &ignored, TRUE));
    CloseHandle(overlapped.hEvent);
    if (!connected) {
      throw std::runtime_error("the bare peer did not connect");
    }
  }

  static inline int peers_ = 0;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<windows_testing::ProgramRun> peer_;
  Overlapped writing_;
  Overlapped reading_;
};

void PingPong(BarePeer& peer) {
  std::array<char, kPingSize> message{};
  peer.Write(message.data(), message.size());
  peer.Read(message.data(), message.size());
}

void Connected(device::Device& device) {
  if (!device.Connected()) {
    throw std::runtime_error("the server stopped answering");
  }
}

void SetData(device::Device& device, int call) { device.SetData(1 + call % 512, call % 256); }

void RoundTrips(device::Device& device) {
  BarePeer peer;
  const double ratio = bench::CompareRoundTrips(
      std::string("Connected() round trip, ") + Width(), "bare pipe ping-pong",
      [&] { Connected(device); }, [&] { PingPong(peer); });
  bench::PrintVerdict(
      std::string("Connected() over the pipe, ") + Width() + ", within 1.5x of a bare ping-pong",
      ratio, kRoundTripGoal, ratio <= kRoundTripGoal, "x");
}

void OneWayCalls(device::Device& device) {
  BarePeer peer(kOneWayCallsABlock * kRequestSize);
  const std::array<char, kRequestSize> request{};
  const double share =
      bench::CompareOneWay(Width(), "bare pipe write",
                           {[&](int call) { SetData(device, call); }, [&] { Connected(device); }},
                           {[&](int /*call*/) { peer.Write(request.data(), request.size()); },
                            [&] {
                              char done = 0;
                              peer.Read(&done, 1);
                            }});
  bench::PrintVerdict(
      std::string("SetData() over the pipe, ") + Width() + ", at least half of bare pipe writes",
      share, kThroughputGoal, share >= kThroughputGoal, "x");
}

int RunBenchmark() {
  Checks checks;
  windows_testing::ServerRuns runs(checks, (StandInFolder() / "device-server.exe").wstring());
  // The stand-in finds this run's own server there.
  SetEnvironmentVariableW(L"Z7315D_PIPE", runs.pipe().c_str());
  const std::unique_ptr<windows_testing::ProgramRun> server = runs.Serve(DETACHED_PROCESS);
  if (!server) {
    return 1;
  }
  const auto device =
      device::LibraryDevice::BindFile(device::PathText(StandInFolder() / "Z7315d.dll"));
  if (!device->Connected()) {
    std::fprintf(stderr, "pipe-benchmark: the server did not answer\n");
    return 1;
  }
  RoundTrips(*device);
  OneWayCalls(*device);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    if (argc == 4 && std::wstring(argv[1]) == L"--peer") {
      return RunPeer(argv[2], std::stoul(argv[3]));
    }
    return RunBenchmark();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pipe-benchmark: %s\n", error.what());
    return 1;
  }
}
