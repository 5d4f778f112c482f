#include "check/linux/ProcessTable.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace check {
namespace {

// The name of /proc/PID/stat sits in parentheses and may hold any byte, ")" too, so the fields
// after it are read from its last ")".
std::optional<ProcessEntry> EntryOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
    return std::nullopt;
  }
  ProcessEntry entry;
  entry.pid = pid;
  entry.name = stat.substr(open + 1, close - open - 1);
  entry.state = stat[close + 2];
  const char* first = stat.data() + close + 4;
  const char* last = stat.data() + stat.size();
  if (std::from_chars(first, last, entry.parent).ec != std::errc()) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::vector<ProcessEntry> ReadProcessTable() {
  std::vector<ProcessEntry> table;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename().string();
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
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
      if (entry.parent == parent && entry.pid != root) {
        found.push_back(entry);
        parents.push_back(entry.pid);
      }
    }
  }
  return found;
}

}  // namespace check
