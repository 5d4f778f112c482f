// device-panel.exe as a user starts it: from a folder whose name no ANSI code page holds, beside
// the session DLL, ending with exit code 0 and one StopDevice whichever way it is closed; and
// with the DLL or one of its functions missing, a message box that names it, then exit code 1.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device/SharedLibrary.h"
#include "device/WindowsText.h"
#include "tests/windows/WindowDriver.h"
#include "tests/windows/WindowTests.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kPatienceMs = 20000;

// A folder of its own under the temporary folder, with device-panel.exe and the given DLL, if
// any, copied in; removed again at the end.
class ProgramFolder {
 public:
  ProgramFolder(const std::wstring& name, const fs::path& dll)
      : folder_(fs::temp_directory_path() / name) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(device::ProgramFolder() / "device-panel.exe", folder_ / "device-panel.exe");
    if (!dll.empty()) {
      fs::copy_file(dll, folder_ / "Z7315d.dll");
    }
  }
  ~ProgramFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  fs::path Program() const { return folder_ / "device-panel.exe"; }
  fs::path Journal() const { return folder_ / "journal.txt"; }

 private:
  fs::path folder_;
};

struct WindowSearch {
  DWORD process;
  const wchar_t* window_class;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner == search.process && IsWindowVisible(window) &&
      wcscmp(name, search.window_class) == 0) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// A started device-panel.exe, in its own folder as a user's double click starts it, ended by
// force if a check left it running.
class Running {
 public:
  explicit Running(const ProgramFolder& folder) {
    SetEnvironmentVariableW(L"Z7315D_JOURNAL", folder.Journal().c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + folder.Program().wstring() + L"\"";
    const std::wstring current = folder.Program().parent_path().wstring();
    started_ = CreateProcessW(folder.Program().c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, current.c_str(), &startup, &process_) != 0;
  }
  ~Running() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
      }
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool Started() const { return started_; }

  // The program's top-level window of the given class once it shows, or nullptr.
  HWND AwaitWindow(const wchar_t* window_class) const {
    WindowSearch search{process_.dwProcessId, window_class, nullptr};
    const ULONGLONG start = GetTickCount64();
    while (search.found == nullptr && GetTickCount64() - start < kPatienceMs) {
      EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
      Sleep(50);
    }
    return search.found;
  }

  // The exit code, or STILL_ACTIVE when the program has not ended in time.
  DWORD AwaitExit() const {
    WaitForSingleObject(process_.hProcess, kPatienceMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path TestDll(const char* folder) { return device::ProgramFolder() / folder / "Z7315d.dll"; }

// A Cyrillic and a Japanese name: the Russian ANSI code page has the one, not the other.
const std::wstring kUnicodeFolder = L"панель-試験";

void CheckEnds(Checks& checks, const char* how, void (*close)(HWND form)) {
  ProgramFolder folder(kUnicodeFolder, TestDll("session"));
  Running panel(folder);
  HWND form = panel.AwaitWindow(L"TForm1");
  if (!checks.Expect(panel.Started() && form != nullptr,
                     "starts from " + device::Utf8(kUnicodeFolder) + " and shows its window")) {
    return;
  }
  close(form);
  const DWORD code = panel.AwaitExit();
  const std::string journal = ReadFile(folder.Journal());
  checks.Expect(code == 0 && journal == "call StopDevice()\n",
                std::string(how) + " ends the program with code " + std::to_string(code) +
                    " after the calls: " + journal);
}

void CheckRefusal(Checks& checks, const char* what, const fs::path& dll, const std::string& named) {
  ProgramFolder folder(L"panel-refused", dll);
  Running panel(folder);
  HWND box = panel.AwaitWindow(L"#32770");
  if (!checks.Expect(box != nullptr, std::string(what) + ": a message box shows")) {
    return;
  }
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  const std::string message = device::Utf8(text);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const DWORD code = panel.AwaitExit();
  checks.Expect(
      message.find(named) != std::string::npos && code == 1,
      std::string(what) + ": \"" + message + "\", then exit code " + std::to_string(code));
}

}  // namespace

void CheckProgram(Checks& checks) {
  CheckEnds(checks, "the window's close", [](HWND form) { PostMessageW(form, WM_CLOSE, 0, 0); });
  CheckEnds(checks, "Exit", [](HWND form) {
    HWND exit = FindWindowExW(form, nullptr, L"Button", L"Exit");
    PostMessageW(exit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(exit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  });
  CheckRefusal(checks, "without Z7315d.dll", {}, "Z7315d.dll");
  CheckRefusal(checks, "with a Z7315d.dll that lacks GetIrCode", TestDll("without-GetIrCode"),
               "does not export GetIrCode");
}
