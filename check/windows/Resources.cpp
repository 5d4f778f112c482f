// What this process holds on Windows: its handles, its threads from a Toolhelp snapshot, its
// committed private memory, the busy blocks of its heaps and the processes it started.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <array>

#include "check/Platform.h"
#include "check/windows/WindowsCalls.h"
#include "device/WindowsText.h"

namespace check {
namespace {

// This process's handles, asked after one number at a time: handle numbers are multiples of
// four, given out from the lowest free one, so a long run of numbers that name none ends them.
int64_t HandlesByNumber() {
  constexpr uintptr_t kStep = 4;
  constexpr int kEmptyRun = 4096;
  int64_t count = 0;
  int empty = 0;
  for (uintptr_t value = kStep; empty < kEmptyRun; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      empty = 0;
    } else {
      ++empty;
    }
  }
  return count;
}

int64_t HandleCount() {
  DWORD count = 0;
  // Wine answers 0, a count no process has. Its table of every process's handles would have the
  // true one, but reading it can crash Wine's server while a process ends.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
    return count;
  }
  return HandlesByNumber();
}

// Calls use with each thread of this process.
template <typename Use>
void ForEachThread(Use use) {
  const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 thread{};
  thread.dwSize = sizeof(thread);
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = IsValid(snapshot.get()) && Thread32First(snapshot.get(), &thread); more;
       more = Thread32Next(snapshot.get(), &thread)) {
    if (thread.th32OwnerProcessID == self) {
      use(thread.th32ThreadID);
    }
  }
}

// The private memory committed in the whole address space: the heaps' and the stacks' pages.
// Not the working set, which also counts each page of a DLL's code the process happens to touch
// for the first time; nor GetProcessMemoryInfo's private bytes, which Wine answers with 0.
int64_t PrivateBytes() {
  int64_t total = 0;
  MEMORY_BASIC_INFORMATION region{};
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += static_cast<int64_t>(region.RegionSize);
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) {
      break;  // the top of the address space
    }
    address = next;
  }
  return total;
}

// The bytes of every busy block of every heap of the process: the C runtime's malloc and a
// DLL's own HeapAlloc alike. The heaps' list lives on the stack, so that counting allocates
// nothing itself.
int64_t HeapBytes() {
  std::array<HANDLE, 256> heaps{};
  const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  int64_t total = 0;
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
    if (!HeapLock(heaps[i])) {
      continue;
    }
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        total += entry.cbData;
      }
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

ULONGLONG CreationTime(HANDLE process) {
  FILETIME created{};
  FILETIME ignored{};
  if (!GetProcessTimes(process, &created, &ignored, &ignored, &ignored)) {
    return 0;
  }
  return ULONGLONG{created.dwHighDateTime} << 32 | created.dwLowDateTime;
}

// The processes that name this one as their parent and still run. Windows keeps no ended
// process as a zombie; a handle to one is among the handles. A parent's number can be given
// again after it ends, so a process older than this one is not its child.
int64_t ChildProcesses() {
  const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W process{};
  process.dwSize = sizeof(process);
  const DWORD self = GetCurrentProcessId();
  const ULONGLONG born = CreationTime(GetCurrentProcess());
  int64_t count = 0;
  for (BOOL more = IsValid(snapshot.get()) && Process32FirstW(snapshot.get(), &process); more;
       more = Process32NextW(snapshot.get(), &process)) {
    if (process.th32ParentProcessID != self || process.th32ProcessID == self) {
      continue;
    }
    const OwnedHandle child(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.th32ProcessID));
    if (IsValid(child.get()) && WaitForSingleObject(child.get(), 0) == WAIT_TIMEOUT &&
        CreationTime(child.get()) >= born) {
      ++count;
    }
  }
  return count;
}

using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// GetThreadDescription, where the system has it: Windows 10 1607 and later, and Wine.
GetDescription FindGetDescription() {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    if (const HMODULE loaded = GetModuleHandleW(module)) {
      if (const FARPROC found = GetProcAddress(loaded, "GetThreadDescription")) {
        return reinterpret_cast<GetDescription>(reinterpret_cast<void*>(found));
      }
    }
  }
  return nullptr;
}

std::string ThreadName(DWORD id) {
  static const GetDescription kGetDescription = FindGetDescription();
  if (kGetDescription == nullptr) {
    return {};
  }
  const OwnedHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
  PWSTR description = nullptr;
  if (!IsValid(thread.get()) || FAILED(kGetDescription(thread.get(), &description)) ||
      description == nullptr) {
    return {};
  }
  std::string name = device::Utf8(description);
  LocalFree(description);
  return name;
}

}  // namespace

ResourceCounts CountResources() {
  ResourceCounts counts;
  counts.handles = HandleCount();
  ForEachThread([&counts](DWORD) { ++counts.threads; });
  counts.memory_bytes = PrivateBytes();
  counts.heap_bytes = HeapBytes();
  counts.child_processes = ChildProcesses();
  return counts;
}

std::vector<ThreadInfo> OtherThreads() {
  const DWORD self = GetCurrentThreadId();
  std::vector<DWORD> ids;
  ForEachThread([&ids, self](DWORD id) {
    if (id != self) {
      ids.push_back(id);
    }
  });
  std::vector<ThreadInfo> threads;
  for (const DWORD id : ids) {
    threads.push_back({id, ThreadName(id)});
  }
  return threads;
}

int64_t MemoryBytes() { return PrivateBytes(); }

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

}  // namespace check
