// A tiny library with the device contract, for binding tests. Built twice: whole, and with
// some functions left out. Its answers are set through extra test-only functions.
#include <cstdint>

#include "device/Z7315d.h"

namespace {
Z7315dTruth truth = 2;
int32_t max_channels = 4242;
// The function called last, so that a test can tell which one a binding reached.
const char* last_call = "";
}  // namespace

extern "C" {

Z7315D_EXPORT void TestSetTruth(Z7315dTruth value) { truth = value; }
Z7315D_EXPORT void TestSetMaxChannels(int32_t value) { max_channels = value; }
Z7315D_EXPORT const char* TestLastCall(void) { return last_call; }

Z7315D_EXPORT void Z7315D_CALL StartDevice(void) { last_call = "StartDevice"; }
Z7315D_EXPORT void Z7315D_CALL StopDevice(void) { last_call = "StopDevice"; }
Z7315D_EXPORT void Z7315D_CALL SetChannelCount(int32_t) { last_call = "SetChannelCount"; }
Z7315D_EXPORT void Z7315D_CALL SetData(int32_t, int32_t) { last_call = "SetData"; }
Z7315D_EXPORT Z7315dTruth Z7315D_CALL Connected(void) {
  last_call = "Connected";
  return truth;
}
Z7315D_EXPORT Z7315dTruth Z7315D_CALL EnterBootBlock(void) {
  last_call = "EnterBootBlock";
  return truth;
}

#ifndef LEAVE_OUT_FUNCTIONS
Z7315D_EXPORT void Z7315D_CALL SetAllData(int32_t) { last_call = "SetAllData"; }
Z7315D_EXPORT int32_t Z7315D_CALL GetMaxChanel(void) {
  last_call = "GetMaxChanel";
  return max_channels;
}
Z7315D_EXPORT Z7315dTruth Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                                                uint8_t* b5, uint8_t* b6, uint8_t* b7,
                                                uint8_t* b8) {
  last_call = "GetIrCode";
  uint8_t* bytes[] = {b1, b2, b3, b4, b5, b6, b7, b8};
  for (uint8_t i = 0; i < 8; ++i) {
    *bytes[i] = static_cast<uint8_t>(i * 30);
  }
  return truth;
}
#endif
}
