// The contract's nine functions in one table: each one's name, what a caller gives it and what
// it answers, and its slot among the bound functions. Every part that binds a library by name
// binds it through this table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "device/SharedLibrary.h"
#include "device/Z7315d.h"

namespace device {

enum class Function {
  kStartDevice,
  kStopDevice,
  kSetChannelCount,
  kSetData,
  kSetAllData,
  kConnected,
  kEnterBootBlock,
  kGetMaxChanel,
  kGetIrCode,
};

// The nine as bound from one library, with the contract's own types and calling convention;
// a slot is null where the library has no such function.
struct Functions {
  decltype(&::StartDevice) StartDevice;
  decltype(&::StopDevice) StopDevice;
  decltype(&::SetChannelCount) SetChannelCount;
  decltype(&::SetData) SetData;
  decltype(&::SetAllData) SetAllData;
  decltype(&::Connected) Connected;
  decltype(&::EnterBootBlock) EnterBootBlock;
  decltype(&::GetMaxChanel) GetMaxChanel;
  decltype(&::GetIrCode) GetIrCode;
};

// What a function answers: nothing, a truth byte (GetIrCode's with its packet), or a number.
enum class Answer { kNothing, kTruth, kNumber };

struct FunctionEntry {
  Function function;
  // Its exported name, the same on every platform: 32-bit Windows' stdcall names are undecorated.
  std::string_view name;
  // The 32-bit arguments a caller gives it, by name; GetIrCode's eight addresses are not among
  // them.
  std::span<const std::string_view> arguments;
  Answer answer;
  // Puts an address the library gave for the name into the function's slot.
  void (*bind)(Functions& functions, void* address);
};

namespace contract_detail {

template <auto Slot>
void Bind(Functions& functions, void* address) {
  using Pointer = std::remove_reference_t<decltype(functions.*Slot)>;
  functions.*Slot = reinterpret_cast<Pointer>(address);
}

inline constexpr std::array<std::string_view, 0> kNoArguments{};
inline constexpr std::array<std::string_view, 1> kCount{"count"};
inline constexpr std::array<std::string_view, 2> kChannelLevel{"channel", "level"};
inline constexpr std::array<std::string_view, 1> kLevel{"level"};

}  // namespace contract_detail

// All nine, in the contract's order, which is the order of Function.
inline constexpr std::array<FunctionEntry, 9> kContractFunctions{{
    {Function::kStartDevice, "StartDevice", contract_detail::kNoArguments, Answer::kNothing,
     &contract_detail::Bind<&Functions::StartDevice>},
    {Function::kStopDevice, "StopDevice", contract_detail::kNoArguments, Answer::kNothing,
     &contract_detail::Bind<&Functions::StopDevice>},
    {Function::kSetChannelCount, "SetChannelCount", contract_detail::kCount, Answer::kNothing,
     &contract_detail::Bind<&Functions::SetChannelCount>},
    {Function::kSetData, "SetData", contract_detail::kChannelLevel, Answer::kNothing,
     &contract_detail::Bind<&Functions::SetData>},
    {Function::kSetAllData, "SetAllData", contract_detail::kLevel, Answer::kNothing,
     &contract_detail::Bind<&Functions::SetAllData>},
    {Function::kConnected, "Connected", contract_detail::kNoArguments, Answer::kTruth,
     &contract_detail::Bind<&Functions::Connected>},
    {Function::kEnterBootBlock, "EnterBootBlock", contract_detail::kNoArguments, Answer::kTruth,
     &contract_detail::Bind<&Functions::EnterBootBlock>},
    {Function::kGetMaxChanel, "GetMaxChanel", contract_detail::kNoArguments, Answer::kNumber,
     &contract_detail::Bind<&Functions::GetMaxChanel>},
    {Function::kGetIrCode, "GetIrCode", contract_detail::kNoArguments, Answer::kTruth,
     &contract_detail::Bind<&Functions::GetIrCode>},
}};

constexpr const FunctionEntry& EntryOf(Function function) {
  return kContractFunctions[static_cast<size_t>(function)];
}

constexpr std::string_view NameOf(Function function) { return EntryOf(function).name; }

// Nothing for a name that is none of the nine's.
std::optional<Function> FunctionNamed(std::string_view name);

// Every function the library exports under its name, in its slot; those it does not export are
// left null and listed in missing, in the contract's order.
Functions ResolveFunctions(const SharedLibrary& library, std::vector<Function>& missing);
// All nine from the library loaded from file; throws LibraryError naming the file and every
// function it does not export.
Functions ResolveAllFunctions(const SharedLibrary& library, const std::string& file);

}  // namespace device
