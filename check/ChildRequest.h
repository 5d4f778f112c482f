// What a parent asks of a child, and the one entry through which a child does it: here the
// library is loaded and called, and every result goes to the parent over the channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Commands.h"

namespace check {

struct ChildRequest {
  enum class Kind {
    kLocate,  // load the library and reply with the file the system took
    kCheck,   // run one check and reply with its result
    kCall,    // make one call and print its result
    kIr,      // poll GetIrCode as the panel does and print each packet, until ended
    kReplay,  // make a trace's calls again and print each result
  };
  Kind kind = Kind::kLocate;
  std::string library;
  Milliseconds bound{};
  uint64_t memory_bound = 0;  // in bytes
  std::string check_id;       // for kCheck, as CheckId() gives it
  std::optional<CallRequest> call;
  std::string trace_file;  // for kReplay, with fast: without the recorded pauses
  bool fast = false;

  static ChildRequest Of(Kind kind, std::string library, const Options& options) {
    ChildRequest request;
    request.kind = kind;
    request.library = std::move(library);
    request.bound = options.bound();
    request.memory_bound = options.memory_bound();
    return request;
  }
};

// The option that leads a child's command line, naming its channel; ChildProcess puts it first.
inline constexpr std::string_view kChannelOption = "--channel";

// The request as a child's command line, without the channel, which ChildProcess adds.
std::vector<std::string> ChildArguments(const ChildRequest& request);

// Does the request over the channel that handle names; the exit status is the child's.
int RunChildRequest(const std::string& channel, const ChildRequest& request);

// Whether the command line is a child's, led by kChannelOption; the user's commands never are.
bool IsChildCommandLine(int argc, char** argv);
// Reads a child's command line, which ChildArguments wrote, and does its request.
int RunChildCommandLine(int argc, char** argv);

}  // namespace check
