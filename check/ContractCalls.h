// The library's functions as a child calls them: each call told to an observer before it is made
// and when it returns, and timed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "check/Text.h"
#include "device/ContractFunctions.h"
#include "device/IrPacket.h"
#include "device/SharedLibrary.h"

namespace check {

using device::Function;

// A check needs a function that the library does not export.
class MissingFunction : public std::runtime_error {
 public:
  explicit MissingFunction(Function function);
  Function function() const { return function_; }

 private:
  Function function_;
};

// A call let a C++ exception out through the C contract, which no caller written in C can catch.
class LibraryThrew : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told of each call, and of the library's load, which runs its initialisation.
class CallObserver {
 public:
  virtual ~CallObserver() = default;
  // The call as "SetData(1, 255)", or kLoading.
  virtual void Starting(std::string_view call) = 0;
  virtual void Returned(std::string_view call) = 0;
  // The call ended the thread it was made on; told as the thread's stack unwinds.
  virtual void ThreadEnded() = 0;
};

struct TruthCall {
  uint8_t raw = 0;
  Milliseconds time{};
};

struct NumberCall {
  int32_t value = 0;
  Milliseconds time{};
};

class ContractCalls {
 public:
  // Throws device::LibraryError when the file cannot be loaded. Functions the library does not
  // export throw MissingFunction when called, and a call that lets an exception out throws
  // LibraryThrew.
  ContractCalls(const std::string& file, CallObserver& observer);
  // The library stays loaded: a panel's process ends with it loaded, and unloading a library
  // whose threads still run would crash the process for a reason no panel has.
  ~ContractCalls();
  ContractCalls(const ContractCalls&) = delete;
  ContractCalls& operator=(const ContractCalls&) = delete;

  // nullptr when the library does not export it.
  const void* Address(Function function) const;

  Milliseconds StartDevice();
  Milliseconds StopDevice();
  Milliseconds SetChannelCount(int32_t count);
  Milliseconds SetData(int32_t channel, int32_t level);
  Milliseconds SetAllData(int32_t level);
  TruthCall Connected();
  TruthCall EnterBootBlock();
  NumberCall GetMaxChanel();
  TruthCall GetIrCode(const std::array<uint8_t*, 8>& addresses);
  TruthCall GetIrCode(device::IrPacket& packet);
  // Calls the function the way a stdcall caller does and returns the bytes of arguments it left
  // on the stack, or nothing where there is one calling convention (see BytesLeftOnStack).
  std::optional<uint32_t> CallMeasuringStack(Function function,
                                             std::span<const uint32_t> arguments);

  // The slowest call so far, as "SetData(1, 255)", and its time.
  const std::string& slowest_call() const { return slowest_call_; }
  Milliseconds slowest_time() const { return slowest_time_; }

 private:
  template <typename Pointer>
  Pointer Bound(Pointer pointer, Function function) const;
  template <typename Body>
  auto Traced(const std::string& text, Body call);
  template <typename Pointer, typename... Arguments>
  auto Call(Pointer pointer, Function function, Arguments... arguments);

  CallObserver& observer_;
  std::unique_ptr<device::SharedLibrary> library_;
  device::Functions functions_{};
  std::string slowest_call_;
  Milliseconds slowest_time_{};
};

// The text of a call with its arguments, as "SetData(1, 255)".
std::string CallText(Function function, std::span<const int32_t> arguments = {});

}  // namespace check
