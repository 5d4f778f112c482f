// The nine exported functions of the device library, each one request to the device server.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "device/Z7315d.h"
#include "devicelib/CallLock.h"
#include "devicelib/ServerLink.h"

namespace {

using protocol::Frame;
using protocol::Type;

struct SharedLink {
  devicelib::CallLock lock;
  devicelib::ServerLink link;
};

SharedLink& Shared() {
  static SharedLink shared;
  return shared;
}

// Nothing may leave through the C contract but its declared results, so every failure,
// including an exception, becomes "no answer".
std::optional<Frame> Exchange(const Frame& request, std::initializer_list<Type> answers) noexcept {
  try {
    SharedLink& shared = Shared();
    const std::lock_guard<devicelib::CallLock> held(shared.lock);
    return shared.link.Exchange(request, answers);
  } catch (...) {
    return std::nullopt;
  }
}

// The calls that return nothing do not wait for their reply: a slider drag sends its levels as
// fast as the panel makes them, and a dead or hung server shows in the next call that asks.
void Post(const Frame& request) noexcept {
  try {
    SharedLink& shared = Shared();
    const std::lock_guard<devicelib::CallLock> held(shared.lock);
    shared.link.Post(request);
  } catch (...) {
  }
}

// The calls that answer only Ok: true when it came.
bool Done(const Frame& request) noexcept { return Exchange(request, {Type::kOk}).has_value(); }

}  // namespace

extern "C" {

Z7315D_EXPORT void Z7315D_CALL StartDevice(void) { Done({Type::kStart, {}}); }

Z7315D_EXPORT void Z7315D_CALL StopDevice(void) { Done({Type::kStop, {}}); }

Z7315D_EXPORT void Z7315D_CALL SetChannelCount(int32_t count) {
  Post(protocol::FrameOf(Type::kSetChannelCount, {count}));
}

Z7315D_EXPORT void Z7315D_CALL SetData(int32_t channel, int32_t level) {
  Post(protocol::FrameOf(Type::kSetData, {channel, level}));
}

Z7315D_EXPORT void Z7315D_CALL SetAllData(int32_t level) {
  Post(protocol::FrameOf(Type::kSetAllData, {level}));
}

Z7315D_EXPORT Z7315dTruth Z7315D_CALL Connected(void) { return Done({Type::kPing, {}}) ? 1 : 0; }

Z7315D_EXPORT Z7315dTruth Z7315D_CALL EnterBootBlock(void) {
  return Done({Type::kEnterBootBlock, {}}) ? 1 : 0;
}

// 0 when no server answers: no hardware, no channels. The connection has refused any count
// outside 1..512.
Z7315D_EXPORT int32_t Z7315D_CALL GetMaxChanel(void) {
  const std::optional<Frame> reply = Exchange({Type::kGetMaxChannels, {}}, {Type::kMaxChannels});
  return reply ? protocol::GetI32(reply->payload, 0) : 0;
}

// With any address missing no packet is taken from the server, so none is lost.
Z7315D_EXPORT Z7315dTruth Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                                                uint8_t* b5, uint8_t* b6, uint8_t* b7,
                                                uint8_t* b8) {
  uint8_t* const bytes[] = {b1, b2, b3, b4, b5, b6, b7, b8};
  if (std::find(std::begin(bytes), std::end(bytes), nullptr) != std::end(bytes)) {
    return 0;
  }
  const std::optional<Frame> reply =
      Exchange({Type::kGetIrCode, {}}, {Type::kIrCode, Type::kNoIrCode});
  if (!reply || reply->type != Type::kIrCode) {
    return 0;
  }
  for (size_t i = 0; i < protocol::kIrPacketSize; ++i) {
    *bytes[i] = reply->payload[i];
  }
  return 1;
}

}  // extern "C"
