// The child's side of replay: the trace's calls made again, paced as they were recorded.
#include <chrono>
#include <thread>

#include "check/ChildMessages.h"
#include "check/ChildRequest.h"
#include "check/Platform.h"
#include "check/Replay.h"
#include "trace/TraceReader.h"

namespace check {
namespace {

// The parent ends a child that says nothing for ten seconds between calls; a longer pause in the
// recording changes nothing a call answers, and is shortened to this.
constexpr std::chrono::milliseconds kLongestPause{5000};

struct Made {
  int32_t result = 0;
  Milliseconds time{};
  device::IrPacket packet{};
};

Made Make(ContractCalls& calls, const trace::Call& call) {
  const auto& a = call.arguments;
  switch (call.function) {
    case Function::kStartDevice:
      return {0, calls.StartDevice()};
    case Function::kStopDevice:
      return {0, calls.StopDevice()};
    case Function::kSetChannelCount:
      return {0, calls.SetChannelCount(a[0])};
    case Function::kSetData:
      return {0, calls.SetData(a[0], a[1])};
    case Function::kSetAllData:
      return {0, calls.SetAllData(a[0])};
    case Function::kConnected: {
      const TruthCall truth = calls.Connected();
      return {truth.raw, truth.time};
    }
    case Function::kEnterBootBlock: {
      const TruthCall truth = calls.EnterBootBlock();
      return {truth.raw, truth.time};
    }
    case Function::kGetMaxChanel: {
      const NumberCall number = calls.GetMaxChanel();
      return {number.value, number.time};
    }
    case Function::kGetIrCode: {
      Made made;
      const TruthCall truth = calls.GetIrCode(made.packet);
      made.result = truth.raw;
      made.time = truth.time;
      return made;
    }
  }
  return {};
}

}  // namespace

Verdict ReplayInChild(const ChildRequest& request, CallObserver& observer) {
  ContractCalls calls(request.library, observer);
  const std::vector<trace::Call> recorded = trace::ReadCalls(request.trace_file).calls;
  auto slot = std::chrono::steady_clock::now();
  for (size_t i = 0; i < recorded.size(); ++i) {
    if (!request.fast && i > 0) {
      const auto gap = std::chrono::nanoseconds(recorded[i].start_ns - recorded[i - 1].start_ns);
      slot += std::min<std::chrono::nanoseconds>(std::max(gap, std::chrono::nanoseconds(0)),
                                                 kLongestPause);
      std::this_thread::sleep_until(slot);
    }
    const Made made = Make(calls, recorded[i]);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(made.time).count();
    std::string line =
        std::to_string(i) + ' ' + std::to_string(made.result) + ' ' + std::to_string(ns);
    if (recorded[i].function == Function::kGetIrCode && made.result != 0) {
      line += ' ' + HexText(made.packet);
    }
    SendToParent(EncodeMessage(MessageKind::kPrint, line));
  }
  return {Result::kHeld, ""};
}

}  // namespace check
