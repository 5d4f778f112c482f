/*
 * Takes a snapshot of the running processes from /proc and finds a process's descendants in it.
 * ReadProcessTable passes each numeric directory name to EntryOf, which reads that process's stat
 * through ReadSmallFile and parses it. DescendantsOf works on the given table alone, so its answer
 * is as old as that table, and a caller that kills processes must read a new one to see the
 * effect.
 */
#include "check/linux/ProcessTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>

#include "check/linux/Descriptor.h"

namespace check {
namespace {

// The name of /proc/PID/stat sits in parentheses and may hold any byte, ")" too, so the fields
// after it are read from its last ")".
std::optional<ProcessEntry> EntryOf(pid_t pid) {
  const std::optional<std::string> read = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  if (!read) {
    return std::nullopt;
  }
  const std::string& stat = *read;
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
    return std::nullopt;
  }
  ProcessEntry entry;
  entry.pid = pid;
  // For "42 (a) b) S 1 42 42", open is 3 and close is 8: the name is "a) b", the state is at 10
  // and the parent starts at 12.
  entry.name = stat.substr(open + 1, close - open - 1);
  entry.state = stat[close + 2];
  // State, parent, process group, session.
  const char* next = stat.data() + close + 4;
  const char* last = stat.data() + stat.size();
  pid_t group = 0;
  // The group is parsed only to get past it to the session.
  for (pid_t* field : {&entry.parent, &group, &entry.session}) {
    const auto [end, failure] = std::from_chars(next, last, *field);
    if (failure != std::errc()) {
      return std::nullopt;
    }
    next = end + 1;
  }
  return entry;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.open()) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t count = read(file.fd(), chunk.data(), chunk.size());
    if (count == 0) {
      return text;
    }
    if (count < 0 && errno != EINTR) {
      return std::nullopt;
    }
    // An interrupted read counts as -1, appends nothing and is tried again.
    text.append(chunk.data(), static_cast<size_t>(std::max<ssize_t>(count, 0)));
  }
}

std::vector<ProcessEntry> ReadProcessTable() {
  std::vector<ProcessEntry> table;
  std::error_code error;
  // An error while listing ends the loop without an exception, and the entries read so far are
  // returned.
  for (std::filesystem::directory_iterator item("/proc", error), last; !error && item != last;
       item.increment(error)) {
    const std::string name = item->path().filename().string();
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number, which passes over entries such as "self".
    if (failure != std::errc() || end != name.data() + name.size()) {
      continue;
    }
    if (std::optional<ProcessEntry> entry = EntryOf(pid)) {
      table.push_back(std::move(*entry));
    }
  }
  return table;
}

std::vector<ProcessEntry> DescendantsOf(pid_t root, const std::vector<ProcessEntry>& table) {
  std::vector<ProcessEntry> found;
  std::vector<pid_t> parents{root};
  // A table read while processes come and go could hold a cycle of reused numbers.
  while (!parents.empty() && found.size() <= table.size()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const ProcessEntry& entry : table) {
      // Root is never listed as its own descendant.
      if (entry.parent == parent && entry.pid != root) {
        found.push_back(entry);
        parents.push_back(entry.pid);
      }
    }
  }
  return found;
}

}  // namespace check
