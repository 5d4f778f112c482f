// device-check's commands: the report, `call` and `ir`, each with a parent's side, which starts a
// child and reads it, and the child's side, which loads the library and calls it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/Contract.h"
#include "check/Text.h"

namespace check {

// Exit statuses: nothing broken, a check broken, a usage error or a library that cannot be loaded.
inline constexpr int kHeldStatus = 0;
inline constexpr int kBrokenStatus = 1;
inline constexpr int kUsageStatus = 2;

struct Options {
  std::optional<std::string> library;
  bool json = false;
  double timeout_seconds = 3;
  // Set on the command line of a child: do the work here instead of in a child.
  bool child = false;

  Milliseconds bound() const { return Milliseconds(timeout_seconds * 1000); }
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
// A child's command line: the options, then the command's own words.
std::vector<std::string> ChildArguments(const std::string& library, const Options& options,
                                        const std::vector<std::string>& command);

int RunReportCommand(const Options& options);
int RunCallCommand(const Options& options, const std::vector<std::string>& words);
int RunIrCommand(const Options& options);

// The children's sides.
int LocateHere(const std::string& file);
int RunCheckHere(const std::string& id, const Options& options);
int CallHere(const Options& options, const CallRequest& request);
int PollIrHere(const Options& options);

int RunCommandLine(int argc, char** argv);

}  // namespace check
