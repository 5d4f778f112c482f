// The nine exported functions of the trace library: each passes its call on to the real library
// unchanged, with its result, and records it on its way back.

#include "device/Z7315d.h"
#include "trace/Platform.h"
#include "trace/RealLibrary.h"
#include "trace/Recorder.h"

namespace {

using trace::Function;

// Stamps one call from its start to its return, on the way out even when the real library's
// call unwinds the caller's stack.
class Stamp {
 public:
  explicit Stamp(Function function) : recorder_(trace::TheRecorder()) {
    call_.function = function;
    functions_ = trace::TheRealLibrary().functions();
    recorder_.Enter(call_);
  }
  ~Stamp() { recorder_.Leave(call_); }
  Stamp(const Stamp&) = delete;
  Stamp& operator=(const Stamp&) = delete;

  trace::Call& call() { return call_; }
  // The real library's functions, or null when there is none.
  const device::Functions* real() const { return functions_; }

 private:
  trace::Recorder& recorder_;
  const device::Functions* functions_;
  trace::Call call_;
};

// The bytes behind GetIrCode's addresses, read only where an address is given.
trace::IrBytes BytesAt(uint8_t* const (&bytes)[8]) {
  trace::IrBytes values{};
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = bytes[i] != nullptr ? *bytes[i] : 0;
  }
  return values;
}

}  // namespace

extern "C" {

Z7315D_EXPORT void Z7315D_CALL StartDevice(void) {
  Stamp stamp(Function::kStartDevice);
  if (stamp.real()) {
    stamp.real()->StartDevice();
  }
}

Z7315D_EXPORT void Z7315D_CALL StopDevice(void) {
  Stamp stamp(Function::kStopDevice);
  if (stamp.real()) {
    stamp.real()->StopDevice();
  }
}

Z7315D_EXPORT void Z7315D_CALL SetChannelCount(int32_t count) {
  Stamp stamp(Function::kSetChannelCount);
  stamp.call().arguments = {count, 0};
  if (stamp.real()) {
    stamp.real()->SetChannelCount(count);
  }
}

Z7315D_EXPORT void Z7315D_CALL SetData(int32_t channel, int32_t level) {
  Stamp stamp(Function::kSetData);
  stamp.call().arguments = {channel, level};
  if (stamp.real()) {
    stamp.real()->SetData(channel, level);
  }
}

Z7315D_EXPORT void Z7315D_CALL SetAllData(int32_t level) {
  Stamp stamp(Function::kSetAllData);
  stamp.call().arguments = {level, 0};
  if (stamp.real()) {
    stamp.real()->SetAllData(level);
  }
}

Z7315D_EXPORT Z7315dTruth Z7315D_CALL Connected(void) {
  Stamp stamp(Function::kConnected);
  const Z7315dTruth result = stamp.real() ? stamp.real()->Connected() : 0;
  stamp.call().result = result;
  return result;
}

Z7315D_EXPORT Z7315dTruth Z7315D_CALL EnterBootBlock(void) {
  Stamp stamp(Function::kEnterBootBlock);
  const Z7315dTruth result = stamp.real() ? stamp.real()->EnterBootBlock() : 0;
  stamp.call().result = result;
  return result;
}

Z7315D_EXPORT int32_t Z7315D_CALL GetMaxChanel(void) {
  Stamp stamp(Function::kGetMaxChanel);
  const int32_t result = stamp.real() ? stamp.real()->GetMaxChanel() : 0;
  stamp.call().result = result;
  return result;
}

Z7315D_EXPORT Z7315dTruth Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                                                uint8_t* b5, uint8_t* b6, uint8_t* b7,
                                                uint8_t* b8) {
  Stamp stamp(Function::kGetIrCode);
  uint8_t* const bytes[8] = {b1, b2, b3, b4, b5, b6, b7, b8};
  trace::Call& call = stamp.call();
  for (size_t i = 0; i < call.addresses.size(); ++i) {
    call.addresses[i] = reinterpret_cast<uintptr_t>(bytes[i]);
  }
  call.before = BytesAt(bytes);
  const Z7315dTruth result =
      stamp.real() ? stamp.real()->GetIrCode(b1, b2, b3, b4, b5, b6, b7, b8) : 0;
  call.after = BytesAt(bytes);
  call.result = result;
  return result;
}

}  // extern "C"
