// device-check's commands: the report, `call`, `ir` and `replay`, each with a parent's side, which
// starts a child and reads it, and the child's side, which loads the library and calls it; and
// `compare`, which reads two reports.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/Text.h"
#include "device/ContractFunctions.h"

namespace check {

using device::Function;

// Exit statuses: nothing broken, a check broken, a usage error or a library that cannot be
// loaded, a failure of device-check's own, and a run ended by Ctrl+C or a request to end.
inline constexpr int kHeldStatus = 0;
inline constexpr int kBrokenStatus = 1;
inline constexpr int kUsageStatus = 2;
inline constexpr int kInternalStatus = 3;
inline constexpr int kInterruptedStatus = 130;

inline constexpr uint64_t kDefaultMemoryMib = 4096;

struct Options {
  std::optional<std::string> library;
  bool json = false;
  double timeout_seconds = 3;
  // 0 for the default, a quarter of the machine's memory and at most kDefaultMemoryMib.
  uint64_t memory_mib = 0;

  Milliseconds bound() const { return Milliseconds(timeout_seconds * 1000); }
  uint64_t memory_bound() const;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CallRequest {
  Function function;
  std::vector<int32_t> arguments;
};

// Throws UsageError naming the function or the argument that is wrong.
CallRequest ParseCallRequest(const std::string& function,
                             const std::vector<std::string>& arguments);

// What to load: the file that --library names (a file that is there, as a full path), else the
// library the panel would bind.
std::string LibraryToLoad(const Options& options);

int RunReportCommand(const Options& options);
int RunCallCommand(const Options& options, const CallRequest& request);
int RunIrCommand(const Options& options);
// Makes the calls of a device-trace file again against the library and says where its results
// differ from the recorded ones.
int RunReplayCommand(const Options& options, const std::string& trace_file, bool fast);
// Sets two of the report's JSON files side by side and prints what changed; a file that cannot
// be read or is not a report is a UsageError.
int RunCompareCommand(const std::string& old_file, const std::string& new_file);

int RunCommandLine(int argc, char** argv);

}  // namespace check
