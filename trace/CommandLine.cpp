// The whole device-trace command line, declared in one place.
#include <CLI/CLI.hpp>

#include "trace/Commands.h"

namespace trace {
namespace {

constexpr const char* kDescription =
    "Records every call a program makes to the device library, with its arguments, result, "
    "time, thread and duration, and judges each against the contract.";

constexpr const char* kFooter =
    "The notes on the caller's side: second-thread (a call from another thread than the "
    "first call's), overlap (a call while another is still inside the library), count-range "
    "(SetChannelCount outside 1..512), channel-range (SetData outside 1..count, but for one made "
    "just before a SetChannelCount that takes it in), level-range (a level outside 0..255), "
    "same-address and null-address (GetIrCode's eight addresses); on the library's side: "
    "truth-byte (a truth other than 0 or 1), written-on-false (GetIrCode wrote the packet and "
    "answered false), slow (a call longer than --slow).\n"
    "The trace sees only the calls that reach the trace library: a program that loads the "
    "device library from its own folder, as device-panel does, must have no libZ7315d.so beside "
    "it, or have the trace put there with install.\n"
    "Environment of the traced program: Z7315D_TRACE_FILE names the file the trace library "
    "appends to (record sets it), else it writes Z7315d-<time>-<pid>.trace in its own folder; "
    "Z7315D_TRACE_LIBRARY names the real library (record --library sets it), else the file "
    "Z7315d-real-library beside the trace library does.\n"
    "Exit status: record, the program's own (128 and the signal when one ended it); show, 0 "
    "when every line was read, 1 when some could not be (the rest are shown), 2 for a usage "
    "error or a file that cannot be opened.";

void AddShow(CLI::App& app, ShowOptions& options, bool& json, bool& summary) {
  CLI::App* show = app.add_subcommand("show", "Print a trace file, one line a call");
  show->add_option("file", options.file, "The trace file")->required();
  show->add_flag("--json", json, "One JSON object a line");
  show->add_flag("--summary", summary,
                 "A table a function: calls, errors, noted calls, median, 99th percentile and "
                 "largest time; then the count of each note");
  show->add_option("--slow", options.slow_ms, "A call longer than this many milliseconds is noted")
      ->check(CLI::Range(0.001, 3'600'000.0))
      ->capture_default_str();
}

void AddLive(CLI::App& app, ShowOptions& options) {
  CLI::App* live = app.add_subcommand(
      "live",
      "Show the calls of a running program as its trace file grows, until Ctrl+C; a SetData "
      "outside the count shows with the call after it, which tells whether it was allowed");
  live->add_option("file", options.file, "The trace file")->required();
  live->add_option("--slow", options.slow_ms, "A call longer than this many milliseconds is noted")
      ->check(CLI::Range(0.001, 3'600'000.0))
      ->capture_default_str();
}

void AddRecord(CLI::App& app, RecordOptions& options) {
  CLI::App* record =
      app.add_subcommand("record", "Run a program with the trace in front of its device library");
  record->add_option("-o,--output", options.output,
                     "The trace file (by default Z7315d-<time>.trace here)");
  record->add_option("--library", options.library,
                     "The real library the calls are passed on to (by default the one "
                     "Z7315d-real-library beside the trace library names)");
  record->add_option("program", options.program, "The program and its arguments, after --")
      ->required();
}

void AddInstall(CLI::App& app, std::string& folder) {
  CLI::App* install = app.add_subcommand(
      "install",
      "Put the trace library in place of the device library in a program's folder, where a "
      "program that loads it from its own folder first finds it; the real one is renamed");
  install->add_option("folder", folder, "The program's folder")->required();
  CLI::App* uninstall =
      app.add_subcommand("uninstall", "Put the real device library back in the folder");
  uninstall->add_option("folder", folder, "The program's folder")->required();
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app(kDescription, "device-trace");
  app.footer(kFooter);
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "Print every command with its options and exit");
  app.set_version_flag("--version", std::string("device-trace ") + DEVICE_PANEL_VERSION);
  app.require_subcommand(1);
  ShowOptions show;
  bool json = false;
  bool summary = false;
  RecordOptions record;
  AddShow(app, show, json, summary);
  AddRecord(app, record);
  ShowOptions live;
  AddLive(app, live);
  std::string folder;
  AddInstall(app, folder);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kUsageStatus;
  }
  if (app.got_subcommand("record")) {
    return Record(record);
  }
  if (app.got_subcommand("live")) {
    return Live(live);
  }
  if (app.got_subcommand("install")) {
    return Install(folder);
  }
  if (app.got_subcommand("uninstall")) {
    return Uninstall(folder);
  }
  if (json && summary) {
    std::cerr << "device-trace: --json and --summary are one or the other\n";
    return kUsageStatus;
  }
  show.output = json ? Output::kJson : summary ? Output::kSummary : Output::kText;
  return Show(show);
}

}  // namespace trace
