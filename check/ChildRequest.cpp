/*
 * Carries out one request in the child process and reports it to the parent. RunChildRequest opens
 * the channel, bounds the memory and hands the request to Do, which picks the function for its
 * kind; the verdict that comes back is sent as the reply. One ChannelObserver is passed down to
 * whatever makes the calls, so their starts and returns go over the same channel as the printed
 * lines. ChildArguments is the parent's half: it writes the request as the command line the child
 * is started with.
 */
#include "check/ChildRequest.h"

#include <array>
#include <span>
#include <thread>

#include "check/CallBudget.h"
#include "check/Checks.h"
#include "check/ChildMessages.h"
#include "check/Platform.h"
#include "check/Replay.h"

namespace check {
namespace {

// The panel's IR timer.
constexpr std::chrono::milliseconds kIrPollInterval{150};

// Tells the parent of every call as it starts and returns.
class ChannelObserver final : public CallObserver {
 public:
  // Sent before the call is made: if the process dies in the call, this is the last message the
  // parent has, and it names the call.
  void Starting(std::string_view call) override {
    SendToParent(EncodeMessage(MessageKind::kCall, call));
  }
  void Returned(std::string_view call) override {
    SendToParent(EncodeMessage(MessageKind::kReturned, call));
  }
  // The text is empty because the parent already holds the call from the last call message.
  void ThreadEnded() override { SendToParent(EncodeMessage(MessageKind::kEnded, "")); }
};

void Print(const std::string& line) { SendToParent(EncodeMessage(MessageKind::kPrint, line)); }

// Every byte but 0 counts as true, so a raw 2 reads "true" with the byte shown beside it.
std::string TruthText(const TruthCall& truth) {
  return std::string(truth.raw != 0 ? "true" : "false") + " (raw byte " + ByteText(truth.raw) + ")";
}

// The arguments are indexed by position, so the request must bring as many as its function takes:
// two for SetData, one for SetChannelCount and SetAllData.
std::string CallResultText(ContractCalls& calls, const CallRequest& request) {
  const std::vector<int32_t>& a = request.arguments;
  switch (request.function) {
    case Function::kStartDevice:
      return "returned in " + MillisecondsText(calls.StartDevice());
    case Function::kStopDevice:
      return "returned in " + MillisecondsText(calls.StopDevice());
    case Function::kSetChannelCount:
      return "returned in " + MillisecondsText(calls.SetChannelCount(a[0]));
    case Function::kSetData:
      return "returned in " + MillisecondsText(calls.SetData(a[0], a[1]));
    case Function::kSetAllData:
      return "returned in " + MillisecondsText(calls.SetAllData(a[0]));
    case Function::kConnected:
      return TruthText(calls.Connected());
    case Function::kEnterBootBlock:
      return TruthText(calls.EnterBootBlock());
    case Function::kGetMaxChanel:
      return std::to_string(calls.GetMaxChanel().value);
    case Function::kGetIrCode: {
      device::IrPacket packet{};
      const TruthCall truth = calls.GetIrCode(packet);
      return TruthText(truth) + (truth.raw != 0 ? ", packet " + PacketText(packet) : "");
    }
  }
  return {};
}

// Tells the parent the file the system took, as a message of its own.
Verdict Locate(const ChildRequest& request, CallObserver& observer) {
  const ContractCalls calls(request.library, observer);
  // A path with a directory already names the file. A bare name is looked up by the system, so the
  // file has to be found from an address inside the loaded library.
  if (device::Utf8Path(request.library).has_parent_path()) {
    SendToParent(EncodeMessage(MessageKind::kLocated, request.library));
    return {Result::kHeld, ""};
  }
  // One exported function is enough, since its address leads to the file; the loop ends at the
  // first found.
  for (const device::FunctionEntry& entry : device::kContractFunctions) {
    if (const void* symbol = calls.Address(entry.function)) {
      SendToParent(EncodeMessage(MessageKind::kLocated, device::PathText(LoadedFileOf(symbol))));
      return {Result::kHeld, ""};
    }
  }
  return {Result::kBroken, Cause::kLoad,
          "the system loaded " + request.library +
              " but it exports none of the nine functions, so its file is not known; name it "
              "with --library"};
}

// What `call` and `ir` were asked for cannot be done without these: a function missing is the
// broken export the report's names check would name, not a check skipped.
std::optional<Verdict> Unexported(const ContractCalls& calls, std::span<const Function> needed) {
  // The verdict names the first missing function in the order of needed. The exception is built
  // only for its text and is not thrown.
  for (const Function function : needed) {
    if (calls.Address(function) == nullptr) {
      return Verdict{Result::kBroken, MissingFunction(function).what()};
    }
  }
  return std::nullopt;
}

Verdict Call(const ChildRequest& request, CallObserver& observer) {
  ContractCalls calls(request.library, observer);
  const std::array needed{request.call->function};
  if (std::optional<Verdict> unexported = Unexported(calls, needed)) {
    return *unexported;
  }
  // The result goes out as a print message, so the held verdict that follows has no detail.
  Print(CallResultText(calls, *request.call));
  return {Result::kHeld, ""};
}

Verdict PollIr(const ChildRequest& request, CallObserver& observer) {
  ContractCalls calls(request.library, observer);
  constexpr std::array kNeeded{Function::kStartDevice, Function::kSetChannelCount,
                               Function::kGetIrCode};
  if (std::optional<Verdict> unexported = Unexported(calls, kNeeded)) {
    return *unexported;
  }
  calls.StartDevice();
  calls.SetChannelCount(512);
  // The loop has no exit of its own, so no reply is sent while polling goes on; the parent ends
  // the process when it is interrupted.
  for (;;) {
    // A fresh zeroed packet each round keeps bytes of an earlier one from being printed again.
    device::IrPacket packet{};
    if (calls.GetIrCode(packet).raw != 0) {
      Print(PacketText(packet));
    }
    // The pause follows the call, so a round lasts 150 ms plus the call's own time. It must stay
    // well under the 10 s the parent allows between calls.
    std::this_thread::sleep_for(kIrPollInterval);
  }
}

Verdict Check(const ChildRequest& request, CallObserver& observer) {
  const ChildCheck* check = FindChildCheck(request.check_id);
  if (check == nullptr) {
    return {Result::kBroken, Cause::kInternal, "no check " + request.check_id};
  }
  return RunChildCheck(*check, request.library, request.bound, observer);
}

Verdict Do(const ChildRequest& request, CallObserver& observer) {
  // The return type is written out because it cannot be deduced from the braced list in the last
  // return.
  return JudgeCalls([&request, &observer]() -> Verdict {
    switch (request.kind) {
      case ChildRequest::Kind::kLocate:
        return Locate(request, observer);
      case ChildRequest::Kind::kCheck:
        return Check(request, observer);
      case ChildRequest::Kind::kCall:
        return Call(request, observer);
      case ChildRequest::Kind::kIr:
        return PollIr(request, observer);
      case ChildRequest::Kind::kReplay:
        return ReplayInChild(request, observer);
    }
    return {Result::kBroken, Cause::kInternal, "an unknown request"};
  });
}

}  // namespace

std::vector<std::string> ChildArguments(const ChildRequest& request) {
  // The bound is passed in seconds and the memory in whole MiB: 3000 ms becomes 3 s, and 268435456
  // bytes become 256, with any part of a MiB dropped.
  std::vector<std::string> arguments{"--library", request.library,
                                     "--timeout", std::to_string(request.bound.count() / 1000),
                                     "--memory",  std::to_string(request.memory_bound >> 20)};
  switch (request.kind) {
    case ChildRequest::Kind::kLocate:
      arguments.emplace_back("locate");
      break;
    case ChildRequest::Kind::kCheck:
      arguments.insert(arguments.end(), {"run-check", request.check_id});
      break;
    case ChildRequest::Kind::kCall:
      // request.call must be set for this kind. SetData with 3 and 128 becomes the words call
      // SetData 3 128.
      arguments.insert(arguments.end(), {"call", std::string(NameOf(request.call->function))});
      for (const int32_t argument : request.call->arguments) {
        arguments.push_back(std::to_string(argument));
      }
      break;
    case ChildRequest::Kind::kIr:
      arguments.emplace_back("ir");
      break;
    case ChildRequest::Kind::kReplay:
      arguments.insert(arguments.end(), {"run-replay", request.trace_file});
      if (request.fast) {
        arguments.emplace_back("--fast");
      }
      break;
  }
  return arguments;
}

int RunChildRequest(const std::string& channel, const ChildRequest& request) {
  OpenParentChannel(channel);
  // Set before Do, so that the bound already holds while the library loads.
  CallBudget::BoundMemory(request.memory_bound);
  ChannelObserver observer;
  SendToParent(EncodeVerdict(Do(request, observer)));
  // On the reply the parent first lists the processes the library started and then releases the
  // child; leaving earlier could change what it finds.
  AwaitRelease();
  // The status is 0 even for a broken verdict. After a reply the parent takes any other status for
  // a failure in the library's unload or exit handlers.
  return 0;
}

}  // namespace check
