// The system's processes as /proc lists them, for what the library's processes hold and which of
// them still run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace check {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t session = 0;
  char state = '?';  // 'Z' for one that ended and was not waited for
  std::string name;
};

// The whole of a small file such as those of /proc, or nullopt when it cannot be read, as when
// its process ended meanwhile. Never throws, so that it may serve while ending processes.
std::optional<std::string> ReadSmallFile(const std::string& path);

// Every process there is now; one that ends while it is read is left out.
std::vector<ProcessEntry> ReadProcessTable();

// The processes below root, at any depth, in the table.
std::vector<ProcessEntry> DescendantsOf(pid_t root, const std::vector<ProcessEntry>& table);

}  // namespace check
