// The connection to the server over its named pipe, overlapped throughout so that nothing waits
// past its deadline: one read is always under way, and writes the server has not taken yet are
// held until it does.
#include "protocol/Transport.h"

#include <windows.h>

#include <deque>

#include "device/WindowsText.h"
#include "protocol/ServerAddress.h"
#include "protocol/windows/UserIdentity.h"

namespace protocol {
namespace {

// Replies are read in chunks: the replies to several requests sent at once arrive together.
constexpr DWORD kReadChunk = 4096;
// Bytes the server has not taken yet that a connection holds before it refuses more, as a
// socket's full send buffer does.
constexpr size_t kUntakenLimit = size_t{64} * 1024;
// All of a server's instances are taken between a client's arrival and the server's next
// instance; so long is waited for that once.
constexpr DWORD kBusyWaitMilliseconds = 20;

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

HANDLE OpenPipe(const std::wstring& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Identification only: a server may learn who connected, never act as them.
    HANDLE pipe = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) {
      return pipe;
    }
    WaitNamedPipeW(name.c_str(), kBusyWaitMilliseconds);
  }
  return INVALID_HANDLE_VALUE;
}

struct Operation {
  Operation() : overlapped{} { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Operation() { CloseHandle(overlapped.hEvent); }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Ready for another operation, with the same event.
  void Reset() {
    const HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
  }

  OVERLAPPED overlapped;
  std::vector<uint8_t> bytes;
};

class PipeTransport final : public Transport {
 public:
  explicit PipeTransport(HANDLE pipe) : pipe_(pipe) { StartRead(); }

  ~PipeTransport() override {
    // The system writes into the operations' buffers until each has ended.
    CancelIoEx(pipe_, nullptr);
    DWORD ignored = 0;
    if (reading_) {
      GetOverlappedResult(pipe_, &read_.overlapped, &ignored, TRUE);
    }
    for (const std::unique_ptr<Operation>& write : writes_) {
      GetOverlappedResult(pipe_, &write->overlapped, &ignored, TRUE);
    }
    CloseHandle(pipe_);
  }
  PipeTransport(const PipeTransport&) = delete;
  PipeTransport& operator=(const PipeTransport&) = delete;

  bool Write(std::span<const uint8_t> bytes) override {
    if (!ForgetTakenWrites() || Untaken() + bytes.size() > kUntakenLimit) {
      return false;
    }
    std::unique_ptr<Operation> write = NextWrite();
    write->bytes.assign(bytes.begin(), bytes.end());
    if (!WriteFile(pipe_, write->bytes.data(), static_cast<DWORD>(write->bytes.size()), nullptr,
                   &write->overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    writes_.push_back(std::move(write));
    return true;
  }

  bool ReadAvailable(std::vector<uint8_t>& into) override {
    if (!reading_) {
      return false;
    }
    DWORD got = 0;
    if (!GetOverlappedResult(pipe_, &read_.overlapped, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) {
        return true;
      }
      reading_ = false;
      return false;
    }
    into.insert(into.end(), read_.bytes.begin(),
                read_.bytes.begin() + static_cast<std::ptrdiff_t>(got));
    StartRead();
    return true;
  }

  bool WaitReadable(Clock::time_point deadline) override {
    return Readable() || WaitForSingleObject(read_.overlapped.hEvent,
                                             MillisecondsUntil(deadline)) == WAIT_OBJECT_0;
  }

  bool Readable() const override {
    return !reading_ || HasOverlappedIoCompleted(&read_.overlapped);
  }

  WaitHandle wait_handle() const override { return read_.overlapped.hEvent; }

 private:
  // Leaves reading_ false, and the event set for any waiter, once the pipe is closed or failed.
  void StartRead() {
    read_.bytes.resize(kReadChunk);
    reading_ = ReadFile(pipe_, read_.bytes.data(), kReadChunk, nullptr, &read_.overlapped) ||
               GetLastError() == ERROR_IO_PENDING;
    if (!reading_) {
      SetEvent(read_.overlapped.hEvent);
    }
  }

  // False when a write failed.
  bool ForgetTakenWrites() {
    while (!writes_.empty() && HasOverlappedIoCompleted(&writes_.front()->overlapped)) {
      DWORD written = 0;
      if (!GetOverlappedResult(pipe_, &writes_.front()->overlapped, &written, FALSE) ||
          written != writes_.front()->bytes.size()) {
        return false;
      }
      spare_ = std::move(writes_.front());
      writes_.pop_front();
    }
    return true;
  }

  // A write taken by the server leaves its operation for the next: an event made for every
  // write is a request to the system each, under Wine one to its server.
  std::unique_ptr<Operation> NextWrite() {
    if (!spare_) {
      return std::make_unique<Operation>();
    }
    spare_->Reset();
    return std::move(spare_);
  }

  size_t Untaken() const {
    size_t bytes = 0;
    for (const std::unique_ptr<Operation>& write : writes_) {
      bytes += write->bytes.size();
    }
    return bytes;
  }

  HANDLE pipe_;
  Operation read_;
  bool reading_ = false;
  std::deque<std::unique_ptr<Operation>> writes_;
  std::unique_ptr<Operation> spare_;
};

}  // namespace

std::unique_ptr<Transport> Transport::Open(const std::string& address) {
  const std::wstring name = device::Utf16(address);
  if (!IsPipeName(name)) {
    return nullptr;
  }
  HANDLE pipe = OpenPipe(name);
  if (pipe == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  if (!PipeServedForCurrentUser(pipe)) {
    CloseHandle(pipe);
    return nullptr;
  }
  return std::make_unique<PipeTransport>(pipe);
}

}  // namespace protocol
