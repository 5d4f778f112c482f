// The child's command line, apart from the user's: what ChildArguments writes after the
// "--channel HANDLE" that ChildProcess puts first, read back into the request it came from.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string_view>

#include "check/ChildRequest.h"
#include "check/Commands.h"

namespace check {

bool IsChildCommandLine(int argc, char** argv) {
  return argc > 1 && std::string_view(argv[1]) == kChannelOption;
}

int RunChildCommandLine(int argc, char** argv) {
  CLI::App app{"one piece of device-check's work, for its parent", "device-check"};
  std::string channel;
  std::string library;
  Options options;
  app.add_option(std::string(kChannelOption), channel)->required();
  app.add_option("--library", library)->required();
  app.add_option("--timeout", options.timeout_seconds)->required();
  app.add_option("--memory", options.memory_mib)->required();
  std::string check_id;
  app.add_subcommand("locate");
  app.add_subcommand("run-check")->add_option("check", check_id)->required();
  CLI::App* call = app.add_subcommand("call");
  std::string function;
  std::vector<std::string> call_arguments;
  call->add_option("function", function)->required();
  call->add_option("arguments", call_arguments);
  app.add_subcommand("ir");
  CLI::App* replay = app.add_subcommand("run-replay");
  std::string trace_file;
  bool fast = false;
  replay->add_option("trace", trace_file)->required();
  replay->add_flag("--fast", fast);
  app.require_subcommand(1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Only device-check writes these; the parent sees a child that ended before its verdict.
    std::cerr << "device-check: a child's command line: " << error.what() << '\n';
    return kInternalStatus;
  }
  ChildRequest request = ChildRequest::Of(ChildRequest::Kind::kLocate, library, options);
  if (app.got_subcommand("run-check")) {
    request.kind = ChildRequest::Kind::kCheck;
    request.check_id = check_id;
  } else if (call->parsed()) {
    request.kind = ChildRequest::Kind::kCall;
    request.call = ParseCallRequest(function, call_arguments);
  } else if (app.got_subcommand("ir")) {
    request.kind = ChildRequest::Kind::kIr;
  } else if (replay->parsed()) {
    request.kind = ChildRequest::Kind::kReplay;
    request.trace_file = trace_file;
    request.fast = fast;
  }
  return RunChildRequest(channel, request);
}

}  // namespace check
