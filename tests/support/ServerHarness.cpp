/*
 * Starts programs as child processes, collects what they write and reaps them. Spawn does the fork
 * and exec for ServerProcess, OutputProcess and RunProgram, and the parent then closes its write
 * end of the pipe at once, so that end of file can mark the child being done with it.
 * ServerProcess waits for a ready line and ends its child through EndChild, which kills it when it
 * takes too long. The classes set pid_ to -1 after reaping, because the system may reuse the
 * number.
 */
#include "support/ServerHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "protocol/Connection.h"

namespace test_support {
namespace {

constexpr int kReadyTimeoutMs = 10000;
constexpr int kOutputTimeoutMs = 20000;
// A child that has not ended this long after the signal is killed; generous, since a server
// under the sanitizers checks for leaks on its way out.
constexpr auto kEndLimit = std::chrono::seconds(10);
constexpr auto kEndPollInterval = std::chrono::milliseconds(10);

// Owns both ends and closes what is left of them. A closed end is -1, so closing it again does
// nothing. Close-on-exec keeps the ends out of children unless Spawn passes them on.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot create a pipe");
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() { Close(fds[0]); }
  void CloseWrite() { Close(fds[1]); }
  static void Close(int& fd) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
  int fds[2];
};

// With -1 the child keeps the parent's stream.
struct Redirections {
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// Starts the program with the arguments; inherited_fd stays open in it, and its stdout and
// stderr go where redirections say.
pid_t Spawn(std::string program, const std::vector<std::string>& arguments, int inherited_fd,
            const Redirections& redirections) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  // execv takes pointers to mutable text, hence the copies. The vector must not grow once argv
  // points into it.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    if (inherited_fd >= 0) {
      // Clears close-on-exec in the child alone: the descriptor survives this exec under the same
      // number, and the parent's own stays out of other children.
      fcntl(inherited_fd, F_SETFD, 0);
    }
    if (redirections.stdout_fd >= 0) {
      dup2(redirections.stdout_fd, STDOUT_FILENO);
    }
    if (redirections.stderr_fd >= 0) {
      dup2(redirections.stderr_fd, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit leaves alone the exit handlers and the unwritten
    // output inherited from the parent.
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  // Repeats a wait that a signal interrupted. After any other error status is still 0.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Blocks until every copy of the write end is closed; after a read error it returns what came
// before.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof(chunk))) != 0) {
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  return text;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "device-test-XXXXXX").string();
  // mkdtemp replaces the X characters within pattern itself, so the finished path is read from
  // there.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // With the error code, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

ServerProcess::ServerProcess(const std::string& socket, const std::vector<std::string>& extra,
                             const std::string& stderr_file) {
  Pipe ready;
  // The server learns the number of the pipe's write end as text, which works because Spawn keeps
  // that number open.
  std::vector<std::string> arguments = {"serve", "--socket", socket, "--ready-fd",
                                        std::to_string(ready.fds[1])};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  Redirections redirections;
  if (!stderr_file.empty()) {
    redirections.stderr_fd =
        open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  pid_ = Spawn(DEVICE_SERVER_PATH, arguments, ready.fds[1], redirections);
  if (redirections.stderr_fd >= 0) {
    close(redirections.stderr_fd);
  }
  ready.CloseWrite();
  pollfd entry{ready.fds[0], POLLIN, 0};
  const bool readable = poll(&entry, 1, kReadyTimeoutMs) == 1;
  // A server that died also makes the pipe readable, but the text is then empty and the comparison
  // fails. ReadAll waits for end of file, so the server has to close its end after the line.
  if (readable && ReadAll(ready.fds[0]) == "ready\n") {
    return;
  }
  // The destructor will not run after this throw, so the child is ended here.
  const int status = EndWith(SIGKILL);
  throw std::runtime_error("device-server did not become ready (wait status " +
                           std::to_string(status) + ")");
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    EndWith(SIGTERM);
  }
}

int ServerProcess::EndWith(int signal) {
  const int status = EndChild(pid_, signal);
  pid_ = -1;
  return status;
}

void ServerProcess::Signal(int signal) { kill(pid_, signal); }

LibraryServer::LibraryServer(const std::vector<std::string>& extra)
    : socket_(folder_.File("device.sock")), process_(socket_, extra) {
  // The 1 replaces a value set before. The server is ready by now, since the constructor of
  // process_ waits for it.
  setenv("Z7315D_SOCKET", socket_.c_str(), 1);
}

OutputProcess::OutputProcess(const std::string& program,
                             const std::vector<std::string>& arguments) {
  Pipe output;
  pid_ = Spawn(program, arguments, -1, {output.fds[1], output.fds[1]});
  output.CloseWrite();
  // Takes the read end out of the Pipe, whose destructor would otherwise close it on return.
  std::swap(output_fd_, output.fds[0]);
}

OutputProcess::~OutputProcess() {
  if (pid_ > 0) {
    // Killed first, because Wait reads until the output closes and could block on a child that
    // keeps running.
    kill(pid_, SIGKILL);
    Wait();
  }
  if (output_fd_ >= 0) {
    close(output_fd_);
  }
}

bool OutputProcess::WaitForOutput(const std::string& text) {
  char chunk[4096];
  // Searches everything collected so far, so text that came earlier succeeds at once and text
  // split between reads is found. The time limit starts anew with each chunk.
  while (output_.find(text) == std::string::npos) {
    pollfd entry{output_fd_, POLLIN, 0};
    if (poll(&entry, 1, kOutputTimeoutMs) != 1) {
      return false;
    }
    const ssize_t got = read(output_fd_, chunk, sizeof(chunk));
    if (got == 0 || (got < 0 && errno != EINTR)) {
      return false;
    }
    output_.append(chunk, static_cast<size_t>(std::max<ssize_t>(got, 0)));
  }
  return true;
}

void OutputProcess::Signal(int signal) { kill(pid_, signal); }

int OutputProcess::Wait() {
  // Drained before the wait, as a child facing a full pipe would block in its write and never
  // exit.
  output_ += ReadAll(output_fd_);
  const int status = test_support::Wait(pid_);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandResult RunServerCommand(const std::vector<std::string>& arguments) {
  return RunProgram(DEVICE_SERVER_PATH, arguments);
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  Pipe output;
  // Only stdout is captured; stderr stays the test's own.
  const pid_t pid = Spawn(program, arguments, -1, {output.fds[1], -1});
  output.CloseWrite();
  const std::string text = ReadAll(output.fds[0]);
  const int status = Wait(pid);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

protocol::Status FetchStatus(const std::string& socket) {
  std::string error;
  const std::optional<protocol::Received> reply =
      protocol::RequestOnce(socket, {protocol::Type::kGetStatus, {}}, protocol::Type::kStatus,
                            std::chrono::seconds(5), error);
  const std::optional<protocol::Status> status = reply ? reply->status : std::nullopt;
  if (!status) {
    throw std::runtime_error("no status from " + socket + ": " + error);
  }
  return *status;
}

int EndChild(pid_t pid, int signal) {
  // A stopped child acts on the signal only once it runs again. SIGCONT goes first: sent later,
  // it could cancel the stop with which LeakSanitizer halts an exiting server.
  kill(pid, SIGCONT);
  kill(pid, signal);
  const auto limit = std::chrono::steady_clock::now() + kEndLimit;
  int status = 0;
  while (true) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    // An error other than EINTR means there is no such child to wait for, and status is then still
    // 0.
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      return status;
    }
    if (std::chrono::steady_clock::now() > limit) {
      // SIGKILL cannot be caught or ignored, so a wait without a limit will do here.
      kill(pid, SIGKILL);
      return Wait(pid);
    }
    std::this_thread::sleep_for(kEndPollInterval);
  }
}

// The first executable path wins, so the order of the list is the order of preference.
std::optional<std::string> FindInstalled(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  // Flushed before the check, since a write error that showed up only in the destructor would go
  // unnoticed.
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace test_support
