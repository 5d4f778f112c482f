// From starting device-panel.exe to its window being shown and painted, and the memory it then
// holds, beside the same for three references of the same kind, all started in turns:
// hand-made-window.exe, the same window made by hand with plain Win32 calls, which the goal is
// held to; bare-window.exe, an empty window, and one-button-window.exe, the least window of
// common controls (comctl32 v6 through the same manifest, InitCommonControlsEx, one button). All
// lie beside this program; the panel binds the Z7315d.dll there. A window counts as shown and
// painted once the program waits for input with a visible window: Form1::Show paints before its
// loop runs. Then where the starts go, from the timestamps of the references and of
// timed-panel.exe, the panel's start with hooks that note each window's creation and painting,
// started in the same turns.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/windows/WindowsProcess.h"

namespace {

using bench::Clock;

constexpr int kStarts = 20;
// The starts are taken in turns, grouped for the spread of their ratios.
constexpr size_t kStartsABlock = 1;
// The panel's start is to take at most this many times the same window's made by hand.
constexpr double kStartGoal = 1.15;
constexpr const char* kHandMadeName = "same window made by hand";
constexpr const char* kBareName = "bare Win32 window";
constexpr const char* kOneButtonName = "window with one common control";
constexpr DWORD kTimeoutMs = 30000;

struct Start {
  double milliseconds;
  double working_set_mib;
  std::string output;  // what the program wrote to its standard output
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

// A pipe whose writing end a started program inherits as its standard output.
class OutputPipe {
 public:
  OutputPipe() {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    if (!CreatePipe(&read_, &write_, &inherited, 0)) {
      throw std::runtime_error("cannot make a pipe");
    }
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
  }
  ~OutputPipe() {
    CloseHandle(read_);
    CloseWritingEnd();
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  HANDLE writing_end() const { return write_; }
  void CloseWritingEnd() {
    if (write_ != nullptr) {
      CloseHandle(write_);
      write_ = nullptr;
    }
  }
  // Everything written, once every writer has ended.
  std::string ReadAll() const {
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(read_, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
      text.append(chunk, got);
    }
    return text;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

void EndProgram(const PROCESS_INFORMATION& process, HWND window) {
  if (window != nullptr) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kTimeoutMs);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

Start StartProgram(const std::filesystem::path& program) {
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  OutputPipe output;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output.writing_end();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const Clock::time_point started = Clock::now();
  SetEnvironmentVariableW(bench::kStartedAtVariable,
                          std::to_wstring(started.time_since_epoch().count()).c_str());
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      program.parent_path().c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + program.string());
  }
  output.CloseWritingEnd();
  HWND window = WaitForShownWindow(process);
  const double milliseconds = bench::Milliseconds(started, Clock::now());
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory));
  EndProgram(process, window);
  if (window == nullptr) {
    throw std::runtime_error(program.string() + " showed no window");
  }
  return {milliseconds, static_cast<double>(memory.WorkingSetSize) / 1048576.0, output.ReadAll()};
}

// The parts of a program's start as it tells them, over several starts, in the order of the
// start.
class Parts {
 public:
  void Add(const std::string& output) {
    std::istringstream lines(output);
    double milliseconds = 0;
    std::string part;
    while (lines >> milliseconds && std::getline(lines >> std::ws, part)) {
      if (parts_.find(part) == parts_.end()) {
        order_.push_back(part);
      }
      parts_[part].push_back(milliseconds);
    }
  }

  void Print(const char* program) {
    std::printf("Where the start of %s goes, medians of %d starts:\n", program, kStarts);
    for (const std::string& part : order_) {
      std::printf("  %-58s %8.2f ms\n", part.c_str(), bench::Summarize(parts_[part]).median);
    }
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> parts_;
};

std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// The figures of one program's starts.
struct Figures {
  std::vector<double> milliseconds;
  std::vector<double> mebibytes;
  Parts parts;

  void Add(const Start& start) {
    milliseconds.push_back(start.milliseconds);
    mebibytes.push_back(start.working_set_mib);
    parts.Add(start.output);
  }
};

// The panel's start beside a reference's, each start paired with the reference's in its turn;
// returns the median of the pairs' ratios.
double PrintBeside(const Figures& panel, const char* reference_name, const Figures& reference) {
  const std::string starts = std::to_string(kStarts) + " starts";
  const bench::Paired times =
      bench::PairInBlocks(panel.milliseconds, reference.milliseconds, kStartsABlock);
  bench::PrintPaired("Start to window shown", reference_name, starts, times, "ms");
  bench::PrintBeside("Working set when shown", reference_name, starts,
                     bench::Summarize(panel.mebibytes), bench::Summarize(reference.mebibytes),
                     "MiB");
  return bench::SpreadOf(times.ratios).median;
}

}  // namespace

int wmain() {
  try {
    const std::filesystem::path folder = ProgramFolder();
    Figures panel;
    Figures hand_made;
    Figures bare;
    Figures one_button;
    Parts timed_panel_parts;
    const std::vector<std::pair<const char*, Figures*>> references = {
        {"hand-made-window.exe", &hand_made},
        {"bare-window.exe", &bare},
        {"one-button-window.exe", &one_button}};
    for (int i = 0; i < kStarts; ++i) {
      panel.Add(StartProgram(folder / "device-panel.exe"));
      // The references in a turning order, so that none always follows the panel.
      for (size_t r = 0; r < references.size(); ++r) {
        const auto& [program, figures] =
            references[(static_cast<size_t>(i) + r) % references.size()];
        figures->Add(StartProgram(folder / program));
      }
      // In the same turns, so that its parts see the conditions of the starts measured.
      timed_panel_parts.Add(StartProgram(folder / "timed-panel.exe").output);
    }
    const double hand_made_ratio = PrintBeside(panel, kHandMadeName, hand_made);
    const double bare_ratio = PrintBeside(panel, kBareName, bare);
    const double one_button_ratio = PrintBeside(panel, kOneButtonName, one_button);
    bench::PrintVerdict("Win32 panel start, within 1.15x of the same window made by hand",
                        hand_made_ratio, kStartGoal, hand_made_ratio <= kStartGoal, "x");
    // For information: what no code with the design's windows can reach.
    std::printf("information: %-64s %8.2fx\n", "Win32 panel start against a bare Win32 window",
                bare_ratio);
    std::printf("information: %-64s %8.2fx\n",
                "Win32 panel start against a window with one common control", one_button_ratio);
    std::fflush(stdout);
    timed_panel_parts.Print("timed-panel.exe");
    hand_made.parts.Print("hand-made-window.exe");
    bare.parts.Print("bare-window.exe");
    one_button.parts.Print("one-button-window.exe");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup-benchmark: %s\n", error.what());
    return 1;
  }
}
