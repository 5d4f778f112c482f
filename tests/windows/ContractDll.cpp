// The device contract as a Windows test DLL, exported by plain name through a .def file. Built
// as the contract says (stdcall), once more with a .def that leaves out GetIrCode, and on 32-bit
// with the wrong calling convention, cdecl, which behaves the same and only the stack shows.
#include <cstdint>
#include <string>

#ifdef BUILD_AS_CDECL
#define CONTRACT_CALL __cdecl
#else
#include "device/Z7315d.h"
#define CONTRACT_CALL Z7315D_CALL
#endif

namespace {

// Any non-zero byte is true; 2 catches a caller that compares with 1.
constexpr uint8_t kTrue = 2;
constexpr int32_t kMaxChannels = 4242;

std::string journal;

void Record(const std::string& call) { journal += (journal.empty() ? "" : " ") + call; }

}  // namespace

extern "C" {

// Every contract call so far, oldest first, with its arguments.
const char* TestJournal() { return journal.c_str(); }

void CONTRACT_CALL StartDevice(void) { Record("StartDevice"); }
void CONTRACT_CALL StopDevice(void) { Record("StopDevice"); }

void CONTRACT_CALL SetChannelCount(int32_t count) {
  Record("SetChannelCount(" + std::to_string(count) + ")");
}

void CONTRACT_CALL SetData(int32_t channel, int32_t level) {
  Record("SetData(" + std::to_string(channel) + "," + std::to_string(level) + ")");
}

void CONTRACT_CALL SetAllData(int32_t level) {
  Record("SetAllData(" + std::to_string(level) + ")");
}

uint8_t CONTRACT_CALL Connected(void) {
  Record("Connected");
  return kTrue;
}

uint8_t CONTRACT_CALL EnterBootBlock(void) {
  Record("EnterBootBlock");
  return kTrue;
}

int32_t CONTRACT_CALL GetMaxChanel(void) {
  Record("GetMaxChanel");
  return kMaxChannels;
}

uint8_t CONTRACT_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                                uint8_t* b6, uint8_t* b7, uint8_t* b8) {
  Record("GetIrCode");
  uint8_t* bytes[] = {b1, b2, b3, b4, b5, b6, b7, b8};
  for (uint8_t i = 0; i < 8; ++i) {
    *bytes[i] = static_cast<uint8_t>(i * 30);
  }
  return kTrue;
}
}
