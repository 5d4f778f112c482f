// A device library that keeps the contract but for one planted fault, chosen by the build:
// device-check must name each fault in its own check and break no other. Without a fault it
// holds every check. It needs no server: it answers as a connected device with 512 channels and
// one IR packet waiting. The exports are set by the build (a version script, or a .def file).
//   FAULT_NEAR_NAME        exports GetMaxChannel in place of GetMaxChanel
//   FAULT_CRASH_STOP_FIRST StopDevice crashes when StartDevice was never called
//   FAULT_HANG             EnterBootBlock never returns
//   FAULT_EXIT             GetMaxChanel ends the process, as a library that gives up might
//   FAULT_IR_ARRAY         GetIrCode writes the packet through its first address as an array
//   FAULT_TRUTH_0X80       Connected answers 0x80 for true
//   FAULT_LEAK             every StartDevice opens a handle or descriptor and never closes it
//   FAULT_IR_HANG          (Linux) GetIrCode never returns, and the first StartDevice starts a
//                          helper process that would outlive the library
//   FAULT_CDECL            (32-bit Windows) every function is cdecl
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#ifdef FAULT_CDECL
#define FAULTY_CALL __cdecl
#else
#include "device/Z7315d.h"
#define FAULTY_CALL Z7315D_CALL
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

bool ever_started = false;
bool packet_waiting = true;
constexpr uint8_t kPacket[8] = {0, 1, 10, 15, 16, 127, 200, 255};

#ifdef FAULT_CRASH_STOP_FIRST
void Crash() {
#ifdef _WIN32
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
  // An abort rather than a stray write, which the sanitizer build would report as its own.
  std::abort();
#endif
}
#endif

#ifdef FAULT_LEAK
void LeakOne() {
#ifdef _WIN32
  CreateEventW(nullptr, TRUE, FALSE, nullptr);
#else
  open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}
#endif

#ifdef FAULT_IR_HANG
void StartHelper() {
  if (fork() == 0) {
    prctl(PR_SET_NAME, "faulty-helper");
    for (;;) {
      pause();
    }
  }
}
#endif

}  // namespace

extern "C" {

void FAULTY_CALL StartDevice(void) {
#ifdef FAULT_IR_HANG
  if (!ever_started) {
    StartHelper();
  }
#endif
  ever_started = true;
#ifdef FAULT_LEAK
  LeakOne();
#endif
}

void FAULTY_CALL StopDevice(void) {
#ifdef FAULT_CRASH_STOP_FIRST
  if (!ever_started) {
    Crash();
  }
#endif
}

void FAULTY_CALL SetChannelCount(int32_t) {}
void FAULTY_CALL SetData(int32_t, int32_t) {}
void FAULTY_CALL SetAllData(int32_t) {}

uint8_t FAULTY_CALL Connected(void) {
#ifdef FAULT_TRUTH_0X80
  return 0x80;
#else
  return 1;
#endif
}

uint8_t FAULTY_CALL EnterBootBlock(void) {
#ifdef FAULT_HANG
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
#endif
  return 1;
}

#ifdef FAULT_NEAR_NAME
int32_t FAULTY_CALL GetMaxChannel(void) { return 512; }
#else
int32_t FAULTY_CALL GetMaxChanel(void) {
#ifdef FAULT_EXIT
  std::_Exit(3);
#endif
  return 512;
}
#endif

uint8_t FAULTY_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                              uint8_t* b6, uint8_t* b7, uint8_t* b8) {
#ifdef FAULT_IR_HANG
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
#endif
  if (!packet_waiting) {
    return 0;
  }
  packet_waiting = false;
#ifdef FAULT_IR_ARRAY
  static_cast<void>(b2), static_cast<void>(b3), static_cast<void>(b4), static_cast<void>(b5);
  static_cast<void>(b6), static_cast<void>(b7), static_cast<void>(b8);
  for (int i = 0; i < 8; ++i) {
    b1[i] = kPacket[i];
  }
#else
  uint8_t* const bytes[8] = {b1, b2, b3, b4, b5, b6, b7, b8};
  for (int i = 0; i < 8; ++i) {
    *bytes[i] = kPacket[i];
  }
#endif
  return 1;
}

}  // extern "C"
