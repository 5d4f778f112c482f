// The Win32 window with the stand-in Z7315d.dll against a real device-server.exe, as a person on
// Windows uses the simulated device: Start shows in `status`, each slider step arrives in the
// device and in a piped `watch`, and a packet sent with `ir` shows in the panel's log.
#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/LibraryDevice.h"
#include "device/OwnedHandle.h"
#include "device/WindowsText.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"

namespace {

namespace fs = std::filesystem;
using window_testing::Lines;
using window_testing::Panel;
using window_testing::PumpUntil;

constexpr DWORD kPatienceMs = 20000;
constexpr int kSliderSteps = 3;

using device::OwnedHandle;

fs::path StandInFolder() { return device::ProgramFolder() / "stand-in"; }

std::wstring Unique(const wchar_t* kind) {
  return std::wstring(L"z7315d-stand-in-session-") + kind + L"-" +
         std::to_wstring(GetCurrentProcessId());
}

// A program with the arguments, its output in a file of its own.
class Command {
 public:
  Command(const fs::path& program, const std::wstring& arguments, const wchar_t* name)
      : output_(fs::temp_directory_path() / (Unique(name) + L".txt")) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    const OwnedHandle file(CreateFileW(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file.get();
    startup.hStdError = file.get();
    std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION started{};
    // A group of its own, which takes no Ctrl+C: the Wine tests beside this one send theirs to
    // every process of the console they share.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &started)) {
      throw std::runtime_error("cannot start " + device::PathText(program));
    }
    CloseHandle(started.hThread);
    process_.reset(started.hProcess);
  }
  ~Command() {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), kPatienceMs);
    }
    std::error_code ignored;
    fs::remove(output_, ignored);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The exit code once it ended within the patience, else STILL_ACTIVE.
  DWORD Wait() const {
    WaitForSingleObject(process_.get(), kPatienceMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path output_;
  OwnedHandle process_;
};

// device-server.exe with the arguments.
class ServerCommand : public Command {
 public:
  ServerCommand(const std::wstring& arguments, const wchar_t* name)
      : Command(StandInFolder() / "device-server.exe", arguments, name) {}
};

std::string Run(const std::wstring& arguments) {
  ServerCommand command(arguments, L"command");
  command.Wait();
  return command.Output();
}

// `serve` on a pipe of the test's own, which the library finds through Z7315D_PIPE.
class Server {
 public:
  Server() : ready_(CreateEventW(nullptr, TRUE, FALSE, Unique(L"ready").c_str())) {
    SetEnvironmentVariableW(L"Z7315D_PIPE", (L"\\\\.\\pipe\\" + Unique(L"pipe")).c_str());
    serve_ = std::make_unique<ServerCommand>(L"serve --ready-event " + Unique(L"ready"), L"serve");
  }
  bool Ready() const { return WaitForSingleObject(ready_.get(), kPatienceMs) == WAIT_OBJECT_0; }
  void Stop() { serve_.reset(); }

 private:
  OwnedHandle ready_;
  std::unique_ptr<ServerCommand> serve_;
};

int Position(HWND track_bar) { return static_cast<int>(SendMessageW(track_bar, TBM_GETPOS, 0, 0)); }

// Polls condition for up to the patience.
bool Eventually(const std::function<bool()>& condition) {
  const ULONGLONG end = GetTickCount64() + kPatienceMs;
  while (!condition()) {
    if (GetTickCount64() > end) {
      return false;
    }
    Sleep(20);
  }
  return true;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool LogHasLineStarting(const Lines& log, const std::string& start) {
  for (const std::string& line : log) {
    if (line.rfind(start, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CheckStandIn(Checks& checks) {
  Server server;
  if (!checks.Expect(server.Ready(), "device-server.exe serve tells it is ready")) {
    return;
  }
  std::unique_ptr<device::LibraryDevice> library =
      device::LibraryDevice::BindFile(device::PathText(StandInFolder() / "Z7315d.dll"));
  Panel panel(*library);
  ServerCommand watch(L"watch", L"watch");
  checks.Expect(Eventually([&] { return Contains(watch.Output(), "levels"); }),
                "a piped watch prints the device's state first");

  panel.Click("Button1");
  const std::string status = Run(L"status");
  const bool started = Contains(status, "\nstarted: yes");
  checks.Expect(started, "after Start, status shows the device started" +
                             (started ? std::string() : ":\n" + status));

  panel.Click("Button2");
  // A person's steps come one at a time; each is waited for in watch's lines before the next,
  // since watch shows at most 20 states a second and would join steps made faster.
  for (int step = 0; step < kSliderSteps; ++step) {
    panel.PressKey("TrackBar3", VK_RIGHT);
    const int level = Position(panel["TrackBar3"]);
    const std::string line = "channel " + std::to_string(Position(panel["TrackBar2"])) + ": " +
                             std::to_string(step == 0 ? 0 : level - 1) + " -> " +
                             std::to_string(level);
    checks.Expect(Eventually([&] { return Contains(watch.Output(), line); }),
                  "watch shows the slider's step: " + line);
  }

  Run(L"ir 0 1 10 15 16 127 200 0xff");
  checks.Expect(
      PumpUntil(panel.Window(),
                [&] { return LogHasLineStarting(panel.Log(), "Мы получили IR посылку = "); }),
      "the packet sent with ir shows in the panel's log");

  const Command check(device::ProgramFolder() / "device-check.exe",
                      L"--library \"" + (StandInFolder() / "Z7315d.dll").wstring() + L"\"",
                      L"check");
  const DWORD verdict = check.Wait();
  const std::string report = check.Output();
  checks.Expect(verdict == 0 && Contains(report, "\nresult   held (") &&
                    !Contains(report, " warning ") && !Contains(report, " broken "),
                "device-check holds the stand-in with a server everywhere" +
                    (verdict == 0 ? std::string() : ":\n" + report));

  server.Stop();
  const DWORD watch_status = watch.Wait();
  checks.Expect(watch_status == 1, "watch ends with status 1 when the server goes (status " +
                                       std::to_string(watch_status) + ")");
}
