// device-trace record on Linux: the program run with the trace library first on its library
// search path and the trace file named in its environment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "device/SharedLibrary.h"
#include "trace/Commands.h"

namespace trace {
namespace {

std::string DefaultOutput() {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "unknown-time";
  if (const std::tm* utc = std::gmtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", utc);
  }
  return std::string("Z7315d-") + stamp + ".trace";
}

// A program that loads libZ7315d.so from its own folder first, as the panel does, passes the
// search path by.
void WarnOfLibraryBeside(const std::string& program) {
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "";
    for (size_t start = 0; start <= folders.size();) {
      const size_t end = std::min(folders.find(':', start), folders.size());
      const std::filesystem::path candidate =
          std::filesystem::path(folders.substr(start, end - start)) / program;
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        break;
      }
      start = end + 1;
    }
  }
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (!error && std::filesystem::exists(real.parent_path() / "libZ7315d.so")) {
    std::cerr << "device-trace: " << (real.parent_path() / "libZ7315d.so").string()
              << " lies beside the program; a program that loads the library from its own "
                 "folder first calls that one, and the trace sees none of its calls\n";
  }
}

}  // namespace

int Record(const RecordOptions& options) {
  const std::string output = options.output.empty() ? DefaultOutput() : options.output;
  const std::filesystem::path trace_file = std::filesystem::absolute(output);
  {
    // A fresh trace: the library appends, so an old one would be read as this run's start.
    std::ofstream fresh(trace_file, std::ios::trunc);
    if (!fresh) {
      std::cerr << "device-trace: cannot write " << trace_file.string() << '\n';
      return kUsageStatus;
    }
  }
  const std::string folder = TraceLibraryFolder();
  if (!std::filesystem::exists(std::filesystem::path(folder) / "libZ7315d.so")) {
    std::cerr << "device-trace: there is no trace library in " << folder << '\n';
    return kUsageStatus;
  }
  WarnOfLibraryBeside(options.program.front());
  const char* old_path = std::getenv("LD_LIBRARY_PATH");
  const std::string search = folder + (old_path && *old_path ? ":" + std::string(old_path) : "");
  setenv("LD_LIBRARY_PATH", search.c_str(), 1);
  setenv("Z7315D_TRACE_FILE", trace_file.c_str(), 1);
  if (!options.library.empty()) {
    setenv("Z7315D_TRACE_LIBRARY", std::filesystem::absolute(options.library).c_str(), 1);
  }
  // Ctrl+C reaches the program, which decides; this process waits for its end.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  const pid_t child = fork();
  if (child < 0) {
    std::cerr << "device-trace: cannot start " << options.program.front() << ": "
              << std::strerror(errno) << '\n';
    return kUsageStatus;
  }
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    std::vector<char*> arguments;
    for (const std::string& argument : options.program) {
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    std::cerr << "device-trace: cannot run " << options.program.front() << ": "
              << std::strerror(errno) << '\n';
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::cerr << "device-trace: the calls are in " << trace_file.string() << '\n';
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string TraceLibraryFolder() {
  const std::filesystem::path programs = device::ProgramFolder();
  const std::filesystem::path built = programs / "trace";
  if (std::filesystem::exists(built / "libZ7315d.so")) {
    return built.string();
  }
  return (programs / DEVICE_TRACE_INSTALLED_FOLDER).lexically_normal().string();
}

}  // namespace trace
