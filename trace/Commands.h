// device-trace's commands, each in a file of its own, and the command line that picks one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace/TraceView.h"

namespace trace {

// Exit statuses: the traced program's own for record; for the others 0 when done, 1 when the
// trace held lines that could not be read (all others are still shown), 2 for a usage error or
// a file that cannot be opened.
inline constexpr int kDamagedStatus = 1;
inline constexpr int kUsageStatus = 2;

struct ShowOptions {
  std::string file;
  Output output = Output::kText;
  double slow_ms = 100;
};

struct RecordOptions {
  std::string output;
  std::string library;
  std::vector<std::string> program;
};

int RunCommandLine(int argc, char** argv);
int Show(const ShowOptions& options);
int Record(const RecordOptions& options);
// Follows a trace file as it grows until Ctrl+C: redrawn on a console with the latest calls
// below the table a function, or a line a call as it comes into a pipe.
int Live(const ShowOptions& options);
// Puts the trace library in place of the device library in a program's folder, and back.
int Install(const std::string& folder);
int Uninstall(const std::string& folder);

// The folder the trace library sits in: trace/ beside this program in the build, its library
// folder once installed.
std::string TraceLibraryFolder();

}  // namespace trace
