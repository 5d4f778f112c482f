// The Win32 window with the stand-in Z7315d.dll against a real device-server.exe, as a person on
// Windows uses the simulated device: Start shows in `status`, each slider step arrives in the
// device and in a piped `watch`, and a packet sent with `ir` shows in the panel's log.
#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "device/LibraryDevice.h"
#include "device/WindowsText.h"
#include "tests/windows/PanelFixture.h"
#include "tests/windows/ServerRuns.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"

namespace {

namespace fs = std::filesystem;
using window_testing::Lines;
using window_testing::Panel;
using window_testing::PumpUntil;
using windows_testing::Contains;
using windows_testing::ProgramRun;
using windows_testing::ServerRuns;

constexpr int kSliderSteps = 3;

fs::path StandInFolder() { return device::ProgramFolder() / "stand-in"; }

int Position(HWND track_bar) { return static_cast<int>(SendMessageW(track_bar, TBM_GETPOS, 0, 0)); }

// The level of channel in `status --json`'s levels, or -1 when the text has none.
int JsonLevel(const std::string& status, int channel) {
  const size_t levels = status.find("\"levels\":[");
  if (levels == std::string::npos) {
    return -1;
  }
  std::istringstream list(status.substr(levels + 10));
  int level = -1;
  for (int i = 0; i < channel && list >> level; ++i) {
    list.ignore(1);
  }
  return level;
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
  ServerRuns runs(checks, (StandInFolder() / "device-server.exe").wstring());
  // The library finds the test's own server there.
  SetEnvironmentVariableW(L"Z7315D_PIPE", runs.pipe().c_str());
  std::unique_ptr<ProgramRun> server = runs.Serve(DETACHED_PROCESS);
  if (!server) {
    return;
  }
  std::unique_ptr<device::LibraryDevice> library =
      device::LibraryDevice::BindFile(device::PathText(StandInFolder() / "Z7315d.dll"));
  Panel panel(*library);
  const std::unique_ptr<ProgramRun> watch = runs.Start({L"watch"}, DETACHED_PROCESS);
  checks.Expect(watch->WaitForText(std::regex("levels")),
                "a piped watch prints the device's state first");

  panel.Click("Button1");
  const std::string status = runs.Run({L"status"}).text;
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
    checks.Expect(watch->WaitForText(std::regex(line)), "watch shows the slider's step: " + line);
  }

  runs.Run({L"ir", L"0", L"1", L"10", L"15", L"16", L"127", L"200", L"0xff"});
  checks.Expect(
      PumpUntil(panel.Window(),
                [&] { return LogHasLineStarting(panel.Log(), "Мы получили IR посылку = "); }),
      "the packet sent with ir shows in the panel's log");

  // A console of its own, hidden, which takes no Ctrl+C from the tests beside: without one, Wine
  // starts a console host for each check's child, which the session check takes for the
  // library's.
  ProgramRun check((device::ProgramFolder() / "device-check.exe").wstring(),
                   {L"--library", (StandInFolder() / "Z7315d.dll").wstring()},
                   CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
  const std::optional<DWORD> verdict = check.Wait();
  const std::string report = check.Text();
  const bool held = verdict == 0u && Contains(report, "\nresult   held (") &&
                    !Contains(report, " warning ") && !Contains(report, " broken ");
  checks.Expect(held, "device-check holds the stand-in with a server everywhere" +
                          (held ? std::string() : ":\n" + report));

  server->Kill();
  server->Wait();
  const std::optional<DWORD> watch_status = watch->Wait();
  checks.Expect(watch_status == 1u,
                "watch ends with status 1 when the server goes (status " +
                    (watch_status ? std::to_string(*watch_status) : std::string("none")) + ")");

  // The server gone as when its console is closed, the next slider step reaches no server; the
  // one started after it gets the whole session, that step among it, from the IR timer's next
  // poll, without anything done in the panel.
  panel.PressKey("TrackBar3", VK_RIGHT);
  const std::unique_ptr<ProgramRun> restarted = runs.Serve(DETACHED_PROCESS, {L"--verbose"});
  if (!restarted) {
    return;
  }
  checks.Expect(PumpUntil(panel.Window(),
                          [&] { return Contains(restarted->Text(), "restored its session"); }),
                "the restarted server logs the restore: " + restarted->Text());
  const std::string restored = runs.Run({L"status", L"--json"}).text;
  const int channel = Position(panel["TrackBar2"]);
  const bool as_set =
      Contains(restored, "\"started\":true") &&
      Contains(restored, "\"channel_count\":" + std::to_string(Position(panel["TrackBar1"]))) &&
      JsonLevel(restored, channel) == Position(panel["TrackBar3"]);
  checks.Expect(as_set,
                "after the restart, status shows the device as the panel set it:\n" + restored);
  restarted->Kill();
  restarted->Wait();
}
