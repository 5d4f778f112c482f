// A Z7315d.dll for the window's tests: it records every call, answers Connected and GetMaxChanel
// as the test sets, and hands out the IR packets the test queues, one a poll. With
// Z7315D_JOURNAL set, each call is also appended to that file as a line, for a test that runs
// the panel as a program.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "device/Z7315d.h"

namespace {

struct Session {
  std::string journal;
  uint8_t connected = 1;
  int32_t max_channels = 512;
  std::deque<std::string> ir_packets;  // eight bytes each
};

Session session;

void Record(const std::string& call) {
  session.journal += (session.journal.empty() ? "" : "\n") + call;
  wchar_t file[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"Z7315D_JOURNAL", file, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    if (FILE* out = _wfopen(file, L"a")) {
      std::fprintf(out, "%s\n", call.c_str());
      std::fclose(out);
    }
  }
}

}  // namespace

extern "C" {

// Every call so far, oldest first, one a line, as "call Name(arguments)".
const char* TestJournal() { return session.journal.c_str(); }

void TestSetConnected(uint8_t answer) { session.connected = answer; }

void TestSetMaxChanel(int32_t answer) { session.max_channels = answer; }

void TestQueueIrCode(const uint8_t* bytes) {
  session.ir_packets.emplace_back(reinterpret_cast<const char*>(bytes), 8);
}

void Z7315D_CALL StartDevice(void) { Record("call StartDevice()"); }
void Z7315D_CALL StopDevice(void) { Record("call StopDevice()"); }

void Z7315D_CALL SetChannelCount(int32_t count) {
  Record("call SetChannelCount(" + std::to_string(count) + ")");
}

void Z7315D_CALL SetData(int32_t channel, int32_t level) {
  Record("call SetData(" + std::to_string(channel) + ", " + std::to_string(level) + ")");
}

void Z7315D_CALL SetAllData(int32_t level) {
  Record("call SetAllData(" + std::to_string(level) + ")");
}

uint8_t Z7315D_CALL Connected(void) {
  Record("call Connected()");
  return session.connected;
}

uint8_t Z7315D_CALL EnterBootBlock(void) {
  Record("call EnterBootBlock()");
  return 1;
}

int32_t Z7315D_CALL GetMaxChanel(void) {
  Record("call GetMaxChanel()");
  return session.max_channels;
}

uint8_t Z7315D_CALL GetIrCode(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4, uint8_t* b5,
                              uint8_t* b6, uint8_t* b7, uint8_t* b8) {
  Record("call GetIrCode()");
  if (session.ir_packets.empty()) {
    return 0;
  }
  uint8_t* bytes[] = {b1, b2, b3, b4, b5, b6, b7, b8};
  for (size_t i = 0; i < 8; ++i) {
    *bytes[i] = static_cast<uint8_t>(session.ir_packets.front()[i]);
  }
  session.ir_packets.pop_front();
  return 1;
}
}
