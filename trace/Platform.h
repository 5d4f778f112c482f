// What the trace library needs of the system, defined in linux/ and windows/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace::platform {

// Nanoseconds on a clock that never steps back, and since 1970 on the wall clock.
int64_t ClockNs();
int64_t WallNs();
uint64_t ThreadId();
uint32_t ProcessId();
// The folder that holds the trace library itself, as UTF-8.
std::string LibraryFolder();
std::optional<std::string> Environment(const char* name);
// Keeps the trace library loaded until the process ends, where unloading it while its writer
// runs could not be made safe (Windows); nothing elsewhere.
void PinLibrary();
// Says so on the process's standard error, once a reason.
void Warn(std::string_view text);
void SleepMilliseconds(int milliseconds);
// Runs the three around a fork, as pthread_atfork does; nothing where there is no fork.
void AtFork(void (*prepare)(), void (*parent)(), void (*child)());

// A file the trace appends whole lines to; a write either lands whole or the file is left as it
// was before it, as far as the system allows.
class OutputFile {
 public:
  // Creates the file or appends to it; nothing is truncated. Throws std::runtime_error with the
  // system's reason.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  void Write(std::string_view text);

 private:
  intptr_t handle_;
};

// The writer's thread: started with a function, waited for by Join.
class Thread {
 public:
  Thread(void (*run)(void*), void* argument);
  // Waits for it; where the process is ending and the thread is gone, returns at once.
  void Join();
  // In a forked copy of the process, which has the handle but not the thread.
  void Forget() { handle_ = 0; }
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  intptr_t handle_ = 0;
};

}  // namespace trace::platform
