// The Win32 window under the trace, installed with device-trace.exe in place of the DLL in the
// panel's folder as a person installs it, against the stand-in and a real device-server.exe:
// the trace holds exactly the calls the panel's log tells of, and uninstall puts the DLL back
// byte for byte.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "device/LibraryDevice.h"
#include "support/TraceCalls.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/ServerRuns.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"

namespace {

namespace fs = std::filesystem;
using window_testing::Lines;
using window_testing::Panel;
using window_testing::PumpUntil;
using windows_testing::ProgramRun;
using windows_testing::ServerRuns;

fs::path StandInFolder() { return device::ProgramFolder() / "stand-in"; }

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder with the stand-in's DLL in it, as a program's folder holds the vendor's.
fs::path ProgramFolderCopy(const wchar_t* name) {
  const fs::path folder =
      fs::temp_directory_path() / (std::wstring(name) + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(StandInFolder() / "Z7315d.dll", folder / "Z7315d.dll");
  return folder;
}

struct Run {
  std::optional<DWORD> code;
  std::string text;
};

Run DeviceTrace(const std::vector<std::wstring>& arguments) {
  ProgramRun run((device::ProgramFolder() / "device-trace.exe").wstring(), arguments,
                 DETACHED_PROCESS);
  const std::optional<DWORD> code = run.Wait();
  return {code, run.Text()};
}

std::optional<fs::path> TraceFileIn(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".trace") {
      return entry.path();
    }
  }
  return std::nullopt;
}

void CheckInstallAndUninstall(Checks& checks) {
  const fs::path folder = ProgramFolderCopy(L"trace-uninstall-");
  const std::string vendor = Bytes(folder / "Z7315d.dll");
  checks.Expect(DeviceTrace({L"install", folder.wstring()}).code == 0u, "install succeeds");
  checks.Expect(DeviceTrace({L"install", folder.wstring()}).code == 2u,
                "a second install is refused");
  checks.Expect(
      Bytes(folder / "Z7315d.dll") == Bytes(device::ProgramFolder() / "trace" / "Z7315d.dll"),
      "the trace DLL stands where the vendor's stood");
  checks.Expect(DeviceTrace({L"uninstall", folder.wstring()}).code == 0u, "uninstall succeeds");
  checks.Expect(Bytes(folder / "Z7315d.dll") == vendor && !fs::exists(folder / "Z7315d-real.dll") &&
                    !fs::exists(folder / "Z7315d-real-library"),
                "uninstall puts the vendor's DLL back as it was and leaves nothing of the trace");
  checks.Expect(DeviceTrace({L"uninstall", folder.wstring()}).code == 2u,
                "an uninstall with nothing installed is refused");
  fs::remove_all(folder);
}

}  // namespace

void CheckTrace(Checks& checks) {
  CheckInstallAndUninstall(checks);

  const fs::path folder = ProgramFolderCopy(L"trace-session-");
  const Run installed = DeviceTrace({L"install", folder.wstring()});
  if (!checks.Expect(installed.code == 0u, "device-trace install: " + installed.text)) {
    return;
  }
  ServerRuns runs(checks, (StandInFolder() / "device-server.exe").wstring());
  SetEnvironmentVariableW(L"Z7315D_PIPE", runs.pipe().c_str());
  std::unique_ptr<ProgramRun> server = runs.Serve(DETACHED_PROCESS, {L"--max-channels", L"300"});
  if (!server) {
    return;
  }
  // Bound as the panel binds the DLL in its own folder.
  std::unique_ptr<device::LibraryDevice> library =
      device::LibraryDevice::BindFile(device::PathText(folder / "Z7315d.dll"));
  Lines log;
  {
    Panel panel(*library);
    panel.Click("Button1");
    panel.PressKey("TrackBar1", VK_LEFT);
    panel.PressKey("TrackBar3", VK_END);
    panel.Click("Button7");
    panel.Click("Button6");
    panel.Click("Button9");
    panel.Click("Button8");
    runs.Run({L"ir", L"0", L"1", L"10", L"15", L"16", L"127", L"200", L"0xff"});
    checks.Expect(PumpUntil(panel.Window(),
                            [&] {
                              const Lines lines = panel.Log();
                              return std::find(lines.begin(), lines.end(), "") != lines.end();
                            }),
                  "the packet shows in the panel's log");
    // Read before Exit, which closes the window and its log with it.
    log = panel.Log();
    panel.Click("Button5");
  }
  Lines logged = test_support::CallsOfLog(log);
  logged.push_back("StopDevice() = -");

  // The writer empties its buffer every few milliseconds.
  std::optional<fs::path> trace_file;
  std::string shown;
  const DWORD deadline = GetTickCount() + windows_testing::kPatienceMs;
  while (GetTickCount() < deadline) {
    trace_file = TraceFileIn(folder);
    if (trace_file) {
      shown = DeviceTrace({L"show", trace_file->wstring()}).text;
      if (test_support::CallsOfShown(shown).size() >= logged.size()) {
        break;
      }
    }
    Sleep(50);
  }
  const Lines traced = test_support::CallsOfShown(shown);
  checks.Expect(traced == logged, "the trace holds every call the log tells of, in order:\n" +
                                      window_testing::Joined(traced, "\n") + "\nand the log's:\n" +
                                      window_testing::Joined(logged, "\n"));
  server->Kill();
  server->Wait();
  const Run held = DeviceTrace({L"uninstall", folder.wstring()});
  checks.Expect(held.code == 2u && fs::exists(folder / "Z7315d-real.dll"),
                "uninstall while a process holds the trace changes nothing: " + held.text);
}
