#include "trace/Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace trace::platform {
namespace {

int64_t Read(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Each is a system call, which every traced call would pay twice; a forked copy asks again.
thread_local uint64_t this_thread = 0;
std::atomic<uint32_t> this_process{0};
const int kForgetIdsOnFork = pthread_atfork(nullptr, nullptr, [] {
  this_thread = 0;
  this_process = 0;
});

}  // namespace

int64_t ClockNs() { return Read(CLOCK_MONOTONIC); }
int64_t WallNs() { return Read(CLOCK_REALTIME); }

uint64_t ThreadId() {
  if (this_thread == 0) {
    this_thread = static_cast<uint64_t>(syscall(SYS_gettid));
  }
  return this_thread;
}

uint32_t ProcessId() {
  if (this_process == 0) {
    this_process = static_cast<uint32_t>(getpid());
  }
  return this_process;
}

std::string LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return ".";
  }
  return std::filesystem::absolute(info.dli_fname).parent_path().string();
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

void PinLibrary() {}

void Warn(std::string_view text) {
  const std::string line = "libZ7315d.so (trace): " + std::string(text) + "\n";
  // The caller's stderr may be closed or full; the trace goes on without its warning.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void SleepMilliseconds(int milliseconds) {
  const timespec pause{0, long{milliseconds} * 1'000'000};
  nanosleep(&pause, nullptr);
}

void AtFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

OutputFile::OutputFile(const std::string& path)
    : handle_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
  if (handle_ < 0) {
    throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() { close(static_cast<int>(handle_)); }

void OutputFile::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(static_cast<int>(handle_), text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

Thread::Thread(void (*run)(void*), void* argument) {
  struct Start {
    void (*run)(void*);
    void* argument;
  };
  pthread_t thread{};
  auto* start = new Start{run, argument};
  const int error = pthread_create(
      &thread, nullptr,
      [](void* data) -> void* {
        const Start begin = *static_cast<Start*>(data);
        delete static_cast<Start*>(data);
        begin.run(begin.argument);
        return nullptr;
      },
      start);
  if (error != 0) {
    delete start;
    throw std::runtime_error(std::string("cannot start the trace's writer: ") +
                             std::strerror(error));
  }
  handle_ = static_cast<intptr_t>(thread);
}

void Thread::Join() {
  if (handle_ != 0) {
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    handle_ = 0;
  }
}

Thread::~Thread() { Join(); }

}  // namespace trace::platform
