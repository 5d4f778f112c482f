// What device-check needs of the system, declared once: linux/ and windows/ each define all of
// it, a file a job, and the checks use nothing else of the system.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check {

using Deadline = std::chrono::steady_clock::time_point;

// ---- The child process (ChildProcess.cpp) ----

// How a child process ended.
struct ChildEnd {
  enum class How {
    kExited,   // returned from main or called exit: code is the exit status
    kCrashed,  // a signal (Linux) or an unhandled exception (Windows): code is its number
    kKilled,   // ended by KillAll(), after it gave no answer in time
  };
  How how = How::kExited;
  uint32_t code = 0;
  // For people: "exit status 3", "signal 11 (SIGSEGV, Segmentation fault)", "exception
  // 0xC0000005 (access violation)", "killed".
  std::string description;
};

struct ChildEvent {
  enum class Kind {
    kMessage,      // line holds one line of the child's channel, without its line break
    kEnded,        // the child has ended and its channel holds nothing more
    kDeadline,     // nothing of the above came by the deadline
    kMemory,       // the child outgrew its memory bound: line holds the bytes it reached
    kInterrupted,  // Ctrl+C or a request to end device-check
    // The child lives on without its channel: line says what the library did with it, as
    // "closed descriptors it does not own, the check's channel (descriptor 1023) among them"
    kChannelLost,
    // line holds a message of another process than the child: a copy of it that the library
    // forked, running the check's code on
    kSecondProcess,
  };
  Kind kind = Kind::kEnded;
  std::string line;
};

// This same program run again with other arguments, in a group of its own: every process it
// starts, even one that leaves its session, is ended with it. It reports over a channel of its
// own; its standard output and error, the library's, are kept as evidence.
class ChildProcess {
 public:
  // The child finds its channel through the option "--channel HANDLE" put before the arguments.
  // Its memory is bound to memory_bound bytes, unless that is 0. Throws std::runtime_error when the
  // program cannot be started.
  static std::unique_ptr<ChildProcess> StartSelf(const std::vector<std::string>& arguments,
                                                 uint64_t memory_bound);

  // Ends the child and every process it started, if they still run.
  virtual ~ChildProcess() = default;
  // The next line of the channel, or why none comes; what the child writes to its standard
  // output and error meanwhile is collected, and never holds the channel up.
  virtual ChildEvent Next(Deadline deadline) = 0;
  // The last bytes the child wrote to its standard output and error, at most about 8 KiB.
  virtual std::string OutputTail() = 0;
  // The names of the processes the child started that still run, itself not among them,
  // sorted.
  virtual std::vector<std::string> Helpers() = 0;
  // Lets the child end, once its reply is read; it waits for this, so that Helpers() sees its
  // processes as they were while it ran.
  virtual void Release() = 0;
  // Ends the child and every process it started at once; harmless once they have ended.
  virtual void KillAll() = 0;
  // How the child ended; nullopt when it still runs at the deadline.
  virtual std::optional<ChildEnd> Wait(Deadline deadline) = 0;
};

// The call by which a thread ends itself on this system, as a report names it: "pthread_exit".
std::string_view ThreadExitName();

// Ctrl+C and a request to end the program noted from now on, instead of ending it; the wait of
// ChildProcess::Next() ends at the first.
void CatchInterrupts();
bool Interrupted();

// ---- The child's side of its channel (ParentChannel.cpp) ----

// Opened from the handle that "--channel" names, and kept from the library's helpers. Where the
// system ends a thread without unwinding its stack (Windows), the parent is told from then on
// when the thread that opened it ends while the process goes on. Throws std::runtime_error when
// the handle is no channel.
void OpenParentChannel(std::string_view handle);
// Writes the whole line, however the library has left the standard streams.
void SendToParent(std::string_view line);
// Returns when the parent releases the child, or has gone.
void AwaitRelease();

// ---- What this process holds (Resources.cpp) ----

// Open file descriptors (Linux) or handles (Windows), threads, memory in pages (resident set, or
// committed private memory on Windows), memory in use by the allocator to the byte, and
// processes this one started that have not been waited for (running or ended).
struct ResourceCounts {
  int64_t handles = 0;
  int64_t threads = 0;
  int64_t memory_bytes = 0;
  int64_t heap_bytes = 0;
  int64_t child_processes = 0;
};
ResourceCounts CountResources();
// The memory of CountResources() alone, cheaply enough for every call of a loop, and without
// allocating.
int64_t MemoryBytes();
// The machine's physical memory.
uint64_t PhysicalMemoryBytes();

struct ThreadInfo {
  uint64_t id = 0;
  std::string name;  // as the thread named itself; empty when it did not
};
// Every thread of this process but the one asking.
std::vector<ThreadInfo> OtherThreads();

// ---- The library's identity (Identity.cpp) ----

// Who a library file is, so that a report can go to its maker as it stands.
struct LibraryIdentity {
  std::filesystem::path path;  // absolute
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  // On Windows, from the file's version resource when it has one: "file version 1.2.0.0,
  // product Example, company Example Ltd"; nullopt where there is none.
  std::optional<std::string> version;
};
// Throws std::runtime_error naming the file when it cannot be read.
LibraryIdentity IdentifyLibrary(const std::filesystem::path& file);

// The full path of the file the system loaded for a library that was asked for by a bare name,
// found through the address of one of its exported symbols.
std::filesystem::path LoadedFileOf(const void* exported_symbol);

// ---- The export table (ExportTable.cpp: ELF or PE) ----

// Every name the library file exports, as its export table spells them (decorations
// included). Throws std::runtime_error when the file is not a library of this platform.
std::vector<std::string> ExportedNames(const std::filesystem::path& file);

// ---- The calling convention (CallingConvention.cpp) ----

// Only 32-bit Windows has a second calling convention. There, calls function with the 32-bit
// arguments pushed the stdcall way and returns how many bytes of them it left on the stack
// (0 for stdcall, 4 a argument for cdecl); the stack is put right either way. Elsewhere
// nullopt, without calling anything.
std::optional<uint32_t> BytesLeftOnStack(const void* function, std::span<const uint32_t> arguments);

}  // namespace check
