// The process's trace: each call stamped into a buffer that a writer thread empties into the
// trace file, so that no call ever waits for the file. A full buffer drops the call and counts
// it, and the file says how many went and from where.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/CallLock.h"
#include "trace/Call.h"
#include "trace/Platform.h"

namespace trace {

class Recorder {
 public:
  // The calls a buffer holds: at 100,000 calls a second, well over a tenth of a second of them.
  static constexpr size_t kCapacity = 16384;

  // Opens the trace file named by $Z7315D_TRACE_FILE, else one named by the time and the
  // process id in the trace library's folder. Without a file the calls are passed on untraced.
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Stamps a call's start: its sequence number and how many calls are inside already.
  void Enter(Call& call);
  // Stamps its end and puts it in the buffer, or counts it dropped; never waits on the file.
  void Leave(Call& call);
  // A line of its own about the library, written before any call that follows it.
  void Note(const std::string& line);

 private:
  static void RunWriter(void* recorder);
  // Writes what the buffer holds; false once stopping and empty.
  bool WriteBatch();
  void Flush();

  std::unique_ptr<platform::OutputFile> file_;
  // The process whose writer thread this is; a forked copy has none.
  uint32_t process_;
  std::atomic<uint64_t> next_sequence_{0};
  std::atomic<uint32_t> inside_{0};
  std::atomic<bool> stopping_{false};

  devicelib::CallLock buffer_lock_;
  std::vector<Call> pending_;
  std::string notes_;
  uint64_t dropped_ = 0;
  uint64_t first_dropped_ = 0;

  // Held while a batch goes to the file, so that the last flush keeps the order.
  devicelib::CallLock file_lock_;
  std::vector<Call> writing_;
  std::string text_;
  std::unique_ptr<platform::Thread> writer_;
};

// The one recorder of the process, made on the first call.
Recorder& TheRecorder();

}  // namespace trace
