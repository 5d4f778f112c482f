// The whole device-check command line, declared in one place.
#include <CLI/CLI.hpp>
#include <iostream>

#include "check/ChildRequest.h"
#include "check/Commands.h"

namespace check {
namespace {

constexpr const char* kDescription =
    "Checks whether a device library keeps the contract the panel relies on, each check in a "
    "child process of its own, and prints one line a check: its name, the function it "
    "concerns, held, broken, warning or skipped, and the evidence.";

// Shown at the end of the help. The budgets, counts and exit statuses are written out by hand, not
// taken from the constants in the code, so a change to any of them must be made here as well.
constexpr const char* kFooter =
    "The checks: names (all nine exported under their plain names, else the near miss), "
    "calling-convention (stdcall, on 32-bit Windows), stop-first, output-edges, lowered-count, "
    "truth (the raw byte of Connected and EnterBootBlock), max-channels, ir-addresses (the packet "
    "written through GetIrCode's eight addresses alone, in the call), time (median, 99th "
    "percentile and largest of each function), start-stop-cycles (descriptors or handles, "
    "threads, child processes, memory pages and the allocator's bytes) and session (three "
    "seconds as the panel uses the library: a signal, a crash or a late write after a call, "
    "threads and processes still running after StopDevice).\n"
    "Without --library the library is found as the panel finds it: beside this program first, "
    "then on the system's library path.\n"
    "A library runs inside each check's process: it may print, close or redirect its standard "
    "streams, start threads and processes, and device-check still reports over a channel of "
    "its own and ends every process the library started with its check; a library that sets "
    "out to deceive the process it runs in cannot be caught.\n"
    "Each call and each load of the library is bounded by --timeout, and each check that "
    "repeats a call stops once its calls have taken its budget, saying how many it made: the "
    "time checks 1.5 s or one --timeout, whichever is less, the cycles 20 s or five --timeout, "
    "the session's polls 6 s. A library whose every call takes its whole --timeout thus has its "
    "report within 110 times --timeout and 8 s (104 times --timeout where there is one calling "
    "convention), beside the time the system takes to start the report's 22 processes.\n"
    "What a library must not do is named as such, never as a crash, an exit or a hang: a call "
    "that ends the thread it was made on (pthread_exit on Linux, ExitThread on Windows) is "
    "broken, cause exit; on Linux a StartDevice that returns in two processes, the library's "
    "forked copy running on, and a call that closes or replaces descriptors it does not own, the "
    "check's channel at descriptor 1023 among them, are broken, cause contract. Windows has no "
    "fork, and there the channel is a handle the library is never given: those two habits only "
    "Linux can show.\n"
    "Exit status: 0 when no check is broken, 1 when one is, 2 for a usage error or a library "
    "that cannot be loaded, 3 when device-check itself failed, 130 when Ctrl+C ended the run; "
    "compare's are given under compare.";

// What the parser writes as plain text before it is turned into a request. The options are bound
// to these fields by reference, so the object must live until parsing is done, and an empty string
// means the word was not given.
struct Words {
  std::string library;
  std::string function;
  std::vector<std::string> call_arguments;
  std::string trace_file;
  bool fast = false;
  std::string old_report;
  std::string new_report;
};

// These belong to the main command and are shared by the subcommands that call fallthrough.
void AddOptions(CLI::App& app, Options& options, Words& words) {
  app.add_option("--library", words.library,
                 "The library file to check (a bare name is looked for on the system's path)")
      ->type_name("PATH");
  app.add_flag("--json", options.json, "Print the report as one JSON object");
  // A value outside 0.1 to 3600 is refused while parsing and ends as a usage error. The default in
  // the help is read from options at this moment, so options must hold its defaults already.
  app.add_option("--timeout", options.timeout_seconds,
                 "How long one call may take, in seconds, before it counts as hung")
      ->check(CLI::Range(0.1, 3600.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  // The limits are in MiB: from 16 to 1048576, which is 1 TiB, or 2^40 bytes, and still fits in 64
  // bits. No default is captured; the help text describes how it is chosen instead.
  app.add_option("--memory", options.memory_mib,
                 "The most memory, in MiB, that one check's process may hold before it counts as "
                 "broken (by default a quarter of the machine's memory, at most 4096)")
      ->check(CLI::Range(uint64_t{16}, uint64_t{1} << 20))
      ->type_name("MIB");
}

CLI::App* AddCallCommand(CLI::App& app, Words& words) {
  CLI::App* command =
      app.add_subcommand("call",
                         "Make one call by name and print its result: call SetData 3 128, "
                         "call Connected, call GetIrCode");
  command->add_option("function", words.function, "One of the contract's nine functions")
      ->required()
      ->type_name("FUNCTION");
  // Takes the words after the function name. They stay text here, and ParseCallRequest gets them
  // together with the name once the parse is over.
  command
      ->add_option("arguments", words.call_arguments,
                   "Its 32-bit arguments, in decimal or as 0x hexadecimal")
      ->type_name("ARGUMENT");
  // Lets the main command's options stand after the subcommand too, as in call Connected --timeout
  // 5. Without it the subcommand would refuse --timeout as unknown.
  command->fallthrough();
  return command;
}

// Has no words of its own. The 150 ms in its help repeats kIrPollInterval, which sets the child's
// real pace, so the two must change together.
CLI::App* AddIrCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "ir",
      "Call StartDevice and SetChannelCount, then poll GetIrCode every 150 ms as the panel "
      "does, printing each packet in decimal and hexadecimal, until Ctrl+C");
  command->fallthrough();
  return command;
}

CLI::App* AddReplayCommand(CLI::App& app, Words& words) {
  CLI::App* command = app.add_subcommand(
      "replay",
      "Make the calls of a device-trace file again against the library, at their recorded "
      "pacing (a pause over 5 s shortened to 5 s), and say where the results differ: the first "
      "differing call with the calls around it, a count a function, and the functions whose "
      "median time grew beyond noise (twice the recorded and 1 ms more)");
  command->add_option("trace", words.trace_file, "The trace file")->required();
  // Passed on to RunReplayCommand. In a child's request the same choice travels as --fast after
  // the trace file.
  command->add_flag("--fast", words.fast, "Make the calls one after another, without pauses");
  command->fallthrough();
  return command;
}

// Without fallthrough, the main command's options are not accepted after the word compare. They
// would have no effect on it: RunCompareCommand gets only the two file names.
CLI::App* AddCompareCommand(CLI::App& app, Words& words) {
  CLI::App* command = app.add_subcommand(
      "compare",
      "Set two reports that --json wrote side by side: each check whose verdict changed (worse, "
      "better, or from warning to skipped and back), a check gone or new, each export added or "
      "gone, and each time check whose median moved beyond noise (to twice the other and 1 ms "
      "more), which is shown and changes nothing. Exit status: 0 when nothing got worse, 1 when "
      "a verdict got worse, an export went, a check that was not broken went or a new one is not "
      "held, 2 when a file cannot be read or is not a report");
  command->add_option("old", words.old_report, "The earlier report")
      ->required()
      ->type_name("OLD.json");
  command->add_option("new", words.new_report, "The later report")
      ->required()
      ->type_name("NEW.json");
  return command;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  // Must come before the parser is built up: a child's line uses commands such as locate,
  // run-check and run-replay, which are not declared below and would end as usage errors.
  if (IsChildCommandLine(argc, argv)) {
    return RunChildCommandLine(argc, argv);
  }
  CLI::App app{kDescription, "device-check"};
  app.footer(kFooter);
  // Called without a name, this removes the parser's built-in help flag. That frees -h and --help
  // for the next line, where they print the subcommands' options as well.
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "Print every command with its options and exit");
  // DEVICE_PANEL_VERSION must be a string literal, since it is joined to the text before it at
  // compile time.
  app.set_version_flag("--version", "device-check " DEVICE_PANEL_VERSION,
                       "Print the version and exit");
  // Both are filled in by app.parse through the references bound in the Add functions, so they
  // hold the user's values only after it.
  Options options;
  Words words;
  AddOptions(app, options, words);
  // The app owns the subcommands; these pointers serve only to ask afterwards which one was given.
  const CLI::App* call = AddCallCommand(app, words);
  const CLI::App* ir = AddIrCommand(app);
  const CLI::App* replay = AddReplayCommand(app, words);
  const CLI::App* compare = AddCompareCommand(app, words);
  // At most one subcommand is allowed, so the order of the tests below does not matter. With none,
  // the report runs.
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
    // options.library is left as it was when no --library came, which keeps a library that was not
    // named apart from one that was.
    if (!words.library.empty()) {
      options.library = words.library;
    }
    if (call->parsed()) {
      // The words are read inside the try, so a UsageError from reading them or from the command
      // itself reaches the handler below.
      return RunCallCommand(options, ParseCallRequest(words.function, words.call_arguments));
    }
    if (ir->parsed()) {
      return RunIrCommand(options);
    }
    if (replay->parsed()) {
      return RunReplayCommand(options, words.trace_file, words.fast);
    }
    if (compare->parsed()) {
      return RunCompareCommand(words.old_report, words.new_report);
    }
    return RunReportCommand(options);
  } catch (const CLI::ParseError& error) {
    // The parser also throws for --help and --version. For those app.exit prints the text and
    // gives 0, which becomes kHeldStatus; its various codes for real errors all become
    // kUsageStatus.
    return app.exit(error) == 0 ? kHeldStatus : kUsageStatus;
  } catch (const UsageError& error) {
    // Goes to the error stream, so that standard output is left to the report, which may be JSON.
    std::cerr << "device-check: " << error.what() << "\nRun with --help for more information.\n";
    return kUsageStatus;
  }
}

}  // namespace check
