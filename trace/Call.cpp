#include "trace/Call.h"

namespace trace {
namespace {

struct FunctionInfo {
  Function function;
  std::string_view name;
  int arguments;
  ResultKind result;
};

constexpr std::array<FunctionInfo, 9> kFunctions{{
    {Function::kStartDevice, "StartDevice", 0, ResultKind::kNone},
    {Function::kStopDevice, "StopDevice", 0, ResultKind::kNone},
    {Function::kSetChannelCount, "SetChannelCount", 1, ResultKind::kNone},
    {Function::kSetData, "SetData", 2, ResultKind::kNone},
    {Function::kSetAllData, "SetAllData", 1, ResultKind::kNone},
    {Function::kConnected, "Connected", 0, ResultKind::kTruth},
    {Function::kEnterBootBlock, "EnterBootBlock", 0, ResultKind::kTruth},
    {Function::kGetMaxChanel, "GetMaxChanel", 0, ResultKind::kNumber},
    {Function::kGetIrCode, "GetIrCode", 0, ResultKind::kTruth},
}};

const FunctionInfo& InfoOf(Function function) { return kFunctions[static_cast<size_t>(function)]; }

}  // namespace

std::string_view NameOf(Function function) { return InfoOf(function).name; }
int ArgumentCount(Function function) { return InfoOf(function).arguments; }
ResultKind ResultOf(Function function) { return InfoOf(function).result; }

std::optional<Function> FunctionNamed(std::string_view name) {
  for (const FunctionInfo& info : kFunctions) {
    if (info.name == name) {
      return info.function;
    }
  }
  return std::nullopt;
}

}  // namespace trace
