#include "trace/Recorder.h"

#include <ctime>
#include <exception>
#include <mutex>

#include "trace/TraceLine.h"

namespace trace {
namespace {

// How often the writer empties the buffer: a killed process loses at most this much of its end.
constexpr int kWriterPeriodMs = 10;

Recorder* the_recorder = nullptr;

std::string FileOfItsOwn(uint32_t process) {
  const std::time_t now = static_cast<std::time_t>(platform::WallNs() / 1'000'000'000);
  char stamp[32] = "unknown-time";
  if (const std::tm* utc = std::gmtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", utc);
  }
  return platform::LibraryFolder() + "/Z7315d-" + stamp + "-" + std::to_string(process) + ".trace";
}

}  // namespace

Recorder::Recorder() : process_(platform::ProcessId()) {
  const std::string path =
      platform::Environment("Z7315D_TRACE_FILE").value_or(FileOfItsOwn(process_));
  try {
    pending_.reserve(kCapacity);
    writing_.reserve(kCapacity);
    file_ = std::make_unique<platform::OutputFile>(path);
  } catch (const std::exception& error) {
    platform::Warn(std::string(error.what()) + "; the calls go on untraced");
    return;
  }
  notes_ = ProcessLine({process_, platform::WallNs(), platform::ClockNs()});
  platform::PinLibrary();
  the_recorder = this;
  platform::AtFork([] { the_recorder->buffer_lock_.lock(); },
                   [] { the_recorder->buffer_lock_.unlock(); },
                   [] { the_recorder->buffer_lock_.unlock(); });
  try {
    writer_ = std::make_unique<platform::Thread>(&Recorder::RunWriter, this);
  } catch (const std::exception& error) {
    platform::Warn(std::string(error.what()) + "; the calls are written when the process ends");
  }
}

Recorder::~Recorder() {
  if (!file_) {
    return;
  }
  stopping_ = true;
  if (writer_ && process_ == platform::ProcessId()) {
    writer_->Join();
  } else if (writer_) {
    writer_->Forget();
  }
  Flush();
}

void Recorder::Enter(Call& call) {
  call.sequence = next_sequence_.fetch_add(1, std::memory_order_relaxed);
  call.inside = inside_.fetch_add(1, std::memory_order_relaxed);
  call.start_ns = platform::ClockNs();
}

void Recorder::Leave(Call& call) {
  call.duration_ns = platform::ClockNs() - call.start_ns;
  inside_.fetch_sub(1, std::memory_order_relaxed);
  if (!file_) {
    return;
  }
  call.process = platform::ProcessId();
  call.thread = platform::ThreadId();
  const std::lock_guard<devicelib::CallLock> held(buffer_lock_);
  if (pending_.size() < kCapacity) {
    pending_.push_back(call);
  } else if (dropped_++ == 0) {
    first_dropped_ = call.sequence;
  }
}

void Recorder::Note(const std::string& line) {
  if (!file_) {
    return;
  }
  const std::lock_guard<devicelib::CallLock> held(buffer_lock_);
  notes_ += line;
}

void Recorder::RunWriter(void* recorder) {
  auto* self = static_cast<Recorder*>(recorder);
  while (self->WriteBatch() || !self->stopping_) {
    platform::SleepMilliseconds(kWriterPeriodMs);
  }
}

bool Recorder::WriteBatch() {
  const std::lock_guard<devicelib::CallLock> writing(file_lock_);
  uint64_t dropped = 0;
  uint64_t first_dropped = 0;
  {
    const std::lock_guard<devicelib::CallLock> held(buffer_lock_);
    pending_.swap(writing_);
    text_.swap(notes_);
    std::swap(dropped, dropped_);
    first_dropped = first_dropped_;
  }
  for (const Call& call : writing_) {
    AppendCallLine(call, text_);
  }
  if (dropped > 0) {
    text_ += DroppedLine({platform::ProcessId(), dropped, first_dropped});
  }
  const bool wrote = !text_.empty();
  file_->Write(text_);
  text_.clear();
  writing_.clear();
  return wrote;
}

// The last batch, once the writer has stopped or, in a process that is ending, is gone: a lock
// a vanished writer held is left alone rather than waited for.
void Recorder::Flush() {
  if (!file_lock_.try_lock()) {
    return;
  }
  const bool buffer_free = buffer_lock_.try_lock();
  if (buffer_free) {
    buffer_lock_.unlock();
  }
  file_lock_.unlock();
  if (buffer_free) {
    WriteBatch();
  }
}

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

}  // namespace trace
