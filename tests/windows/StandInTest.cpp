// The stand-in Z7315d.dll against pipes that never answer, under Wine: a dead or hung server
// costs the caller one bounded call, not one per call, and a flood of levels never blocks it;
// and a name that leads out of the pipes' folder is never opened.
// One line per check, then the count.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/LibraryDevice.h"
#include "device/OwnedHandle.h"
#include "device/WindowsText.h"
#include "protocol/Protocol.h"
#include "protocol/windows/UserIdentity.h"
#include "tests/windows/Checks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Generous on purpose: a call waits at most 200 ms, so this only fails if the library waited
// on more than one call or without bound.
constexpr auto kOneBoundedCall = std::chrono::seconds(1);
// Far more requests than a pipe's buffer holds, posted to a server that reads none.
constexpr int kFloodOfLevels = 20000;

std::wstring PipeName(const wchar_t* kind) {
  return L"\\\\.\\pipe\\z7315d-stand-in-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         kind;
}

// Every device call of the panel's kinds, ten times, and how long they took together.
Clock::duration CallBurst(device::LibraryDevice& device, Checks& checks) {
  const Clock::time_point start = Clock::now();
  device::IrPacket bytes{};
  bool all_false = true;
  for (int i = 0; i < 10; ++i) {
    all_false = !device.Connected() && all_false;
    device.SetData(1, i);
    all_false = !device.GetIrCode(bytes) && device.GetMaxChanel() == 0 && all_false;
  }
  checks.Expect(all_false, "no call told of a device that is not there");
  return Clock::now() - start;
}

using device::OwnedHandle;

// A pipe instance that takes clients and never reads nor answers, as a hung server's does. The
// user owns it, as device-server.exe makes its pipe: the default owner may be a group instead.
OwnedHandle SilentPipe(const std::wstring& name) {
  const std::wstring user = protocol::CurrentUserSid().value_or(L"");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(
      (L"O:" + user + L"D:P(A;;GA;;;" + user + L")").c_str(), SDDL_REVISION_1, &descriptor,
      nullptr);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  OwnedHandle pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                    PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes));
  LocalFree(descriptor);
  return pipe;
}

void UsePipe(const std::wstring& name) { SetEnvironmentVariableW(L"Z7315D_PIPE", name.c_str()); }

void NoServerCostsNothing(device::LibraryDevice& device, Checks& checks) {
  UsePipe(PipeName(L"none"));
  checks.Expect(CallBurst(device, checks) < kOneBoundedCall,
                "with no server, 40 calls together take less than one bounded call");
}

void SilentServerCostsOneBoundedCall(device::LibraryDevice& device, Checks& checks) {
  const std::wstring name = PipeName(L"silent");
  UsePipe(name);
  const OwnedHandle first = SilentPipe(name);
  const OwnedHandle second = SilentPipe(name);
  if (!checks.Expect(first.get() != INVALID_HANDLE_VALUE, "a silent pipe was created")) {
    return;
  }
  checks.Expect(CallBurst(device, checks) < kOneBoundedCall,
                "with a server that never answers, 40 calls cost one bounded call at most");
}

// A server that answers the greeting on one connection, then reads and answers nothing more, as
// one that hung in the middle of a session does.
DWORD WINAPI AnswerGreetingThenStall(void* pipe) {
  OVERLAPPED connected{};
  connected.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD count = 0;
  if (!ConnectNamedPipe(pipe, &connected) && GetLastError() == ERROR_IO_PENDING) {
    GetOverlappedResult(pipe, &connected, &count, TRUE);
  }
  uint8_t hello[protocol::kHeaderSize + 2];
  OVERLAPPED read{};
  read.hEvent = connected.hEvent;
  if (ReadFile(pipe, hello, sizeof(hello), nullptr, &read) || GetLastError() == ERROR_IO_PENDING) {
    GetOverlappedResult(pipe, &read, &count, TRUE);
  }
  // In the version the library asked for, as every server that speaks it answers.
  const std::vector<uint8_t> reply = protocol::Encode(protocol::MakeHelloReply(
      protocol::GetU16(std::span<const uint8_t>(hello), protocol::kHeaderSize)));
  OVERLAPPED write{};
  write.hEvent = connected.hEvent;
  if (WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), nullptr, &write) ||
      GetLastError() == ERROR_IO_PENDING) {
    GetOverlappedResult(pipe, &write, &count, TRUE);
  }
  CloseHandle(connected.hEvent);
  return 0;
}

void ServerThatStallsCostsOneBoundedCall(device::LibraryDevice& device, Checks& checks) {
  const std::wstring name = PipeName(L"stalling");
  UsePipe(name);
  const OwnedHandle pipe = SilentPipe(name);
  const OwnedHandle server(
      CreateThread(nullptr, 0, AnswerGreetingThenStall, pipe.get(), 0, nullptr));
  device.SetData(1, 1);
  if (!checks.Expect(WaitForSingleObject(server.get(), 5000) == WAIT_OBJECT_0,
                     "the library greeted the server on its first call")) {
    return;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFloodOfLevels; ++i) {
    device.SetData(1 + i % 512, i % 256);
  }
  checks.Expect(CallBurst(device, checks) + (Clock::now() - start) < kOneBoundedCall,
                "a server that stops answering after the greeting costs one bounded call at most, "
                "20000 levels posted to it included");
}

// %Z7315D_PIPE% naming a pipe by a detour out of the pipes' folder and back: the library never
// opens it, so the pipe that it leads to has no client.
void DetourToAPipeIsNotTaken(device::LibraryDevice& device, Checks& checks) {
  const std::wstring name = PipeName(L"detour");
  const OwnedHandle pipe = SilentPipe(name);
  UsePipe(L"\\\\.\\pipe\\x/../" + name.substr(name.rfind(L'\\') + 1));
  checks.Expect(!device.Connected(), "Connected is false through the detour");
  OVERLAPPED connecting{};
  const OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  connecting.hEvent = event.get();
  const bool untouched =
      !ConnectNamedPipe(pipe.get(), &connecting) && GetLastError() == ERROR_IO_PENDING;
  checks.Expect(untouched, "the pipe the detour leads to was never opened");
  CancelIoEx(pipe.get(), &connecting);
  DWORD ignored = 0;
  GetOverlappedResult(pipe.get(), &connecting, &ignored, TRUE);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Checks checks;
  if (argc != 2) {
    std::fprintf(stderr, "usage: stand_in_test.exe STAND-IN-DLL\n");
    return 2;
  }
  std::unique_ptr<device::LibraryDevice> device =
      device::LibraryDevice::BindFile(device::Utf8(argv[1]));
  // First, while the library has never found a server unresponsive: after that it waits before
  // trying again.
  DetourToAPipeIsNotTaken(*device, checks);
  ServerThatStallsCostsOneBoundedCall(*device, checks);
  NoServerCostsNothing(*device, checks);
  SilentServerCostsOneBoundedCall(*device, checks);
  return checks.Finish();
}
