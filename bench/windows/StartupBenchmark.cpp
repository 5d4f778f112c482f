// From starting device-panel.exe to its window being shown and painted, and the memory it then
// holds, beside the same for bare-window.exe, an empty window of the same kind. Both lie beside
// this program; the panel binds the Z7315d.dll there. A window counts as shown and painted once
// the program waits for input with a visible window: Form1::Show paints before its loop runs.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/windows/WindowsProcess.h"

namespace {

using bench::Clock;

constexpr int kStarts = 20;
constexpr DWORD kTimeoutMs = 30000;

struct Start {
  double milliseconds;
  double working_set_mib;
};

struct FoundWindow {
  DWORD process_id;
  HWND window;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM found_window) {
  auto& found = *reinterpret_cast<FoundWindow*>(found_window);
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == found.process_id && IsWindowVisible(window)) {
    found.window = window;
    return FALSE;
  }
  return TRUE;
}

// The process's visible top-level window once it waits for input, or nullptr after the timeout.
HWND WaitForShownWindow(const PROCESS_INFORMATION& process) {
  const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (Clock::now() < give_up) {
    if (WaitForInputIdle(process.hProcess, kTimeoutMs) != 0) {
      return nullptr;
    }
    FoundWindow found{process.dwProcessId, nullptr};
    EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&found));
    if (found.window != nullptr) {
      return found.window;
    }
    Sleep(1);
  }
  return nullptr;
}

Start StartProgram(const std::filesystem::path& program) {
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const Clock::time_point started = Clock::now();
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      program.parent_path().c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + program.string());
  }
  HWND window = WaitForShownWindow(process);
  const double milliseconds = bench::Microseconds(Clock::now() - started) / 1000;
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory));
  if (window != nullptr) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kTimeoutMs);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (window == nullptr) {
    throw std::runtime_error(program.string() + " showed no window");
  }
  return {milliseconds, static_cast<double>(memory.WorkingSetSize) / 1048576.0};
}

std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

}  // namespace

int wmain() {
  try {
    const std::filesystem::path folder = ProgramFolder();
    std::vector<double> panel_times;
    std::vector<double> bare_times;
    std::vector<double> panel_memory;
    std::vector<double> bare_memory;
    for (int i = 0; i < kStarts; ++i) {
      const Start panel = StartProgram(folder / "device-panel.exe");
      const Start bare = StartProgram(folder / "bare-window.exe");
      panel_times.push_back(panel.milliseconds);
      bare_times.push_back(bare.milliseconds);
      panel_memory.push_back(panel.working_set_mib);
      bare_memory.push_back(bare.working_set_mib);
    }
    const std::string starts = std::to_string(kStarts) + " starts";
    bench::PrintBeside("Start to window shown", "bare Win32 window", starts,
                       bench::Summarize(panel_times), bench::Summarize(bare_times), "ms");
    bench::PrintBeside("Working set when shown", "bare Win32 window", starts,
                       bench::Summarize(panel_memory), bench::Summarize(bare_memory), "MiB");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup-benchmark: %s\n", error.what());
    return 1;
  }
}
