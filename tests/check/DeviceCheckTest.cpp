// The real device-check program, run as a process: against libraries with one planted fault
// each, against libraries with the habits vendors' libraries have inside their process, against
// the stand-in library with a real device-server, and with wrong arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/CaseNames.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;
using std::string_literals::operator""s;

// The folder is made a std::string first, since + cannot join two string literals. Faulty("hang")
// gives the folder followed by /libfaulty-hang.so.
std::string Faulty(const std::string& fault) {
  return std::string(FAULTY_FOLDER) + "/libfaulty-" + fault + ".so";
}

std::string Habit(const std::string& habit) {
  return std::string(HABIT_FOLDER) + "/libhabit-" + habit + ".so";
}

// The command lines of every process there is now; one that ends while it is read is left out.
std::vector<std::string> CommandLines() {
  // A snapshot of /proc, not a live view: a process may start or end while the folder is walked,
  // so callers either poll it or look once the program they ran has ended.
  std::vector<std::string> lines;
  // The one error code serves both the iterator's constructor and its increments, so trouble with
  // /proc ends the loop instead of throwing, and the lines read so far are returned.
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), last; !error && entry != last;
       entry.increment(error)) {
    // Entries of /proc that are no process, such as /proc/meminfo, have no cmdline inside them.
    // The open fails quietly, the line stays empty and is dropped below. The links /proc/self and
    // /proc/thread-self do have one, so this test's own process can appear more than once.
    std::ifstream file(entry->path() / "cmdline");
    std::string line;
    try {
      // The iterators read the file's buffer directly, past the stream's own error state, so a
      // read that fails because the process has just ended can come out as an exception.
      line.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    // The kernel ends each argument with a zero byte. With spaces instead, two neighbouring
    // arguments can be searched for as one text: run-check, zero, truth/EnterBootBlock would
    // become "run-check truth/EnterBootBlock ".
    std::replace(line.begin(), line.end(), '\0', ' ');
    // Kernel threads and processes that have ended but are not yet reaped have an empty command
    // line too, so neither is ever counted as running.
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// How many processes there are whose command line holds text.
int ProcessesWith(const std::string& text) {
  const std::vector<std::string> lines = CommandLines();
  // Counts entries of the snapshot rather than distinct processes, which is enough for the tests
  // here: they compare the count with 0 only.
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(),
      [&text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A copy of a library of its own, so that the processes of this test's run alone have its path
// in their command lines (a helper the library forks keeps the one it had).
class OwnCopy {
 public:
  // The copy keeps the library's file name and changes only its folder, so messages that name the
  // file still read the same. A copy that fails throws, which fails the test before anything is
  // run.
  explicit OwnCopy(const std::string& library)
      : path_(folder_.File(std::filesystem::path(library).filename().string())) {
    std::filesystem::copy_file(library, path_);
  }
  const std::string& path() const { return path_; }

 private:
  // Must stay declared before path_: members are initialized in this order, and path_ is made from
  // folder_.
  test_support::TempFolder folder_;
  std::string path_;
};

// Waits, up to twenty seconds, for a process whose command line holds both texts.
bool WaitForProcessWith(const std::string& text, const std::string& also) {
  // The steady clock is used so that a change of the system's time neither shortens nor stretches
  // the wait.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    const std::vector<std::string> lines = CommandLines();
    // Both texts must be in the same command line; two processes that hold one each do not count.
    if (std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.find(text) != std::string::npos && line.find(also) != std::string::npos;
        })) {
      return true;
    }
    // A process that lives for less than this pause can be missed, so the wait suits one that
    // stays, such as a check whose call hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The exit status that goes with the report's result.
int StatusOfResult(const std::string& result) {
  // Keeps the program's exit statuses in one place for the comparison in ExpectFinishedReport. An
  // unknown result gives -1, which no process can exit with on Linux, so it fails there instead of
  // matching by chance.
  if (result == "held") {
    return 0;
  }
  if (result == "broken") {
    return 1;
  }
  if (result == "unloadable") {
    return 2;
  }
  if (result == "internal") {
    return 3;
  }
  // 130 is 128 + 2, the shell's status for a program ended by SIGINT.
  return result == "interrupted" ? 130 : -1;
}

// One run with --json: the status the process left with, and its output already parsed, so that a
// test can hold the two against each other.
struct JsonRun {
  int exit_code;
  nlohmann::json report;
};

// The arguments are taken by value because --json is added to them.
JsonRun RunJsonReport(std::vector<std::string> arguments) {
  arguments.emplace_back("--json");
  const test_support::CommandResult result = test_support::RunProgram(DEVICE_CHECK, arguments);
  // The whole output must be one JSON value: any other text in it makes parse throw, which fails
  // the test that called.
  return {result.exit_code, nlohmann::json::parse(result.output)};
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with the settings put over it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment(settings);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    if (std::none_of(settings.begin(), settings.end(),
                     [&name](const std::string& set) { return set.rfind(name, 0) == 0; })) {
      environment.push_back(text);
    }
  }
  return environment;
}

// In a forked child: a session of its own whose controlling terminal stops a process of the
// background that writes to it, as "stty tostop" sets it, and device-check its foreground job.
[[noreturn]] void ExecOnTerminal(const char* terminal_name, int output, char** argv, char** envp) {
  setsid();
  const int terminal = open(terminal_name, O_RDWR);
  termios settings{};
  tcgetattr(terminal, &settings);
  settings.c_lflag |= TOSTOP;
  tcsetattr(terminal, TCSANOW, &settings);
  dup2(terminal, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  execve(DEVICE_CHECK, argv, envp);
  _exit(127);
}

// device-check --json run on a terminal of its own, with the environment's settings.
JsonRun RunJsonReportOnATerminal(std::vector<std::string> arguments,
                                 const std::vector<std::string>& settings) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string terminal_name = ptsname(terminal);
  arguments.insert(arguments.begin(), DEVICE_CHECK);
  arguments.emplace_back("--json");
  std::vector<std::string> environment = EnvironmentWith(settings);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    ExecOnTerminal(terminal_name.c_str(), output[1], argv.data(), envp.data());
  }
  close(output[1]);
  std::string report;
  std::array<char, 4096> chunk{};
  for (ssize_t count = 0; (count = read(output[0], chunk.data(), chunk.size())) != 0;) {
    if (count > 0) {
      report.append(chunk.data(), static_cast<size_t>(count));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, nlohmann::json::parse(report)};
}

// The function a check concerns, "" for a check of no one function.
std::string FunctionOf(const nlohmann::json& check) {
  // The key must be there, even if null, because [] on a const object does not add a missing one.
  // Turning null into "" lets a Finding name its function with a plain string.
  return check["function"].is_null() ? "" : check["function"];
}

// A check's line of the report, by name and function.
const nlohmann::json* FindCheck(const nlohmann::json& report, const std::string& name,
                                const std::string& function) {
  // Name and function are both compared because one name can stand for several checks: "time"
  // appears for GetMaxChanel, EnterBootBlock, GetIrCode and others.
  for (const nlohmann::json& check : report["checks"]) {
    if (check["name"] == name && FunctionOf(check) == function) {
      // The pointer goes into the report that was passed in, so that report must outlive it; a
      // temporary one would leave it dangling.
      return &check;
    }
  }
  return nullptr;
}

// The text printed beside a failed expectation, so that the evidence is seen without running the
// program again. A check of no one function shows "-", for example "names -: broken, ...".
std::string Describe(const nlohmann::json& check) {
  const std::string function = check["function"].is_null() ? "-" : check["function"];
  return std::string(check["name"]) + " " + function + ": " + std::string(check["result"]) + ", " +
         std::string(check["detail"]);
}

// Every check but the calling convention, which only 32-bit Windows has, must hold.
void ExpectEveryCheckHeld(const nlohmann::json& report) {
  for (const nlohmann::json& check : report["checks"]) {
    const std::string expected = check["name"] == "calling-convention" ? "skipped" : "held";
    EXPECT_EQ(check["result"], expected) << Describe(check);
  }
}

// The report is whole: all 22 checks with a result each (and the unload's line where it is
// broken), and the overall result, which goes with the exit status.
void ExpectFinishedReport(const JsonRun& run, size_t lines = 22) {
  EXPECT_EQ(run.report["checks"].size(), lines);
  EXPECT_TRUE(run.report["result"] == "held" || run.report["result"] == "broken")
      << run.report["result"];
  EXPECT_EQ(run.exit_code, StatusOfResult(run.report["result"]));
}

// What one check that does not simply hold must say. Check and function together pick the check;
// the other three fields are what is expected of it.
struct Finding {
  const char* check;
  const char* function;
  const char* result;
  const char* cause;   // "" for none
  const char* detail;  // a part of the evidence
};

// One row: a library, the options to run it with, and all that may differ from a clean report. The
// name becomes part of the test's name through ByCaseName.
struct FaultCase {
  const char* name;
  std::string library;
  std::vector<std::string> options;
  std::vector<Finding> findings;  // every check that does not hold; the rest must
  int exit_code;
};

// A check of the row's findings, by name and function.
const Finding* FindingFor(const FaultCase& row, const nlohmann::json& check) {
  // The reverse of FindCheck: from a check in the report to the row's expectation. The pointer
  // goes into row.findings and is null when the check is expected to hold.
  const auto found = std::find_if(row.findings.begin(), row.findings.end(), [&](const Finding& f) {
    return check["name"] == f.check && FunctionOf(check) == f.function;
  });
  return found == row.findings.end() ? nullptr : &*found;
}

void ExpectFinding(const Finding& finding, const nlohmann::json& check) {
  EXPECT_EQ(check["result"], finding.result) << Describe(check);
  // A Finding's "" stands for JSON null here, so a finding without a cause demands null and would
  // not accept an empty string.
  const nlohmann::json cause = *finding.cause == '\0' ? nlohmann::json() : finding.cause;
  EXPECT_EQ(check["cause"], cause) << Describe(check);
  // Only a part of the detail is compared, so a row can leave out what varies between runs.
  // Leaks100BytesAStart stops at "heap bytes +", before the amount.
  EXPECT_NE(std::string(check["detail"]).find(finding.detail), std::string::npos)
      << Describe(check);
}

// Serves both lists of rows below, Faults and Habits, so a change to its test changes what is
// demanded of both.
class FaultyLibraryTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyLibraryTest, ReportsThePlantedFaultInItsOwnCheckAlone) {
  const FaultCase& row = GetParam();
  std::vector<std::string> arguments{"--library", row.library};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const JsonRun run = RunJsonReport(arguments);
  const bool unload_broken = std::any_of(row.findings.begin(), row.findings.end(),
                                         [](const Finding& f) { return f.check == "unload"s; });
  ExpectFinishedReport(run, unload_broken ? 23 : 22);
  EXPECT_EQ(run.exit_code, row.exit_code);
  EXPECT_EQ(run.report["library"]["path"], row.library);
  for (const Finding& finding : row.findings) {
    ASSERT_NE(FindCheck(run.report, finding.check, finding.function), nullptr)
        << finding.check << " " << finding.function;
  }
  for (const nlohmann::json& check : run.report["checks"]) {
    if (const Finding* finding = FindingFor(row, check)) {
      ExpectFinding(*finding, check);
    } else {
      EXPECT_EQ(check["result"], "held") << Describe(check);
      EXPECT_TRUE(check["cause"].is_null()) << Describe(check);
    }
  }
}

// Stands in every row because the skipped check does not hold either. Its cause is null, unlike a
// check skipped because the library lacks a function, which has the cause "contract".
const Finding kNotOnThisPlatform{"calling-convention", "", "skipped", "", "only 32-bit Windows"};

using CheckNames = std::vector<std::pair<const char*, const char*>>;

// The same finding in each of the checks, and the calling convention's.
std::vector<Finding> SameFindingIn(const CheckNames& checks, const char* result, const char* cause,
                                   const char* detail) {
  std::vector<Finding> findings{kNotOnThisPlatform};
  for (const auto& [check, function] : checks) {
    findings.push_back({check, function, result, cause, detail});
  }
  return findings;
}

const CheckNames kChecksThatStart{{"output-edges", "SetChannelCount"},
                                  {"output-edges", "SetData"},
                                  {"output-edges", "SetAllData"},
                                  {"lowered-count", "SetData"},
                                  {"ir-addresses", "GetIrCode"},
                                  {"time", "StartDevice"},
                                  {"time", "StopDevice"},
                                  {"time", "SetChannelCount"},
                                  {"time", "SetData"},
                                  {"time", "SetAllData"},
                                  {"time", "GetIrCode"},
                                  {"start-stop-cycles", "StartDevice"},
                                  {"session", ""}};

// The status follows the results: a row with a broken check exits with 1, one with only warnings
// or skips with 0. Rows that hang pass --timeout 1, both to end soon and because their details
// quote it as "within 1 s". The leak row's +200 at 1 a cycle comes from 200 cycles of start and
// stop.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyLibraryTest,
    testing::Values(
        FaultCase{"NoFault", Faulty("none"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{"NearName",
                  Faulty("near-name"),
                  {},
                  {kNotOnThisPlatform,
                   {"names", "", "broken", "contract",
                    "GetMaxChanel is not exported, but GetMaxChannel is (spelt otherwise)"},
                   {"max-channels", "GetMaxChanel", "skipped", "contract", "needs GetMaxChanel"},
                   {"time", "GetMaxChanel", "skipped", "contract", "needs GetMaxChanel"}},
                  1},
        FaultCase{"CrashInStopDeviceFirst",
                  Faulty("crash-stop-first"),
                  {},
                  {kNotOnThisPlatform,
                   {"stop-first", "StopDevice", "broken", "crash",
                    "signal 6 (SIGABRT, Aborted) in StopDevice(), call 1"}},
                  1},
        FaultCase{"HangInEnterBootBlock",
                  Faulty("hang"),
                  {"--timeout", "1"},
                  {kNotOnThisPlatform,
                   {"truth", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"},
                   {"time", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"}},
                  1},
        FaultCase{"ExitInGetMaxChanel",
                  Faulty("exit"),
                  {},
                  {kNotOnThisPlatform,
                   {"max-channels", "GetMaxChanel", "broken", "exit",
                    "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1"},
                   {"time", "GetMaxChanel", "broken", "exit",
                    "the process ended by itself, with exit status 3, in GetMaxChanel(), call 1"}},
                  1},
        FaultCase{"WriteBesideTheIrBytes",
                  Faulty("ir-array"),
                  {},
                  {kNotOnThisPlatform,
                   {"ir-addresses", "GetIrCode", "broken", "contract",
                    "wrote 7 bytes outside the eight, at byte 1's address +1 to +7"}},
                  1},
        // A truth of 0x80 is true, only a warning: nothing is broken.
        FaultCase{"TruthByte0x80",
                  Faulty("truth-0x80"),
                  {},
                  {kNotOnThisPlatform,
                   {"truth", "Connected", "warning", "contract",
                    "raw byte 0x80, true as any non-zero byte is"}},
                  0},
        FaultCase{"DescriptorLeakPerStart",
                  Faulty("leak"),
                  {},
                  {kNotOnThisPlatform,
                   {"start-stop-cycles", "StartDevice", "broken", "contract",
                    "file descriptors +200 (1 a cycle)"}},
                  1},
        // A hung GetIrCode breaks each check that polls it; the helper it started first is named
        // where the session ends, and ended there.
        FaultCase{"HangInGetIrCode",
                  Faulty("ir-hang"),
                  {"--timeout", "1"},
                  {kNotOnThisPlatform,
                   {"ir-addresses", "GetIrCode", "broken", "hang",
                    "no answer within 1 s: GetIrCode() (call 3) had not returned"},
                   {"time", "GetIrCode", "broken", "hang",
                    "no answer within 1 s: GetIrCode() (call 3) had not returned"},
                   {"session", "", "broken", "hang",
                    "no answer within 1 s: GetIrCode() (call 3) had not returned"}},
                  1}),
    test_support::ByCaseName{});

// Habits vendors' libraries have inside their process: what the library does to its streams
// changes no verdict; what it does after its calls return is seen, the same way every run.
INSTANTIATE_TEST_SUITE_P(
    Habits, FaultyLibraryTest,
    testing::Values(
        FaultCase{"ClosesItsOutput", Habit("close-stdout"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{
            "PointsItsOutputAtTheNullDevice", Habit("stdout-devnull"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{
            "ReopensItsOutputToALogFile", Habit("stdout-logfile"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{
            "MakesItsOutputNonBlocking", Habit("stdout-nonblocking"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{"PrintsWideCharacters", Habit("wide-stdout"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{
            "Prints32MiBWithoutALineBreak", Habit("print-flood"), {}, {kNotOnThisPlatform}, 0},
        FaultCase{"HangsWhilePrinting",
                  Habit("hang-printing"),
                  {"--timeout", "1"},
                  {kNotOnThisPlatform,
                   {"truth", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"},
                   {"time", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"}},
                  1},
        FaultCase{"HangsWithItsOutputRedirected",
                  Habit("hang-redirected"),
                  {"--timeout", "1"},
                  {kNotOnThisPlatform,
                   {"truth", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"},
                   {"time", "EnterBootBlock", "broken", "hang",
                    "no answer within 1 s: EnterBootBlock() (call 1) had not returned"}},
                  1},
        FaultCase{"StartsAHelperThatOutlivesIt",
                  Habit("helper-process"),
                  {},
                  {kNotOnThisPlatform,
                   {"session", "", "warning", "contract",
                    "; 1 process the library started still running after StopDevice, ended by "
                    "device-check: habit-helper"}},
                  0},
        FaultCase{"ForgetsAnAlarm",
                  Habit("alarm"),
                  {},
                  {kNotOnThisPlatform,
                   {"session", "", "broken", "crash",
                    "signal 14 (SIGALRM, Alarm clock) between calls, after GetIrCode() returned"}},
                  1},
        FaultCase{"LeavesAThreadRunning",
                  Habit("thread-left"),
                  {},
                  {kNotOnThisPlatform,
                   {"session", "", "warning", "contract",
                    "; 1 thread the library started still running 0.5 s after StopDevice: "
                    "habit-worker"}},
                  0},
        FaultCase{"AnswersTrueWithoutThePacket",
                  Habit("ir-unwritten"),
                  {},
                  {kNotOnThisPlatform,
                   {"ir-addresses", "GetIrCode", "warning", "contract",
                    "true, but none of the eight bytes was written in the call, all still holding "
                    "the check's own 0x5a: seen 90 90 90 90 90 90 90 90"}},
                  0},
        FaultCase{"WritesThePacketLate",
                  Habit("ir-late"),
                  {},
                  {kNotOnThisPlatform,
                   {"ir-addresses", "GetIrCode", "warning", "contract",
                    "true, but none of the eight bytes was written in the call"},
                   {"session", "", "broken", "contract",
                    "GetIrCode() of poll 1 had returned when bytes 1 to 8 of the eight were "
                    "written, into memory a caller no longer owns"}},
                  1},
        FaultCase{"Leaks100BytesAStart",
                  Habit("leak-100"),
                  {},
                  {kNotOnThisPlatform,
                   {"start-stop-cycles", "StartDevice", "warning", "contract", "heap bytes +"}},
                  0},
        FaultCase{"LeavesAChildUnreapedEachStart",
                  Habit("zombie"),
                  {},
                  {kNotOnThisPlatform,
                   {"start-stop-cycles", "StartDevice", "broken", "contract",
                    "child processes +200 (1 a cycle)"}},
                  1},
        FaultCase{"LetsAnExceptionOut",
                  Habit("exception"),
                  {},
                  {kNotOnThisPlatform,
                   {"output-edges", "SetAllData", "broken", "crash",
                    "SetAllData(0) let a C++ exception out (\"vendor error\")"},
                   {"time", "SetAllData", "broken", "crash",
                    "SetAllData(0) let a C++ exception out (\"vendor error\")"},
                   {"start-stop-cycles", "StartDevice", "broken", "crash",
                    "SetAllData(255) let a C++ exception out (\"vendor error\")"}},
                  1},
        // With a small bound, so that no child grows far: the leak is named within a cycle, and
        // every other check that starts the device stops at once, saying why.
        FaultCase{"Leaks16MiBAStart",
                  Habit("leak-16m"),
                  {"--memory", "128"},
                  {kNotOnThisPlatform,
                   {"start-stop-cycles", "StartDevice", "broken", "contract",
                    "stopped after 2 of 210 cycles (10 calls): the process had grown by "}},
                  1},
        FaultCase{"OutgrowsItsMemoryInOneCall",
                  Habit("memory-hog"),
                  {"--memory", "128"},
                  {kNotOnThisPlatform,
                   {"truth", "EnterBootBlock", "broken", "memory",
                    "MiB bound in EnterBootBlock(), call 1, and was ended"},
                   {"time", "EnterBootBlock", "broken", "memory",
                    "MiB bound in EnterBootBlock(), call 1, and was ended"}},
                  1},
        // Loaded and used as any other, it is named once, on a line of its own.
        FaultCase{"AbortsAsItIsUnloaded",
                  Habit("abort-at-unload"),
                  {},
                  {kNotOnThisPlatform,
                   {"unload", "", "broken", "crash",
                    "signal 6 (SIGABRT, Aborted) as the process ended after its calls had "
                    "returned, in the library's unload or exit handlers"}},
                  1},
        FaultCase{"EndsTheThreadThatCalledIt",
                  Habit("thread-exit"),
                  {},
                  SameFindingIn({{"truth", "Connected"}, {"time", "Connected"}}, "broken", "exit",
                                "Connected() ended the thread that called it (pthread_exit)"),
                  1},
        FaultCase{"ClosesTheDescriptorsItWasGiven",
                  Habit("close-descriptors"),
                  {},
                  SameFindingIn(kChecksThatStart, "broken", "contract",
                                "StartDevice() closed descriptors it does not own, the "
                                "check's channel (descriptor 1023) among them"),
                  1},
        FaultCase{"PutsItsLogOnTheDescriptorsItWasGiven",
                  Habit("descriptors-log"),
                  {},
                  SameFindingIn(kChecksThatStart, "broken", "contract",
                                "StartDevice() put files of its own on descriptors it "
                                "does not own, the check's channel (descriptor 1023) "
                                "among them"),
                  1},
        FaultCase{"ForksACopyThatReturns",
                  Habit("fork-returns"),
                  {},
                  SameFindingIn(kChecksThatStart, "broken", "contract",
                                "StartDevice() returned in two processes: the library "
                                "forked and its copy ran on"),
                  1}),
    test_support::ByCaseName{});

// The crash must cost one check and not the run: the checks after it still have their results, and
// the program ends by itself with status 1.
TEST(DeviceCheckTest, ACrashLeavesAFinishedTextReport) {
  test_support::OutputProcess run(DEVICE_CHECK, {"--library", Faulty("crash-stop-first")});
  EXPECT_EQ(run.Wait(), 1);
  const std::string& output = run.output();
  EXPECT_NE(output.find("library  " + Faulty("crash-stop-first") + "\n"), std::string::npos)
      << output;
  // The padding between the columns is part of the text searched for, so a change to the column
  // widths shows up here.
  EXPECT_NE(output.find("stop-first          StopDevice       broken   signal 6 (SIGABRT"),
            std::string::npos)
      << output;
  // 20 held, 1 skipped and 1 broken make the 22 checks that ExpectFinishedReport counts in the
  // JSON form.
  EXPECT_NE(output.find("\nresult   broken (20 held, 1 skipped, 1 broken)\n"), std::string::npos)
      << output;
}

// With a running server the stand-in, found beside the program as the panel finds it, holds
// every check, and its header names the file as it is.
TEST(DeviceCheckTest, StandInWithServerHoldsEveryCheck) {
  test_support::LibraryServer server;
  // The packet is queued before the checks run, so that GetIrCode has one to return. The values
  // cover both edges of a byte and of one hex digit: 0 1 10 15 16 127 200 255 is 00 01 0a 0f 10 7f
  // c8 ff, which shows a lost leading zero or a sign taken from the top bit.
  ASSERT_EQ(test_support::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10", "15",
                                            "16", "127", "200", "255"})
                .exit_code,
            0);
  const JsonRun run = RunJsonReport({});
  EXPECT_EQ(run.exit_code, 0);
  ExpectFinishedReport(run);
  ExpectEveryCheckHeld(run.report);
  EXPECT_EQ(run.report["result"], "held");
  const nlohmann::json& library = run.report["library"];
  EXPECT_EQ(library["path"], STAND_IN_LIBRARY);
  EXPECT_EQ(library["size"], std::filesystem::file_size(STAND_IN_LIBRARY));
  // sha256sum prints the digest, then the file's name. A digest of 256 bits is 64 hex digits at 4
  // bits each, so the first 64 characters are the digest alone.
  const std::string digest =
      test_support::RunProgram("/usr/bin/sha256sum", {STAND_IN_LIBRARY}).output.substr(0, 64);
  EXPECT_EQ(library["sha256"], digest);
  EXPECT_TRUE(library["version"].is_null());
  const nlohmann::json* ir = FindCheck(run.report, "ir-addresses", "GetIrCode");
  // An assertion, not an expectation, because the next step dereferences the pointer.
  ASSERT_NE(ir, nullptr);
  EXPECT_EQ((*ir)["detail"],
            "true, packet 0 1 10 15 16 127 200 255  00010a0f107fc8ff, written through the eight "
            "addresses only");
}

// Two real reports side by side: the stand-in's, all held, and one of a library that exports
// GetMaxChanel under another spelling; compare names the export gone and the verdicts it cost,
// and refuses a file that is no report.
TEST(DeviceCheckTest, CompareNamesWhatGotWorseBetweenTwoRealReports) {
  test_support::LibraryServer server;
  const test_support::TempFolder folder;
  const std::string stand_in = folder.File("stand-in.json");
  const std::string near_name = folder.File("near-name.json");
  const test_support::CommandResult held =
      test_support::RunProgram(DEVICE_CHECK, {"--json", "--library", STAND_IN_LIBRARY});
  ASSERT_EQ(held.exit_code, 0) << held.output;
  EXPECT_EQ(nlohmann::json::parse(held.output)["exports"],
            nlohmann::json({"StartDevice", "StopDevice", "SetChannelCount", "SetData", "SetAllData",
                            "Connected", "EnterBootBlock", "GetMaxChanel", "GetIrCode"}));
  test_support::WriteFile(stand_in, held.output);
  const test_support::CommandResult broken =
      test_support::RunProgram(DEVICE_CHECK, {"--json", "--library", Faulty("near-name")});
  ASSERT_EQ(broken.exit_code, 1) << broken.output;
  test_support::WriteFile(near_name, broken.output);

  const test_support::CommandResult worse =
      test_support::RunProgram(DEVICE_CHECK, {"compare", stand_in, near_name});
  EXPECT_EQ(worse.exit_code, 1) << worse.output;
  for (const char* line :
       {"\nworse    names  -  held -> broken: GetMaxChanel is not exported, but GetMaxChannel is "
        "(spelt otherwise)\n",
        "\nworse    max-channels  GetMaxChanel  held -> skipped: ",
        "\nexport   GetMaxChanel gone\n", "\nresult   worse\n"}) {
    EXPECT_NE(worse.output.find(line), std::string::npos) << line << "\n" << worse.output;
  }
  const test_support::CommandResult better =
      test_support::RunProgram(DEVICE_CHECK, {"compare", near_name, stand_in});
  EXPECT_EQ(better.exit_code, 0) << better.output;
  EXPECT_NE(better.output.find("\nexport   GetMaxChanel added\n"), std::string::npos)
      << better.output;
  EXPECT_EQ(
      test_support::RunProgram(DEVICE_CHECK, {"compare", stand_in, STAND_IN_LIBRARY}).exit_code, 2);
}

// The words that follow "call" on the command line, and the text the output must begin with.
struct CallCase {
  const char* name;
  std::vector<std::string> words;
  std::string printed;
};

class CallTest : public testing::TestWithParam<CallCase> {};

// Every row gets a server and a queued packet of its own, though only the GetIrCode row reads the
// packet, so no row depends on another having run.
TEST_P(CallTest, PrintsTheResultOfOneCallToTheStandIn) {
  test_support::LibraryServer server;
  ASSERT_EQ(test_support::RunServerCommand(
                {"ir", "--socket", server.socket(), "1", "2", "3", "4", "5", "6", "7", "0xff"})
                .exit_code,
            0);
  std::vector<std::string> arguments{"call"};
  arguments.insert(arguments.end(), GetParam().words.begin(), GetParam().words.end());
  const test_support::CommandResult result = test_support::RunProgram(DEVICE_CHECK, arguments);
  EXPECT_EQ(result.exit_code, 0);
  // Only the beginning is compared, because the time after "returned in " differs from run to run:
  // for that row the first 12 characters count. Output shorter than the expected text gives a
  // shorter piece and fails.
  EXPECT_EQ(result.output.substr(0, GetParam().printed.size()), GetParam().printed)
      << result.output;
}

// The GetIrCode row shows the packet the test queued: its last value was given as 0xff and comes
// back as 255 in the decimal list and ff in the hex one.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallTest,
    testing::Values(CallCase{"Connected", {"Connected"}, "true (raw byte 0x01)\n"},
                    CallCase{"GetMaxChanel", {"GetMaxChanel"}, "512\n"},
                    CallCase{"GetIrCode",
                             {"GetIrCode"},
                             "true (raw byte 0x01), packet 1 2 3 4 5 6 7 255  01020304050607ff\n"},
                    CallCase{"StartDevice", {"StartDevice"}, "returned in "}),
    test_support::ByCaseName{});

struct CallStatusCase {
  const char* name;
  std::string library;
  std::string function;
  int status;
  std::string said;  // on the call's standard error, "" when it says nothing
};

class CallStatusTest : public testing::TestWithParam<CallStatusCase> {};

// `call` judges its one call as the report judges the library: a function that is not exported
// is the broken export, not a call skipped, and a library that cannot be loaded is a usage error.
TEST_P(CallStatusTest, ExitsAsTheReportDoesForTheSameLibrary) {
  const CallStatusCase& the = GetParam();
  const test_support::CommandResult report =
      test_support::RunProgram(DEVICE_CHECK, {"--library", the.library, "--json"});
  test_support::OutputProcess call(DEVICE_CHECK, {"--library", the.library, "call", the.function});
  EXPECT_EQ(report.exit_code, the.status) << report.output;
  EXPECT_EQ(call.Wait(), the.status) << call.output();
  if (the.said.empty()) {
    EXPECT_EQ(call.output().find("device-check: "), std::string::npos) << call.output();
  } else {
    EXPECT_NE(call.output().find("device-check: " + the.said), std::string::npos) << call.output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CallStatusTest,
    testing::Values(CallStatusCase{"Held", Faulty("none"), "GetMaxChanel", 0, ""},
                    CallStatusCase{"FunctionNotExported", Faulty("near-name"), "GetMaxChanel", 1,
                                   "needs GetMaxChanel, which the library does not export"},
                    CallStatusCase{"NoSuchFile", "/nonexistent/libZ7315d.so", "Connected", 2,
                                   "cannot load /nonexistent/libZ7315d.so: "}),
    test_support::ByCaseName{});

// Each call is a process of its own, so nothing can be carried over inside the library; the level
// is read back from the server.
TEST(DeviceCheckTest, CallSetDataReachesTheDevice) {
  test_support::LibraryServer server;
  const test_support::CommandResult start =
      test_support::RunProgram(DEVICE_CHECK, {"call", "StartDevice"});
  const test_support::CommandResult set =
      test_support::RunProgram(DEVICE_CHECK, {"call", "SetData", "3", "128"});
  EXPECT_EQ(start.exit_code, 0);
  EXPECT_EQ(set.exit_code, 0);
  // Channels are counted from 1 and the list from 0, so channel 3 is levels[2].
  EXPECT_EQ(test_support::FetchStatus(server.socket()).levels[2], 128);
}

// Each packet is sent only after the one before it has been printed, so the order of the lines is
// certain and the signal cannot come before the second line.
TEST(DeviceCheckTest, IrPrintsEachQueuedPacketUntilInterrupted) {
  test_support::LibraryServer server;
  test_support::OutputProcess ir(DEVICE_CHECK, {"ir"});
  for (const char* last : {"8", "9"}) {
    ASSERT_EQ(test_support::RunServerCommand(
                  {"ir", "--socket", server.socket(), "1", "2", "3", "4", "5", "6", "0x7f", last})
                  .exit_code,
              0);
    // The last value is put after a literal 0 to make its two hex digits, so it must be a single
    // digit: "8" ends the line with 7f08. 0x7f is printed as 127.
    const std::string line = std::string("1 2 3 4 5 6 127 ") + last + "  0102030405067f0" + last;
    ASSERT_TRUE(ir.WaitForOutput(line + "\n")) << ir.output();
  }
  ir.Signal(SIGINT);
  // Being interrupted is the normal end of "ir", hence 0, where an interrupted run of the checks
  // gives 130.
  EXPECT_EQ(ir.Wait(), 0);
  // The whole output is compared, so a packet printed twice or a message added at the end would
  // fail.
  EXPECT_EQ(ir.output(),
            "1 2 3 4 5 6 127 8  0102030405067f08\n1 2 3 4 5 6 127 9  0102030405067f09\n");
}

// A single call is guarded as the checks are: the crash comes back as a message and status 1, and
// does not end device-check by the same signal. It is call 1 because nothing else was called
// before it.
TEST(DeviceCheckTest, ACrashingCallIsReportedWithItsSignal) {
  test_support::OutputProcess call(DEVICE_CHECK,
                                   {"--library", Faulty("crash-stop-first"), "call", "StopDevice"});
  EXPECT_EQ(call.Wait(), 1);
  EXPECT_NE(call.output().find("device-check: signal 6 (SIGABRT, Aborted) in StopDevice(), call 1"),
            std::string::npos)
      << call.output();
}

TEST(DeviceCheckTest, ACallWhoseLibraryAbortsAtUnloadFailsWithTheSignal) {
  test_support::OutputProcess call(DEVICE_CHECK,
                                   {"--library", Habit("abort-at-unload"), "call", "Connected"});
  EXPECT_EQ(call.Wait(), 1);
  EXPECT_NE(call.output().find("true (raw byte 0x01)\ndevice-check: signal 6 (SIGABRT, Aborted) "
                               "as the process ended"),
            std::string::npos)
      << call.output();
}

// A library whose every call takes 100 ms, checked with a bound of 250 ms a call: the calls it
// was made, each at least 100 ms long, fit in the time the manual states for a report, and each
// check that repeats a call says it stopped early.
TEST(DeviceCheckTest, ASlowLibrarysReportStaysWithinItsStatedBound) {
  constexpr double kCallSeconds = 0.1;
  constexpr double kTimeout = 0.25;
  // The manual's bound on all calls, in --timeout, where there is one calling convention.
  constexpr int kStatedBound = 104;
  EXPECT_NE(test_support::RunProgram(DEVICE_CHECK, {"--help"})
                .output.find(std::to_string(kStatedBound) +
                             " times --timeout where there is one calling"),
            std::string::npos);
  const test_support::TempFolder folder;
  const std::string log = folder.File("calls.log");
  setenv("HABIT_CALL_LOG", log.c_str(), 1);
  const JsonRun run = RunJsonReport({"--timeout", "0.25", "--library", Habit("slow")});
  unsetenv("HABIT_CALL_LOG");
  std::ifstream logged(log);
  const auto calls =
      std::count(std::istreambuf_iterator<char>(logged), std::istreambuf_iterator<char>(), '\n');
  EXPECT_LE(static_cast<double>(calls) * kCallSeconds, kStatedBound * kTimeout) << calls;
  for (const nlohmann::json& check : run.report["checks"]) {
    const std::string detail = check["detail"];
    // A call that a loaded machine stretches past the bound ends its check at once.
    if (check["cause"] == "hang") {
      continue;
    }
    if (check["name"] == "time") {
      EXPECT_NE(detail.find(" calls in all: the check's 0.25 s budget was spent)"),
                std::string::npos)
          << Describe(check);
    } else if (check["name"] == "start-stop-cycles") {
      EXPECT_NE(detail.find("the check's 1.25 s budget was spent, too few cycles to tell"),
                std::string::npos)
          << Describe(check);
    }
  }
}

// A command line that must be refused, and the part of the message that tells the user which word
// was wrong.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* named;  // what the message must name
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

// A library that cannot be loaded shares status 2 with wrong arguments, which is why the rows with
// a path that does not exist stand here too.
TEST_P(UsageErrorTest, ExitsWithStatus2NamingTheWrongPart) {
  test_support::OutputProcess run(DEVICE_CHECK, GetParam().arguments);
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(run.output().find(GetParam().named), std::string::npos) << run.output();
}

// 4294967296 is 2 to the power of 32, one more than the largest unsigned 32-bit number, so it must
// be refused and not wrapped round to 0.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    testing::Values(
        UsageCase{"CallWithoutFunction", {"call"}, "function is required"},
        UsageCase{"UnknownFunction", {"call", "SetDta"}, "function: SetDta is not one of"},
        UsageCase{"TooFewArguments",
                  {"call", "SetData", "3"},
                  "SetData takes 2 arguments (channel, level), not 1"},
        UsageCase{
            "TooManyArguments", {"call", "Connected", "1"}, "Connected takes no arguments, not 1"},
        UsageCase{"NotANumber", {"call", "SetData", "3", "x"}, "level: not a 32-bit number: x"},
        UsageCase{"WiderThan32Bits",
                  {"call", "SetAllData", "4294967296"},
                  "level: not a 32-bit number: 4294967296"},
        UsageCase{"TimeoutOutOfRange", {"--timeout", "0"}, "--timeout"},
        UsageCase{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
        UsageCase{"IrWithAnArgument", {"ir", "3"}, "3"},
        UsageCase{"MissingLibrary",
                  {"--library", "/nonexistent/libZ7315d.so"},
                  "cannot load /nonexistent/libZ7315d.so: /nonexistent/libZ7315d.so: cannot open "
                  "shared object file: No such file or directory"},
        UsageCase{"CallOnAMissingLibrary",
                  {"--library", "/nonexistent/x.so", "call", "Connected"},
                  "cannot load /nonexistent/x.so"}),
    test_support::ByCaseName{});

TEST(DeviceCheckTest, AFileThatIsNoLibraryExitsWithTheLoadersReason) {
  const test_support::TempFolder folder;
  // Longer than an ELF header, so that the loader reads one and finds it wrong.
  test_support::WriteFile(folder.File("libZ7315d.so"), std::string(100, 'x') + "\n");
  test_support::OutputProcess run(DEVICE_CHECK, {"--library", folder.File("libZ7315d.so")});
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(run.output().find("device-check: cannot load " + folder.File("libZ7315d.so") + ": "),
            std::string::npos)
      << run.output();
  EXPECT_NE(run.output().find("invalid ELF header"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("library  " + folder.File("libZ7315d.so") + "\nsize     101 bytes\n"),
            std::string::npos)
      << run.output();
}

// No process the library started outlives device-check, even one that left the session, nor one
// of a check that hung.
TEST(DeviceCheckTest, NoProcessOfTheLibraryOutlivesTheRun) {
  for (const std::string& library :
       {Habit("helper-process"), Faulty("ir-hang"), Habit("fork-returns")}) {
    const OwnCopy copy(library);
    const test_support::CommandResult run =
        test_support::RunProgram(DEVICE_CHECK, {"--timeout", "1", "--library", copy.path()});
    EXPECT_NE(run.output.find("\nresult   "), std::string::npos) << run.output;
    EXPECT_EQ(ProcessesWith(copy.path()), 0) << library;
  }
}

// The signal that ends the run and the form of report it is asked for.
struct InterruptCase {
  const char* name;
  int signal;
  bool json;
};

class InterruptTest : public testing::TestWithParam<InterruptCase> {};

// Ended while a call hangs, the run prints the checks it finished, in either form, and the
// hung child goes with it.
TEST_P(InterruptTest, PrintsTheChecksFinishedSoFarAndExits130) {
  // A copy of its own matters doubly here: the wait must find this run's child and not that of
  // another test, and the count at the end must not include one.
  const OwnCopy library(Habit("hang-printing"));
  // The limit of 60 s is well above the 20 s that WaitForProcessWith allows. With a short one, the
  // hang would be reported as broken and the run would go on before the signal came.
  std::vector<std::string> arguments{"--timeout", "60", "--library", library.path()};
  if (GetParam().json) {
    arguments.emplace_back("--json");
  }
  test_support::OutputProcess run(DEVICE_CHECK, arguments);
  // The child's command line names the check it runs, so this waits for the very check that hangs.
  // A signal sent earlier would find fewer checks finished, and the counts below would not match.
  ASSERT_TRUE(WaitForProcessWith(library.path(), "run-check truth/EnterBootBlock"));
  run.Signal(GetParam().signal);
  // The status is 130 for SIGTERM as well, although the shell's rule would make that 128 + 15 =
  // 143.
  EXPECT_EQ(run.Wait(), 130);
  if (GetParam().json) {
    const nlohmann::json report = nlohmann::json::parse(run.output());
    EXPECT_EQ(report["result"], "interrupted");
    // The names, the calling convention, stop-first, three output edges, the lowered count and
    // Connected's truth.
    EXPECT_EQ(report["checks"].size(), 8U);
  } else {
    // The same checks as in the JSON form: 7 held and the calling convention skipped make 8.
    EXPECT_NE(run.output().find("\nresult   interrupted (7 held, 1 skipped)\n"), std::string::npos)
        << run.output();
  }
  EXPECT_EQ(ProcessesWith(library.path()), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         testing::Values(InterruptCase{"CtrlCOnText", SIGINT, false},
                                         InterruptCase{"TermOnJson", SIGTERM, true}),
                         test_support::ByCaseName{});

// The limit holds for each call: the first two answer, the third does not, and "ir" gives up with
// status 1 instead of waiting on. The copy lets the last line also see the helper that the library
// started.
TEST(DeviceCheckTest, IrSaysSoWhenGetIrCodeStopsAnswering) {
  const OwnCopy library(Faulty("ir-hang"));
  test_support::OutputProcess ir(DEVICE_CHECK,
                                 {"--timeout", "1", "--library", library.path(), "ir"});
  EXPECT_EQ(ir.Wait(), 1);
  EXPECT_NE(
      ir.output().find("device-check: no answer within 1 s: GetIrCode() (call 3) had not returned"),
      std::string::npos)
      << ir.output();
  EXPECT_EQ(ProcessesWith(library.path()), 0);
}

// device-check's own failure, here its count of its process's descriptors, is its own, with an
// exit status of its own, and no check of the library's is blamed for it.
TEST(DeviceCheckTest, AFailureOfItsOwnIsInternalWithStatus3) {
  // The sanitizer build's runtime must come first; the fixture follows it.
  const char* sanitizer_options = getenv("ASAN_OPTIONS");
  // Copied before the first setenv, which may make the pointer from getenv invalid. Afterwards the
  // pointer is only compared with null.
  const std::string options = sanitizer_options == nullptr ? "" : sanitizer_options;
  // Options are parted by colons and the added one comes last, so what was set before is kept.
  // Without it, the address sanitizer's runtime would stop a program that has another library
  // preloaded ahead of it.
  setenv("ASAN_OPTIONS", (options + ":verify_asan_link_order=0").c_str(), 1);
  // Set in this process to be inherited by the program it starts; the loader reads it only at a
  // program's start, so the test itself is not affected.
  setenv("LD_PRELOAD", UNREADABLE_DESCRIPTORS, 1);
  const JsonRun run = RunJsonReport({"--library", Faulty("none")});
  // Removed as soon as the run is over, or every program started by a later test in this process
  // would get the preloaded library too.
  unsetenv("LD_PRELOAD");
  // A variable that was absent is removed again and one that was set, even to nothing, gets its
  // old text back.
  if (sanitizer_options == nullptr) {
    unsetenv("ASAN_OPTIONS");
  } else {
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  }
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.report["result"], "internal");
  for (const nlohmann::json& check : run.report["checks"]) {
    // This is the check that compares descriptor counts between cycles, so it is the one that
    // cannot be done. It must carry the cause "internal", and no other check may be called broken.
    if (check["name"] == "start-stop-cycles") {
      EXPECT_EQ(check["cause"], "internal") << Describe(check);
    } else {
      EXPECT_NE(check["result"], "broken") << Describe(check);
    }
  }
}

// A digit, a comma and a digit: a number with a decimal comma.
bool HasDecimalComma(const std::string& text) {
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == ',' && std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0 &&
        std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
      return true;
    }
  }
  return false;
}

// The figure between label and " ms", as "0.014" or "<0.001".
std::string FigureAfter(const std::string& text, const std::string& label) {
  const size_t start = text.find(label);
  if (start == std::string::npos) {
    return {};
  }
  const size_t from = start + label.size();
  const size_t end = text.find(" ms", from);
  return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

bool WrittenWithADot(const std::string& figure) {
  return !figure.empty() && figure.find_first_not_of("<0123456789.") == std::string::npos;
}

// Whatever the library changes of its process (the locale, here with a decimal comma, the working
// folder, limits, signals and environment), and on a terminal that stops a process of the
// background that writes to it, every check holds and the numbers are written as always.
TEST(DeviceCheckTest, WhatTheLibraryChangesInItsProcessChangesNothingInTheReport) {
  const JsonRun run =
      RunJsonReportOnATerminal({"--timeout", "1", "--library", Habit("process-settings")},
                               {std::string("LOCPATH=") + COMMA_LOCALES, "LC_ALL=de_DE.UTF-8"});
  ExpectFinishedReport(run);
  ExpectEveryCheckHeld(run.report);
  for (const nlohmann::json& check : run.report["checks"]) {
    EXPECT_FALSE(HasDecimalComma(check["detail"])) << Describe(check);
  }
  const nlohmann::json* time = FindCheck(run.report, "time", "StartDevice");
  ASSERT_NE(time, nullptr);
  for (const char* figure : {"median ", "99th percentile ", "largest "}) {
    EXPECT_TRUE(WrittenWithADot(FigureAfter((*time)["detail"], figure))) << Describe(*time);
  }
}

// Someone who reads the JSON form gets a report even here: no library, an empty list of checks and
// the loader's reason under "error". ExpectFinishedReport does not apply, as it wants all 22
// checks.
TEST(DeviceCheckTest, ALibraryThatCannotBeLoadedStillGetsAJsonReport) {
  const JsonRun run = RunJsonReport({"--library", "/nonexistent/libZ7315d.so"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.report["result"], "unloadable");
  EXPECT_TRUE(run.report["library"].is_null());
  EXPECT_TRUE(run.report["checks"].empty());
  EXPECT_NE(std::string(run.report["error"]).find("cannot open shared object file"),
            std::string::npos)
      << run.report;
}

// A file that is there but cannot be loaded is named as one that can be, with the loader's reason.
TEST(DeviceCheckTest, AFileThatCannotBeLoadedIsStillNamedInTheJsonReport) {
  const test_support::TempFolder folder;
  const std::string file = folder.File("libZ7315d.so");
  test_support::WriteFile(file, std::string(100, 'x') + "\n");
  const JsonRun run = RunJsonReport({"--library", file});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.report["result"], "unloadable");
  EXPECT_TRUE(run.report["checks"].empty());
  EXPECT_NE(std::string(run.report["error"]).find("invalid ELF header"), std::string::npos)
      << run.report;
  const nlohmann::json& library = run.report["library"];
  EXPECT_EQ(library["path"], file);
  EXPECT_EQ(library["size"], 101);
  const std::string digest =
      test_support::RunProgram("/usr/bin/sha256sum", {file}).output.substr(0, 64);
  EXPECT_EQ(library["sha256"], digest);
  EXPECT_TRUE(library["version"].is_null());
}

// What a library printed is kept as its evidence, apart from the verdict's own line.
TEST(DeviceCheckTest, WhatTheLibraryPrintedIsKeptBesideTheVerdict) {
  const JsonRun run = RunJsonReport({"--timeout", "1", "--library", Habit("hang-printing")});
  const nlohmann::json* hang = FindCheck(run.report, "truth", "EnterBootBlock");
  ASSERT_NE(hang, nullptr);
  // The call and its number are fields of their own, so a reader of the JSON need not take
  // "EnterBootBlock() (call 1)" apart in the detail.
  EXPECT_EQ((*hang)["call"], "EnterBootBlock()");
  EXPECT_EQ((*hang)["call_number"], 1);
  // An assertion, because back() below must not be called on an empty list.
  ASSERT_FALSE((*hang)["output"].empty()) << Describe(*hang);
  // rfind with position 0 can match only at the start, so this asks whether the last line kept
  // begins with the text.
  EXPECT_EQ(std::string((*hang)["output"].back()).rfind("z7315d: waiting for the boot block", 0),
            0U)
      << (*hang)["output"];
  // 32 MiB without a line break, cut to its last bytes.
  const JsonRun flood = RunJsonReport({"--library", Habit("print-flood")});
  const nlohmann::json* start = FindCheck(flood.report, "time", "StartDevice");
  ASSERT_NE(start, nullptr);
  // Output without a line break is one line, however long, so the list has a single entry.
  ASSERT_EQ((*start)["output"].size(), 1U) << (*start)["output"];
  // The entry is 163 characters long: 160 of the flood, then three dots that mark the cut. So 32
  // MiB of output cannot swell the report.
  EXPECT_EQ((*start)["output"][0], std::string(160, '#') + "...");
}

}  // namespace
