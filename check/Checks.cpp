/*
 * Exercises a library through ContractCalls and words what was seen as a Reply. One table, built
 * on first use, pairs each check's name with the code that runs it; FindChildCheck picks an entry
 * by its id and RunChildCheck runs it. Several checks answer kHeld as soon as their calls have
 * come back, since coming back is what they test. They leave slowness to RunChildCheck, which
 * looks at the slowest call afterwards and also turns the library's exceptions into replies.
 */
#include "check/Checks.h"

#include <algorithm>

namespace check {
namespace {

// Nothing here compares the two times: reaching the return shows that StopDevice came back both
// without a start and when repeated. The times only go into the text, and a call over the bound is
// judged in RunChildCheck.
Reply CheckStopFirst(ContractCalls& calls) {
  const Milliseconds first = calls.StopDevice();
  const Milliseconds second = calls.StopDevice();
  return {Result::kHeld, "returned without an earlier StartDevice (" + MillisecondsText(first) +
                             ") and again at once (" + MillisecondsText(second) + ")"};
}

Reply CheckChannelCountEdges(ContractCalls& calls) {
  calls.StartDevice();
  const Milliseconds lowest = calls.SetChannelCount(1);
  const Milliseconds highest = calls.SetChannelCount(512);
  calls.StopDevice();
  return {Result::kHeld, "after StartDevice, SetChannelCount(1) returned in " +
                             MillisecondsText(lowest) + " and SetChannelCount(512) in " +
                             MillisecondsText(highest)};
}

Reply CheckSetDataEdges(ContractCalls& calls) {
  calls.StartDevice();
  Milliseconds longest{};
  int made = 0;
  // Two counts, two channels and two levels make 8 calls. With a count of 1 both channels are 1,
  // so that channel gets 0, 255, 0, 255. The larger count goes first, so the second round also
  // follows a lowering from 512 to 1.
  for (const int32_t count : {512, 1}) {
    calls.SetChannelCount(count);
    for (const int32_t channel : {1, count}) {
      for (const int32_t level : {0, 255}) {
        longest = std::max(longest, calls.SetData(channel, level));
        ++made;
      }
    }
  }
  calls.StopDevice();
  return {Result::kHeld, std::to_string(made) +
                             " calls at channels 1 and 512 of 512 and 1 of 1, levels 0 and 255, "
                             "the longest " +
                             MillisecondsText(longest)};
}

Reply CheckSetAllDataEdges(ContractCalls& calls) {
  calls.StartDevice();
  calls.SetChannelCount(512);
  const Milliseconds lowest = calls.SetAllData(0);
  const Milliseconds highest = calls.SetAllData(255);
  calls.StopDevice();
  return {Result::kHeld, "SetAllData(0) returned in " + MillisecondsText(lowest) +
                             " and SetAllData(255) in " + MillisecondsText(highest)};
}

// The panel's own order: a SetData for a channel that a lower count has just left out.
Reply CheckLoweredCount(ContractCalls& calls) {
  calls.StartDevice();
  calls.SetChannelCount(512);
  // Lights channel 17 while the count still covers it, so that the later SetData has a level to
  // take back to 0 on a channel just above the new count of 16.
  calls.SetData(17, 255);
  calls.SetChannelCount(16);
  const Milliseconds above = calls.SetData(17, 0);
  calls.StopDevice();
  return {Result::kHeld,
          "SetData(17, 0) right after SetChannelCount(16) returned in " + MillisecondsText(above)};
}

Reply CheckTruth(ContractCalls& calls, Function function) {
  const TruthCall truth =
      function == Function::kConnected ? calls.Connected() : calls.EnterBootBlock();
  const std::string seen = "raw byte " + ByteText(truth.raw);
  // The raw byte is judged, not a bool made from it, which would hide the difference between 1
  // and, say, 255. Only 1 holds; 0 and anything above 1 are warnings, never broken.
  if (truth.raw > 1) {
    return {Result::kWarning, seen +
                                  ", true as any non-zero byte is; a caller that compares "
                                  "with 1 would read it as false"};
  }
  if (truth.raw == 0) {
    return {Result::kWarning, seen + ", false: " +
                                  (function == Function::kConnected
                                       ? "the library reaches no server"
                                       : "the command did not go out, so there is no server")};
  }
  return {Result::kHeld, seen + ", true"};
}

Reply CheckMaxChannels(ContractCalls& calls) {
  const int32_t channels = calls.GetMaxChanel().value;
  if (channels < 1 || channels > 512) {
    return {Result::kWarning, std::to_string(channels) + ", outside 1..512"};
  }
  return {Result::kHeld, std::to_string(channels)};
}

ChildCheck Timing(Function function) {
  // The function is captured by value because the lambda is stored in the table and runs long
  // after this parameter is gone.
  return {{"time", function}, [function](ContractCalls& calls, Milliseconds bound) {
            return CheckTime(calls, function, bound);
          }};
}

// The order here is the order of the report. A name may repeat, as output-edges does, but name and
// function together must be unique: FindChildCheck returns the first match, so a second entry with
// the same id could not be reached.
std::vector<ChildCheck> MakeChildChecks() {
  std::vector<ChildCheck> checks{
      {{"calling-convention", std::nullopt},
       [](ContractCalls& calls, Milliseconds) { return CheckCallingConvention(calls); }},
      {{"stop-first", Function::kStopDevice},
       [](ContractCalls& calls, Milliseconds) { return CheckStopFirst(calls); }},
      {{"output-edges", Function::kSetChannelCount},
       [](ContractCalls& calls, Milliseconds) { return CheckChannelCountEdges(calls); }},
      {{"output-edges", Function::kSetData},
       [](ContractCalls& calls, Milliseconds) { return CheckSetDataEdges(calls); }},
      {{"output-edges", Function::kSetAllData},
       [](ContractCalls& calls, Milliseconds) { return CheckSetAllDataEdges(calls); }},
      {{"lowered-count", Function::kSetData},
       [](ContractCalls& calls, Milliseconds) { return CheckLoweredCount(calls); }},
      {{"truth", Function::kConnected},
       [](ContractCalls& calls, Milliseconds) { return CheckTruth(calls, Function::kConnected); }},
      {{"truth", Function::kEnterBootBlock},
       [](ContractCalls& calls, Milliseconds) {
         return CheckTruth(calls, Function::kEnterBootBlock);
       }},
      {{"max-channels", Function::kGetMaxChanel},
       [](ContractCalls& calls, Milliseconds) { return CheckMaxChannels(calls); }},
      {{"ir-addresses", Function::kGetIrCode},
       [](ContractCalls& calls, Milliseconds) { return CheckIrAddresses(calls); }},
  };
  // Driven by the contract's table, so a function added there gets its timing check without a
  // change here.
  for (const device::FunctionEntry& info : device::kContractFunctions) {
    checks.push_back(Timing(info.function));
  }
  checks.push_back(
      {{"start-stop-cycles", Function::kStartDevice}, [](ContractCalls& calls, Milliseconds bound) {
         return CheckStartStopCycles(calls, bound);
       }});
  // Last, so that the packet a server holds is the IR checks' before it is the session's.
  checks.push_back({{"session", std::nullopt},
                    [](ContractCalls& calls, Milliseconds) { return CheckSession(calls); },
                    true,
                    true});
  return checks;
}

}  // namespace

std::string CheckId(const CheckName& check) {
  std::string id(check.name);
  if (check.function) {
    id += "/" + std::string(NameOf(*check.function));
  }
  return id;
}

const std::vector<ChildCheck>& ChildChecks() {
  // Made once and never changed afterwards, which keeps the pointers that FindChildCheck hands out
  // valid for later callers.
  static const std::vector<ChildCheck> kChecks = MakeChildChecks();
  return kChecks;
}

const ChildCheck* FindChildCheck(std::string_view id) {
  const auto& checks = ChildChecks();
  const auto found = std::find_if(checks.begin(), checks.end(), [id](const ChildCheck& check) {
    return CheckId(check.name) == id;
  });
  // Null when no check has this id, so the caller must test it before use.
  return found == checks.end() ? nullptr : &*found;
}

Reply RunChildCheck(const ChildCheck& check, const std::string& library, Milliseconds bound,
                    CallObserver& observer) {
  try {
    // Made inside the try, so that a LibraryError from making it becomes a reply like one from a
    // later call.
    ContractCalls calls(library, observer);
    Reply verdict = check.run(calls, bound);
    // A broken verdict keeps its own reason; a held, warning or skipped one gives way to the slow
    // call. The bound itself is still allowed: with 1000 ms, a call of 1000 ms passes and one of
    // 1001 ms does not.
    if (verdict.result != Result::kBroken && calls.slowest_time() > bound) {
      return {Result::kBroken, calls.slowest_call() + " took " +
                                   MillisecondsText(calls.slowest_time()) + ", longer than the " +
                                   SecondsText(bound) + " bound: the window would freeze"};
    }
    return verdict;
  } catch (const MissingFunction& missing) {
    // A function the library lacks ends the check at that call with a skip, so the checks
    // themselves need not test for it first. Exceptions of other types than these three pass on to
    // the caller.
    return {Result::kSkipped, missing.what()};
  } catch (const LibraryThrew& threw) {
    return {Result::kBroken, Cause::kCrash, threw.what()};
  } catch (const device::LibraryError& error) {
    return {Result::kBroken, Cause::kLoad, error.what()};
  }
}

}  // namespace check
