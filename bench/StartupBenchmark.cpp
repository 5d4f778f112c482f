// From starting the panel to its window being shown, and the memory it then holds idle, beside
// the same for a bare Qt window and for one that draws a line of text. Each start is a fresh
// process of this program, which then does what device-panel does (bind the library, build
// Form1, show it), or only shows an empty QWidget of the same size, or that QWidget with one
// QLabel on it; the same binary for all, so loading Qt weighs the same in each.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QtTest/QTest>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Samples.h"
#include "design/Form1Design.h"
#include "device/LibraryDevice.h"
#include "support/ServerHarness.h"
#include "ui/qt/Form1.h"

extern char** environ;

namespace {

using bench::Clock;

constexpr int kStarts = 20;
// The starts are taken in turns, grouped for the spread of their ratios.
constexpr size_t kStartsABlock = 1;
constexpr const char* kStartedAtVariable = "STARTUP_BENCHMARK_STARTED_AT";
constexpr const char* kPanelMode = "--panel";
constexpr const char* kBareMode = "--bare";
constexpr const char* kLabelMode = "--label";
// How long the shown window idles before its memory is read.
constexpr int kIdleMs = 500;
// The size of Form1's client area in the design.
const QSize kDesignSize(design::kForm1.client_width, design::kForm1.client_height);

struct Start {
  double milliseconds;
  long resident_bytes;
};

// Runs this program in the given mode and reads the figures it prints.
Start StartChild(const char* program, const char* mode) {
  int output[2];
  if (pipe(output) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const auto started_at =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  setenv(kStartedAtVariable, std::to_string(started_at).c_str(), 1);
  char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error("the benchmark could not start itself");
  }
  char text[128] = {};
  const ssize_t got = read(output[0], text, sizeof(text) - 1);
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Start start{};
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%lf %ld", &start.milliseconds, &start.resident_bytes) != 2) {
    throw std::runtime_error(std::string("a start in mode ") + mode + " failed");
  }
  return start;
}

// In a started child: shows the window, prints the time since the parent started this process
// and the resident memory after idling.
int ShowAndReport(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    return 1;
  }
  const Clock::time_point started_at(
      std::chrono::nanoseconds(std::stoll(qgetenv(kStartedAtVariable).toStdString())));
  const double milliseconds = bench::Microseconds(Clock::now() - started_at) / 1000;
  QTest::qWait(kIdleMs);
  std::printf("%f %ld\n", milliseconds, bench::ResidentBytes());
  return 0;
}

int RunChild(int argc, char** argv, const std::string& mode) {
  std::unique_ptr<device::LibraryDevice> device;
  if (mode == kPanelMode) {
    device = device::LibraryDevice::Bind();
  }
  QApplication application(argc, argv);
  if (mode == kPanelMode) {
    ui::Form1 form1(*device);
    return ShowAndReport(form1);
  }
  QWidget bare;
  bare.resize(kDesignSize);
  // Any text costs the font configuration, a face and its glyphs, which an empty window never
  // loads; this window pays them and no more.
  std::optional<QLabel> label;
  if (mode == kLabelMode) {
    label.emplace(QStringLiteral("Старт"), &bare);
    label->move(8, 8);
  }
  return ShowAndReport(bare);
}

struct Figures {
  std::vector<double> milliseconds;
  std::vector<double> mebibytes;

  void Add(const Start& start) {
    milliseconds.push_back(start.milliseconds);
    mebibytes.push_back(static_cast<double>(start.resident_bytes) / 1048576.0);
  }
};

void PrintBeside(const Figures& panel, const char* reference_name, const Figures& reference) {
  bench::PrintPaired("Start to window shown", reference_name, std::to_string(kStarts) + " starts",
                     bench::PairInBlocks(panel.milliseconds, reference.milliseconds, kStartsABlock),
                     "ms");
  const bench::Summary panel_memory = bench::Summarize(panel.mebibytes);
  const bench::Summary reference_memory = bench::Summarize(reference.mebibytes);
  std::printf("%-34s %-12d median %9.1f MiB | %-30s median %9.1f MiB | difference %.1f MiB\n",
              "Panel idle memory", kStarts, panel_memory.median, reference_name,
              reference_memory.median, panel_memory.median - reference_memory.median);
}

int RunParent(const char* program) {
  const test_support::LibraryServer server;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Figures panel;
  Figures bare;
  Figures label;
  for (int i = 0; i < kStarts; ++i) {
    panel.Add(StartChild(program, kPanelMode));
    bare.Add(StartChild(program, kBareMode));
    label.Add(StartChild(program, kLabelMode));
  }
  PrintBeside(panel, "bare Qt window", bare);
  PrintBeside(panel, "window with one label", label);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2) {
      return RunChild(argc, argv, argv[1]);
    }
    return RunParent("/proc/self/exe");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup-benchmark: %s\n", error.what());
    return 1;
  }
}
