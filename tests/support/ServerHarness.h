// Real device-server processes for tests and the benchmark: started on a socket in a private
// temporary folder, waited for through their readiness descriptor, never by sleeping.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace test_support {

// A fresh folder only this user can enter, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class ServerProcess {
 public:
  // Runs `device-server serve --socket socket extra...` and returns once it listens; its
  // stderr goes to stderr_file when one is named. Throws std::runtime_error when it exits first
  // or is not ready within ten seconds.
  explicit ServerProcess(const std::string& socket, const std::vector<std::string>& extra = {},
                         const std::string& stderr_file = {});
  // Ends a server still running with SIGTERM.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Sends the signal and returns the wait status once the server has ended.
  int EndWith(int signal);
  // Sends the signal and returns at once, as for SIGSTOP and SIGCONT.
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
};

// A device-server on a socket in a private folder, with $Z7315D_SOCKET naming that socket so
// that the device library in this process talks to it.
class LibraryServer {
 public:
  explicit LibraryServer(const std::vector<std::string>& extra = {});

  const std::string& socket() const { return socket_; }
  ServerProcess& process() { return process_; }

 private:
  TempFolder folder_;
  std::string socket_;
  ServerProcess process_;
};

// A program whose stdout and stderr are read, together, through one pipe.
class OutputProcess {
 public:
  OutputProcess(const std::string& program, const std::vector<std::string>& arguments);
  // Kills a process still running.
  ~OutputProcess();
  OutputProcess(const OutputProcess&) = delete;
  OutputProcess& operator=(const OutputProcess&) = delete;

  // Reads until what it wrote holds text; false when it closes its output first or twenty
  // seconds pass.
  bool WaitForOutput(const std::string& text);
  // What it has written so far, as far as read.
  const std::string& output() const { return output_; }
  void Signal(int signal);
  // Reads the rest of its output and waits for its end: its exit code, or -1 when a signal
  // ended it.
  int Wait();

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
};

struct CommandResult {
  int exit_code;
  std::string output;
};

// Runs the program with the arguments and waits for it; output holds what it wrote to stdout,
// and its stderr goes to this process's.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);
// RunProgram of device-server.
CommandResult RunServerCommand(const std::vector<std::string>& arguments);

// The device state of the server on socket, asked for over a fresh connection; throws
// std::runtime_error when the server does not answer.
protocol::Status FetchStatus(const std::string& socket);

// Sends a child process the signal (SIGCONT first, so that a stopped one acts on it) and
// returns once it has ended and been reaped, sending SIGKILL when it is still there after five
// seconds.
void EndChild(pid_t pid, int signal);

// The first of the paths that names a program this user may run, or nothing; for the daemons
// the tests start only where the machine has them.
std::optional<std::string> FindInstalled(std::initializer_list<const char*> paths);

// Writes text to the file at path, replacing what it held; throws std::runtime_error when that
// fails, as a daemon would otherwise start from a half-written configuration.
void WriteFile(const std::string& path, const std::string& text);

}  // namespace test_support
