// device-server.exe under Wine, as real processes: serve on a pipe of the test's own, the client
// commands against it, a second server refused, the pipe's security as a client reads it back,
// a protocol violation answered, the client limit, watch piped and its end when the server goes,
// the refused options, and Ctrl+C ending serve and watch. Its argument is device-server.exe.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "device/WindowsText.h"
#include "protocol/Connection.h"
#include "protocol/ServerAddress.h"
#include "protocol/windows/UserIdentity.h"
#include "server/ClientSession.h"
#include "tests/windows/Checks.h"
#include "tests/windows/ServerRuns.h"

namespace {

using windows_testing::Contains;
using windows_testing::Finished;
using windows_testing::ProgramRun;
using windows_testing::ServerRuns;

std::string Shown(const Finished& finished) {
  return "exit " + (finished.code ? std::to_string(*finished.code) : std::string("none")) + ": " +
         finished.text;
}

// ---- The cases ----

void CheckDaemonOptionsAreRefused(Checks& checks, ServerRuns& runs) {
  struct Refused {
    std::vector<std::wstring> arguments;
    std::string line;
  };
  const Refused refused[] = {
      {{L"--ola-universe", L"1"}, "--ola-universe: OLA does not exist on Windows"},
      {{L"--ola-port", L"9010"}, "--ola-port: OLA does not exist on Windows"},
      {{L"--lirc-socket"}, "--lirc-socket: LIRC does not exist on Windows"},
      {{L"--lirc-repeats"}, "--lirc-repeats: LIRC does not exist on Windows"},
  };
  for (const Refused& option : refused) {
    std::vector<std::wstring> arguments = {L"serve"};
    arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());
    const Finished run = runs.Run(arguments);
    checks.Expect(run.code == 2u && Contains(run.text, option.line),
                  "serve " + device::Utf8(option.arguments[0]) + " is refused: " + Shown(run));
  }
}

void CheckClientCommands(Checks& checks, ServerRuns& runs) {
  const std::string pipe = device::Utf8(runs.pipe());
  const Finished status = runs.Run({L"status"});
  checks.Expect(status.code == 0u && Contains(status.text, "pipe: " + pipe +
                                                               ", created by the server\n"
                                                               "started: no\n"),
                "status names the pipe: " + Shown(status));
  const Finished json = runs.Run({L"status", L"--json"});
  checks.Expect(json.code == 0u && Contains(json.text, "\"ir_queued\":0") &&
                    Contains(json.text, "\"pipe\":{\"name\":"),
                "status --json: " + Shown(json));
  const Finished ir = runs.Run({L"ir", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"0xff"});
  checks.Expect(ir.code == 0u, "ir queues a packet: " + Shown(ir));
  const Finished after = runs.Run({L"status"});
  checks.Expect(after.code == 0u && Contains(after.text, "IR packets queued: 1\n"),
                "status shows the packet queued: " + Shown(after));
}

void CheckSecondServerIsRefused(Checks& checks, ServerRuns& runs) {
  const Finished second = runs.Run({L"serve"});
  checks.Expect(second.code == 1u && Contains(second.text, "already listens on the pipe " +
                                                               device::Utf8(runs.pipe())),
                "a second server on the pipe is refused: " + Shown(second));
}

// Each name leads, or could lead, out of the pipes' folder: to the server's own pipe by a
// detour, to a file, or to another machine as the user. Neither side uses one: the commands
// refuse it where it enters, from --pipe or %Z7315D_PIPE%, and a connection is never made.
void CheckNamesOutOfThePipesFolderAreRefused(Checks& checks, ServerRuns& runs) {
  const std::wstring folder = L"\\\\.\\pipe\\";
  const std::wstring own = runs.pipe().substr(folder.size());
  const std::wstring refused[] = {
      folder + L"x/../" + own,
      folder + L"../C:/target.txt",
      folder + L"../UNC/host/pipe/" + own,
      folder + L"x\\..\\" + own,
      folder + L"x..y",
      folder + L".",
      folder,
      folder + own + L" ",
      folder + std::wstring(248, L'a'),
  };
  for (const std::wstring& name : refused) {
    const std::string shown = device::Utf8(name);
    checks.Expect(!protocol::Connection::Open(shown), "no connection is made to " + shown);
    const Finished status = runs.RunAsGiven({L"status", L"--pipe", name});
    checks.Expect(status.code == 2u && Contains(status.text, "--pipe: not a pipe's name"),
                  "status --pipe " + shown + " is refused: " + Shown(status));
  }
  SetEnvironmentVariableW(L"Z7315D_PIPE", refused[0].c_str());
  const Finished from_environment = runs.RunAsGiven({L"status"});
  SetEnvironmentVariableW(L"Z7315D_PIPE", nullptr);
  checks.Expect(from_environment.code == 2u &&
                    Contains(from_environment.text, "%Z7315D_PIPE%: not a pipe's name"),
                "a name from %Z7315D_PIPE% is refused: " + Shown(from_environment));
  const std::wstring longest = folder + std::wstring(241, L'a') + L"-_.Z09";
  checks.Expect(protocol::IsPipeName(longest) && !protocol::IsPipeName(longest + L"a"),
                "a name of every allowed character is taken up to 256 characters");
}

// A name held by a program of another user, as its pipe's security shows (an owner who is not
// the user, or a DACL that keeps the user out), is named as such, with the way out.
void CheckNameHeldByAnotherUserIsNamed(Checks& checks, ServerRuns& runs) {
  struct Holder {
    const wchar_t* security;
    const char* what;
  };
  const Holder holders[] = {
      {L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", "owned by another user"},
      {L"D:P(A;;GA;;;S-1-5-21-1-2-3-1001)", "open to another user alone"},
  };
  int held = 0;
  for (const Holder& holder : holders) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(holder.security, SDDL_REVISION_1,
                                                         &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const std::wstring name = runs.pipe() + L"-held-" + std::to_wstring(++held);
    const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
    LocalFree(descriptor);
    const Finished serve = runs.RunAsGiven({L"serve", L"--pipe", name});
    checks.Expect(
        serve.code == 1u && Contains(serve.text,
                                     "is held by a program of another user or of a lower "
                                     "integrity; serve on a pipe of another name with "
                                     "--pipe, and set %Z7315D_PIPE%"),
        std::string("serve names a pipe ") + holder.what + " as held by another: " + Shown(serve));
    CloseHandle(pipe);
  }
}

// The SID of the string; LocalFree'd by the caller.
PSID SidOf(const std::wstring& text) {
  PSID sid = nullptr;
  ConvertStringSidToSidW(text.c_str(), &sid);
  return sid;
}

void CheckDescriptor(Checks& checks, PSECURITY_DESCRIPTOR descriptor, PSID owner, PACL dacl,
                     PSID user) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  checks.Expect(owner != nullptr && EqualSid(owner, user), "the user owns the pipe");
  checks.Expect((control & SE_DACL_PROTECTED) != 0, "its DACL is protected");
  void* ace = nullptr;
  const bool one_ace = dacl != nullptr && dacl->AceCount == 1 && GetAce(dacl, 0, &ace);
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  checks.Expect(one_ace && allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                    EqualSid(&allowed->SidStart, user),
                "its DACL lets in the user alone: " +
                    std::to_string(dacl != nullptr ? dacl->AceCount : 0) + " ACEs");
}

void CheckPipeIsTheUsersAlone(Checks& checks, ServerRuns& runs) {
  const std::optional<std::wstring> user_text = protocol::CurrentUserSid();
  const PSID user = user_text ? SidOf(*user_text) : nullptr;
  const HANDLE client =
      CreateFileW(runs.pipe().c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = client == INVALID_HANDLE_VALUE
                         ? GetLastError()
                         : GetSecurityInfo(client, SE_KERNEL_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
  if (checks.Expect(user != nullptr && read == ERROR_SUCCESS,
                    "the pipe's security descriptor is read through a client's handle: " +
                        device::ErrorText(read))) {
    CheckDescriptor(checks, descriptor, owner, dacl, user);
    LocalFree(descriptor);
  }
  if (client != INVALID_HANDLE_VALUE) {
    CloseHandle(client);
  }
  LocalFree(user);
}

// A request before the greeting breaks the protocol: the error reply still reaches the client
// before its pipe closes, and then nothing more comes.
void CheckViolationIsAnsweredBeforeTheClose(Checks& checks, ServerRuns& runs) {
  std::optional<protocol::Connection> client =
      protocol::Connection::Open(device::Utf8(runs.pipe()));
  const auto deadline = protocol::Clock::now() + std::chrono::seconds(30);
  const bool sent = client && client->Send({protocol::Type::kGetStatus, {}});
  const protocol::Received reply =
      sent ? client->Receive(deadline)
           : protocol::Received{protocol::Received::Kind::kBroken, {}, {}, {}, 0, {}};
  checks.Expect(reply.kind == protocol::Received::Kind::kFrame &&
                    reply.frame.type == protocol::Type::kError &&
                    protocol::ErrorCodeOf(reply.frame) == protocol::ErrorCode::kHelloExpected,
                "a request before the greeting is answered with an error");
  checks.Expect(sent && client->Receive(deadline).kind == protocol::Received::Kind::kBroken,
                "then the pipe closes");
}

// Status requests whose replies, each with the 512 levels, fill the pipe's 64 KiB several times.
constexpr int kLateRequests = 400;

// A client that reads its replies only after asking for far more than the pipe holds gets every
// one, in order, as the pipe drains; and another client is answered meanwhile.
void CheckLateReaderGetsEveryReply(Checks& checks, ServerRuns& runs) {
  const std::string pipe = device::Utf8(runs.pipe());
  const auto deadline = protocol::Clock::now() + std::chrono::seconds(30);
  protocol::Greeted late = protocol::OpenGreeted(pipe, protocol::kFirstVersion, deadline);
  bool sent = late.connection.has_value();
  for (int i = 0; sent && i < kLateRequests; ++i) {
    sent = late.connection->Send({protocol::Type::kGetStatus, {}});
  }
  checks.Expect(sent, "the late reader's requests are sent: " + late.error);
  std::string error;
  checks.Expect(protocol::RequestOnce(pipe, {protocol::Type::kPing, {}}, protocol::Type::kOk,
                                      std::chrono::seconds(30), error)
                    .has_value(),
                "another client is answered while one reads nothing: " + error);
  int statuses = 0;
  while (sent && statuses < kLateRequests) {
    const protocol::Received reply = late.connection->Receive(deadline);
    if (reply.kind != protocol::Received::Kind::kFrame ||
        reply.frame.type != protocol::Type::kStatus) {
      break;
    }
    ++statuses;
  }
  checks.Expect(statuses == kLateRequests, "the late reader gets all " +
                                               std::to_string(kLateRequests) +
                                               " replies: " + std::to_string(statuses));
}

// As on Linux: a client beyond kClientLimit has its greeting answered with the limit, which the
// commands name, and a place freed is taken again.
void CheckClientLimit(Checks& checks, ServerRuns& runs) {
  const std::string pipe = device::Utf8(runs.pipe());
  const auto deadline = [] { return protocol::Clock::now() + std::chrono::seconds(30); };
  std::vector<protocol::Connection> clients;
  while (clients.size() < server::kClientLimit) {
    protocol::Greeted greeted = protocol::OpenGreeted(pipe, protocol::kFirstVersion, deadline());
    if (!greeted.connection) {
      break;
    }
    clients.push_back(std::move(*greeted.connection));
  }
  checks.Expect(clients.size() == server::kClientLimit,
                std::to_string(clients.size()) + " clients are greeted, as many as the limit");
  std::optional<protocol::Connection> beyond = protocol::Connection::Open(pipe);
  const protocol::Received refusal =
      beyond && beyond->SendHello()
          ? beyond->Receive(deadline())
          : protocol::Received{protocol::Received::Kind::kBroken, {}, {}, {}, 0, {}};
  checks.Expect(refusal.kind == protocol::Received::Kind::kFrame &&
                    refusal.frame.type == protocol::Type::kError &&
                    protocol::ErrorCodeOf(refusal.frame) == protocol::ErrorCode::kTooManyClients,
                "a greeting beyond the limit is answered with the limit");
  checks.Expect(beyond && beyond->Receive(deadline()).kind == protocol::Received::Kind::kBroken,
                "then that pipe closes");
  const Finished status = runs.Run({L"status"});
  checks.Expect(status.code == 1u && Contains(status.text, "serves its limit of 256 clients"),
                "status beyond the limit names it: " + Shown(status));
  clients.erase(clients.begin());
  const protocol::Greeted next = protocol::OpenGreeted(pipe, protocol::kFirstVersion, deadline());
  checks.Expect(next.connection.has_value(), "a freed place is taken again: " + next.error);
}

// The first state, then a line a change with its time; the server's going ends it with 1.
void CheckPipedWatch(Checks& checks, ServerRuns& runs, std::unique_ptr<ProgramRun> server) {
  const auto watch = runs.Start({L"watch"}, DETACHED_PROCESS);
  checks.Expect(
      watch->WaitForText(std::regex("pipe: .*\nstarted: no\n(.|\n)*IR packets queued: 1\n")),
      "piped watch prints the first state: " + watch->Text());
  const Finished ir = runs.Run({L"ir", L"8", L"7", L"6", L"5", L"4", L"3", L"2", L"1"});
  checks.Expect(ir.code == 0u && watch->WaitForText(std::regex(
                                     "\n[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} IR packets "
                                     "queued: 1 -> 2\n")),
                "then a line for the change, with its time: " + watch->Text());
  server->Kill();
  server->Wait();
  const std::optional<DWORD> code = watch->Wait();
  checks.Expect(code == 1u && Contains(watch->Text(), "went away"),
                "watch ends with 1 when the server goes: " + watch->Text());
}

// stop asks the server to end over the pipe and returns once it has: the installer relies on it.
void CheckStopEndsTheServer(Checks& checks, ServerRuns& runs) {
  const auto server = runs.Serve(DETACHED_PROCESS);
  if (!server) {
    return;
  }
  // A client that reads nothing leaves a write of the server's pending, which the stop cancels.
  protocol::Greeted unread =
      protocol::OpenGreeted(device::Utf8(runs.pipe()), protocol::kFirstVersion,
                            protocol::Clock::now() + std::chrono::seconds(30));
  for (int i = 0; unread.connection && i < kLateRequests; ++i) {
    unread.connection->Send({protocol::Type::kGetStatus, {}});
  }
  const Finished stop = runs.Run({L"stop"});
  checks.Expect(stop.code == 0u, "stop returns 0: " + Shown(stop));
  checks.Expect(WaitForSingleObject(server->process(), 0) == WAIT_OBJECT_0,
                "the server has ended when stop returns");
  checks.Expect(server->Wait() == 0u, "the server ends with 0: " + server->Text());
}

BOOL WINAPI TakeCtrlC(DWORD /*type*/) { return TRUE; }

// Ctrl+C ends serve, then watch, each with 0; serve's loop ends, as it says when verbose. Wine ends
// a program that takes no Ctrl+C with 0 as well. Under Wine a program that wine-run started without
// a terminal has a console in which Ctrl+C cannot be sent; one of its own, shared with the
// children started after it, takes it, and this program ignores what it sends.
void CheckCtrlCEnds(Checks& checks, ServerRuns& runs) {
  FreeConsole();
  AllocConsole();
  SetConsoleCtrlHandler(TakeCtrlC, TRUE);
  if (const auto server = runs.Serve(0, {L"--verbose"})) {
    checks.Expect(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0, "Ctrl+C is sent to serve");
    const std::optional<DWORD> code = server->Wait();
    checks.Expect(code == 0u && Contains(server->Text(), "device-server: stopped\n"),
                  "Ctrl+C ends serve's loop, and serve with 0: " + server->Text());
  }
  if (const auto server = runs.Serve(DETACHED_PROCESS)) {
    const auto watch = runs.Start({L"watch"}, 0);
    checks.Expect(watch->WaitForText(std::regex("started: no\n")),
                  "watch shows the state: " + watch->Text());
    checks.Expect(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0, "Ctrl+C is sent to watch");
    const std::optional<DWORD> code = watch->Wait();
    checks.Expect(code == 0u, "Ctrl+C ends watch with 0: " + watch->Text());
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc != 2) {
    std::fprintf(stderr, "usage: server_test DEVICE-SERVER.EXE\n");
    return 2;
  }
  Checks checks;
  ServerRuns runs(checks, argv[1]);
  CheckDaemonOptionsAreRefused(checks, runs);
  if (auto server = runs.Serve(DETACHED_PROCESS)) {
    CheckClientCommands(checks, runs);
    CheckNamesOutOfThePipesFolderAreRefused(checks, runs);
    CheckSecondServerIsRefused(checks, runs);
    CheckNameHeldByAnotherUserIsNamed(checks, runs);
    CheckPipeIsTheUsersAlone(checks, runs);
    CheckViolationIsAnsweredBeforeTheClose(checks, runs);
    CheckLateReaderGetsEveryReply(checks, runs);
    CheckClientLimit(checks, runs);
    CheckPipedWatch(checks, runs, std::move(server));
  }
  CheckStopEndsTheServer(checks, runs);
  // Last: from here on this program has a console of its own.
  CheckCtrlCEnds(checks, runs);
  return checks.Finish();
}
