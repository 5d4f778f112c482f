// What device-check needs of the system, declared once: Platform.cpp (Linux) and
// PlatformWindows.cpp each define all of it, and the checks use nothing else of the system.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace check {

// How a child process ended.
struct ChildEnd {
  enum class How {
    kExited,   // returned from main or called exit: code is the exit status
    kCrashed,  // a signal (Linux) or an unhandled exception (Windows): code is its number
    kKilled,   // ended by Kill(), after it gave no answer in time
  };
  How how = How::kExited;
  uint32_t code = 0;
  // For people: "exit status 3", "signal 11 (SIGSEGV)", "exception 0xC0000005 (access
  // violation)", "killed".
  std::string description;
};

// This same program run again with other arguments, its standard output read line by line.
// The child's standard error goes where the parent's does.
class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  static std::unique_ptr<ChildProcess> StartSelf(const std::vector<std::string>& arguments);

  virtual ~ChildProcess() = default;
  // The next line of the child's output without its line break; nullopt once the output has
  // ended or when no whole line came within limit (timed_out() then tells which).
  virtual std::optional<std::string> ReadLine(std::chrono::milliseconds limit) = 0;
  virtual bool timed_out() const = 0;
  // Ends the child at once; harmless once it has ended.
  virtual void Kill() = 0;
  // Waits for the child to end (after its output has ended, or after Kill) and says how.
  virtual ChildEnd Wait() = 0;
};

// What this process holds now: open file descriptors (Linux) or handles (Windows), threads,
// and memory in use (resident set, or private bytes on Windows).
struct ResourceCounts {
  int64_t handles = 0;
  int64_t threads = 0;
  int64_t memory_bytes = 0;
};
ResourceCounts CountResources();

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

// Every name the library file exports, as its export table spells them (decorations
// included). Throws std::runtime_error when the file is not a library of this platform.
std::vector<std::string> ExportedNames(const std::filesystem::path& file);

// Only 32-bit Windows has a second calling convention. There, calls function with the 32-bit
// arguments pushed the stdcall way and returns how many bytes of them it left on the stack
// (0 for stdcall, 4 a argument for cdecl); the stack is put right either way. Elsewhere
// nullopt, without calling anything.
std::optional<uint32_t> BytesLeftOnStack(const void* function, std::span<const uint32_t> arguments);

}  // namespace check
