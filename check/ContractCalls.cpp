#include "check/ContractCalls.h"

#include <cxxabi.h>

#include <type_traits>

#include "check/IrBytes.h"
#include "check/Platform.h"
#include "check/Protocol.h"

namespace check {
MissingFunction::MissingFunction(Function function)
    : std::runtime_error("needs " + std::string(NameOf(function)) +
                         ", which the library does not export"),
      function_(function) {}

// Gives "SetData(3, 128)" or, without arguments, "StopDevice()". This text is what the observer is
// told and what the parent's verdict later names.
std::string CallText(Function function, std::span<const int32_t> arguments) {
  std::string text = std::string(NameOf(function)) + "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(arguments[i]);
  }
  return text + ")";
}

// The library loaded, with its load told as a call, since its initialisation runs then.
// Held where a leak checker still sees it, and never unloaded, until the process ends.
static void KeepLoaded(std::unique_ptr<device::SharedLibrary> library) {
  // Never deleted, so no destructor at exit unloads a library whose threads may still be running.
  static auto* const kKept = new std::vector<std::unique_ptr<device::SharedLibrary>>();
  kKept->push_back(std::move(library));
}

static std::unique_ptr<device::SharedLibrary> Load(const std::string& file,
                                                   CallObserver& observer) {
  // When Open throws, the return is never told, and the load stays in progress in the parent's
  // record.
  observer.Starting(kLoading);
  std::unique_ptr<device::SharedLibrary> library = device::SharedLibrary::Open(file);
  observer.Returned(kLoading);
  return library;
}

ContractCalls::ContractCalls(const std::string& file, CallObserver& observer)
    : observer_(observer), library_(Load(file, observer)) {
  std::vector<Function> missing;
  functions_ = device::ResolveFunctions(*library_, missing);
}

ContractCalls::~ContractCalls() { KeepLoaded(std::move(library_)); }

// Looks the name up afresh and returns what it finds without going through Bound, so callers such
// as Locate can test for null themselves.
const void* ContractCalls::Address(Function function) const {
  return library_->Symbol(std::string(NameOf(function)).c_str());
}

template <typename Pointer>
Pointer ContractCalls::Bound(Pointer pointer, Function function) const {
  if (pointer == nullptr) {
    throw MissingFunction(function);
  }
  return pointer;
}

// Tells of the call, makes it, tells of its return and keeps the slowest; returns the call's
// result with its time. A forced unwind has no exception object, so the sanitizer's null check
// would take its catch, the one the system's own documentation gives, for a fault.
template <typename Body>
__attribute__((no_sanitize("null"))) auto ContractCalls::Traced(const std::string& text,
                                                                Body call) {
  observer_.Starting(text);
  const auto start = std::chrono::steady_clock::now();
  using Value = decltype(call());
  struct Timed {
    Value value;
    Milliseconds time;
  };
  Timed timed{Value{}, {}};
  try {
    timed.value = call();
  } catch (const abi::__forced_unwind&) {
    // pthread_exit or a cancellation: the unwinding must go on, or the process aborts.
    observer_.ThreadEnded();
    throw;
  } catch (const std::exception& error) {
    throw LibraryThrew(text + " let a C++ exception out (\"" + error.what() +
                       "\"), which no caller written in C can catch");
  } catch (...) {
    throw LibraryThrew(text + " let an exception out, which no caller written in C can catch");
  }
  timed.time = std::chrono::steady_clock::now() - start;
  observer_.Returned(text);
  if (timed.time > slowest_time_) {
    slowest_time_ = timed.time;
    slowest_call_ = text;
  }
  return timed;
}

// Calls one of the functions that take 32-bit values, which the announcement shows.
template <typename Pointer, typename... Arguments>
auto ContractCalls::Call(Pointer pointer, Function function, Arguments... arguments) {
  // Checked before Traced, so a function that is not exported is never announced as a call.
  Pointer bound = Bound(pointer, function);
  // The braces reject at compile time an argument type that would have to be narrowed to 32 bits.
  const std::array<int32_t, sizeof...(Arguments)> shown{arguments...};
  return Traced(CallText(function, shown), [bound, arguments...] {
    // A void function yields a dummy 0, so that Traced has one shape of result to store.
    if constexpr (std::is_void_v<decltype(bound(arguments...))>) {
      bound(arguments...);
      return 0;
    } else {
      return bound(arguments...);
    }
  });
}

Milliseconds ContractCalls::StartDevice() {
  return Call(functions_.StartDevice, Function::kStartDevice).time;
}

Milliseconds ContractCalls::StopDevice() {
  return Call(functions_.StopDevice, Function::kStopDevice).time;
}

Milliseconds ContractCalls::SetChannelCount(int32_t count) {
  return Call(functions_.SetChannelCount, Function::kSetChannelCount, count).time;
}

Milliseconds ContractCalls::SetData(int32_t channel, int32_t level) {
  return Call(functions_.SetData, Function::kSetData, channel, level).time;
}

Milliseconds ContractCalls::SetAllData(int32_t level) {
  return Call(functions_.SetAllData, Function::kSetAllData, level).time;
}

// The value is passed on as the function gave it, so callers can show the raw byte and not just
// true or false.
TruthCall ContractCalls::Connected() {
  const auto timed = Call(functions_.Connected, Function::kConnected);
  return {timed.value, timed.time};
}

TruthCall ContractCalls::EnterBootBlock() {
  const auto timed = Call(functions_.EnterBootBlock, Function::kEnterBootBlock);
  return {timed.value, timed.time};
}

NumberCall ContractCalls::GetMaxChanel() {
  const auto timed = Call(functions_.GetMaxChanel, Function::kGetMaxChanel);
  return {timed.value, timed.time};
}

// Goes to Traced directly, since the addresses are not 32-bit values to show; the call is
// announced as "GetIrCode()". Holding the array by reference is enough, because Traced runs the
// body before it returns.
TruthCall ContractCalls::GetIrCode(const std::array<uint8_t*, 8>& addresses) {
  auto* function = Bound(functions_.GetIrCode, Function::kGetIrCode);
  const auto timed = Traced(CallText(Function::kGetIrCode), [function, &addresses] {
    return function(addresses[0], addresses[1], addresses[2], addresses[3], addresses[4],
                    addresses[5], addresses[6], addresses[7]);
  });
  return {timed.value, timed.time};
}

TruthCall ContractCalls::GetIrCode(device::IrPacket& packet) {
  // One block for every such call: a late write lands there, not on this stack.
  static GuardedBytes& bytes = GuardedBytes::Kept();
  // Resets the contents in the same storage, so bytes left by an earlier call are not read as part
  // of this packet.
  bytes = GuardedBytes();
  const TruthCall truth = GetIrCode(bytes.Addresses());
  // Copied out whatever the function returned, so the caller must look at the truth value before
  // using the packet.
  packet = bytes.Packet();
  return truth;
}

// Calls through the bare address with a list of arguments in place of a typed pointer. The values
// are shown as signed, so 0xFFFFFFFF is announced as -1, while the call itself receives them
// unchanged.
std::optional<uint32_t> ContractCalls::CallMeasuringStack(Function function,
                                                          std::span<const uint32_t> arguments) {
  const void* address = Bound(Address(function), function);
  std::vector<int32_t> shown;
  for (const uint32_t argument : arguments) {
    shown.push_back(static_cast<int32_t>(argument));
  }
  return Traced(CallText(function, shown),
                [address, arguments] { return BytesLeftOnStack(address, arguments); })
      .value;
}

}  // namespace check
