// What this process holds on Linux: /proc/self, and the allocator's own count of the bytes in use.
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "check/Platform.h"
#include "check/linux/ProcessTable.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count; GCC installs no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace check {
namespace {

// The value of a "Name:  value kB" line of /proc/self/status, or 0.
int64_t StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == name + ":") {
      int64_t value = 0;
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Every block malloc has handed out and not had back, in all its arenas; AddressSanitizer
// keeps its own allocator, and its own count.
int64_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int64_t ChildProcesses() {
  const pid_t self = getpid();
  int64_t count = 0;
  for (const ProcessEntry& entry : ReadProcessTable()) {
    count += entry.parent == self ? 1 : 0;
  }
  return count;
}

std::string ThreadName(const std::filesystem::path& task) {
  std::string name = ReadSmallFile(task / "comm").value_or("");
  if (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name;
}

}  // namespace

ResourceCounts CountResources() {
  ResourceCounts counts;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++counts.handles;
  }
  counts.threads = StatusField("Threads");
  counts.memory_bytes = StatusField("VmRSS") * 1024;
  counts.heap_bytes = HeapBytes();
  counts.child_processes = ChildProcesses();
  return counts;
}

int64_t MemoryBytes() {
  const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) {
    return 0;
  }
  std::array<char, 128> text{};
  const ssize_t length = read(statm, text.data(), text.size() - 1);
  close(statm);
  long long total_pages = 0;
  long long resident_pages = 0;
  if (length <= 0 || std::sscanf(text.data(), "%lld %lld", &total_pages, &resident_pages) != 2) {
    return 0;
  }
  return resident_pages * sysconf(_SC_PAGESIZE);
}

uint64_t PhysicalMemoryBytes() {
  return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
         static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::vector<ThreadInfo> OtherThreads() {
  const auto self = static_cast<uint64_t>(syscall(SYS_gettid));
  std::vector<ThreadInfo> threads;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const uint64_t id = std::strtoull(task.path().filename().c_str(), nullptr, 10);
    if (id != self) {
      threads.push_back({id, ThreadName(task.path())});
    }
  }
  return threads;
}

}  // namespace check
