// A real library for the trace to pass calls on to, with the faults the library's notes are for
// and a rendezvous that lets a program make one call while another is inside. It needs no
// server.
//   Connected      writes a byte to $SCRIPTED_INSIDE_FD on entry, then waits (up to ten
//                  seconds) for a GetMaxChanel before it answers 1
//   GetMaxChanel   lets a waiting Connected go; 512
//   EnterBootBlock answers the truth byte 2
//   GetIrCode      writes the packet 1..8 and answers false
//   StopDevice     takes 30 ms
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "device/Z7315d.h"

namespace {

std::atomic<bool> max_asked{false};

}  // namespace

extern "C" {

void Z7315D_CALL StartDevice(void) {}

void Z7315D_CALL StopDevice(void) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

void Z7315D_CALL SetChannelCount(int32_t) {}

void Z7315D_CALL SetData(int32_t, int32_t) {}

void Z7315D_CALL SetAllData(int32_t) {}

Z7315dTruth Z7315D_CALL Connected(void) {
  if (const char* fd = std::getenv("SCRIPTED_INSIDE_FD")) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(std::atoi(fd), &byte, 1);
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!max_asked && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}

Z7315dTruth Z7315D_CALL EnterBootBlock(void) { return 2; }

int32_t Z7315D_CALL GetMaxChanel(void) {
  max_asked = true;
  return 512;
}

Z7315dTruth Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                                  uint8_t* b6, uint8_t* b7, uint8_t* b8) {
  uint8_t* const bytes[] = {b1, b2, b3, b4, b5, b6, b7, b8};
  for (int i = 0; i < 8; ++i) {
    *bytes[i] = static_cast<uint8_t>(i + 1);
  }
  return 0;
}

}  // extern "C"
