// What the Windows tests that start device-server.exe, or another of the programs, share: a
// program run with its output read as it comes, and device-server.exe's commands on a pipe of
// the test's own.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/windows/Checks.h"

namespace windows_testing {

// Long enough for Wine at its slowest; it only ends a hang.
inline constexpr DWORD kPatienceMs = 60'000;

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A program run with arguments, its standard output and error read into one text, without CRs,
// by a thread of its own.
class ProgramRun {
 public:
  // flags: DETACHED_PROCESS keeps it out of the test's console and its Ctrl+C.
  ProgramRun(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD flags);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return process_ != nullptr; }
  HANDLE process() const { return process_; }

  // Whether the text came to match pattern within the patience.
  bool WaitForText(const std::regex& pattern);
  // The exit status, once it ended within the patience and its output with it.
  std::optional<DWORD> Wait();
  std::string Text();
  void Kill() { TerminateProcess(process_, 1); }

 private:
  static DWORD WINAPI ReadAll(void* data);

  HANDLE process_ = nullptr;
  HANDLE read_end_ = nullptr;
  HANDLE reader_ = nullptr;
  SRWLOCK lock_;
  CONDITION_VARIABLE grown_;
  std::string text_;
  bool ended_ = false;
};

struct Finished {
  std::optional<DWORD> code;
  std::string text;
};

// device-server.exe's commands on a pipe of this test's own.
class ServerRuns {
 public:
  ServerRuns(Checks& checks, std::wstring program);

  const std::wstring& pipe() const { return pipe_; }

  // The command (arguments' first) run to its end, with --pipe.
  Finished Run(const std::vector<std::wstring>& arguments);
  // The same with the arguments as given, no --pipe added.
  Finished RunAsGiven(const std::vector<std::wstring>& arguments);
  std::unique_ptr<ProgramRun> Start(std::vector<std::wstring> arguments, DWORD flags);
  // serve, once it says it listens; nothing when it does not.
  std::unique_ptr<ProgramRun> Serve(DWORD flags, std::vector<std::wstring> options = {});

 private:
  Checks& checks_;
  std::wstring program_;
  std::wstring pipe_;
  int servers_ = 0;
};

}  // namespace windows_testing
