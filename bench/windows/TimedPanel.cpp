// device-panel.exe's start with timestamps, for startup-benchmark to say where the start goes:
// the same binding, window and first paint, with thread hooks that note when each window is
// created and how long each one paints. The hooks add a few microseconds a message. It writes
// one line a part, "<milliseconds>\t<part>", to its standard output once the window is shown,
// then runs as the panel does until it is closed. The parent's time of CreateProcess comes in
// the variable kStartedAtVariable, in the steady clock's ticks.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/windows/WindowsProcess.h"
#include "device/LibraryDevice.h"
#include "ui/win32/DesignConversions.h"
#include "ui/win32/Form1.h"

namespace {

using bench::Clock;
using ui::ControlKind;

constexpr size_t kKinds = static_cast<size_t>(ControlKind::kTabSheet) + 1;
constexpr std::array<const char*, kKinds> kKindNames = {
    "buttons", "track bars", "labels", "log (EDIT)", "group box", "tab control", "pages"};

// "the 9 buttons", "the log (EDIT)": the kind as the design has it.
std::string KindName(size_t kind) {
  const auto count = std::count_if(
      ui::Form1Design().begin(), ui::Form1Design().end(),
      [&](const ui::ControlDesign& design) { return static_cast<size_t>(design.kind) == kind; });
  return "the " + (count > 1 ? std::to_string(count) + " " : std::string()) + kKindNames[kind];
}

// What the hooks note.
struct Notes {
  std::vector<std::pair<HWND, Clock::time_point>> created;
  std::map<HWND, Clock::time_point> font_set;  // when each window's WM_SETFONT returned
  std::map<HWND, double> painting_us;          // WM_PAINT, WM_NCPAINT, WM_ERASEBKGND, outermost
  std::vector<HWND> painted;                   // in the order of their first paint
  std::vector<Clock::time_point> painting_since;
  HHOOK create_hook = nullptr;
  HHOOK call_hook = nullptr;
  HHOOK return_hook = nullptr;
};

Notes notes;

bool IsPainting(UINT message) {
  return message == WM_PAINT || message == WM_NCPAINT || message == WM_ERASEBKGND;
}

LRESULT CALLBACK OnCreate(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    notes.created.emplace_back(reinterpret_cast<HWND>(wparam), Clock::now());
  }
  return CallNextHookEx(notes.create_hook, code, wparam, lparam);
}

LRESULT CALLBACK OnCall(int code, WPARAM wparam, LPARAM lparam) {
  const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && IsPainting(call.message)) {
    notes.painting_since.push_back(Clock::now());
  }
  return CallNextHookEx(notes.call_hook, code, wparam, lparam);
}

LRESULT CALLBACK OnReturn(int code, WPARAM wparam, LPARAM lparam) {
  const auto& call = *reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && call.message == WM_SETFONT) {
    notes.font_set[call.hwnd] = Clock::now();
  }
  if (code == HC_ACTION && IsPainting(call.message) && !notes.painting_since.empty()) {
    const Clock::time_point since = notes.painting_since.back();
    notes.painting_since.pop_back();
    // A paint inside another (a control's background asked of its parent) counts as the
    // outer one's.
    if (notes.painting_since.empty()) {
      if (notes.painting_us.count(call.hwnd) == 0) {
        notes.painted.push_back(call.hwnd);
      }
      notes.painting_us[call.hwnd] += bench::Microseconds(Clock::now() - since);
    }
  }
  return CallNextHookEx(notes.return_hook, code, wparam, lparam);
}

void Hook() {
  const DWORD thread = GetCurrentThreadId();
  notes.create_hook = SetWindowsHookExW(WH_CBT, OnCreate, nullptr, thread);
  notes.call_hook = SetWindowsHookExW(WH_CALLWNDPROC, OnCall, nullptr, thread);
  notes.return_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, OnReturn, nullptr, thread);
}

void Unhook() {
  UnhookWindowsHookEx(notes.create_hook);
  UnhookWindowsHookEx(notes.call_hook);
  UnhookWindowsHookEx(notes.return_hook);
}

struct Moments {
  Clock::time_point started;  // the parent's CreateProcess
  Clock::time_point main;
  Clock::time_point bound;
  Clock::time_point built;
  Clock::time_point shown;
};

Clock::time_point CreatedAt(HWND window) {
  const auto found = std::find_if(notes.created.begin(), notes.created.end(),
                                  [&](const auto& created) { return created.first == window; });
  if (found == notes.created.end()) {
    throw std::runtime_error("a window of the form was not seen created");
  }
  return found->second;
}

// Each control's creation, from its CreateWindowEx to the next control's (the last one's to its
// WM_SETFONT), with what Form1 sets up on it; summed by kind. last_end is where the last ends.
std::array<double, kKinds> CreationByKind(const ui::Form1& form, Clock::time_point& last_end) {
  std::map<HWND, ControlKind> kinds;
  for (const ui::ControlDesign& design : ui::Form1Design()) {
    if (design::IsOnScreen(design.kind)) {
      kinds[form.Find(design.name)] = design.kind;
    }
  }
  std::vector<std::pair<HWND, Clock::time_point>> controls;
  std::copy_if(notes.created.begin(), notes.created.end(), std::back_inserter(controls),
               [&](const auto& created) { return kinds.count(created.first) > 0; });
  std::array<double, kKinds> by_kind{};
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto [window, at] = controls[i];
    last_end = i + 1 < controls.size() ? controls[i + 1].second : notes.font_set[window];
    by_kind[static_cast<size_t>(kinds[window])] += bench::Milliseconds(at, last_end);
  }
  return by_kind;
}

void AddPainting(bench::PartsReport& report, const ui::Form1& form, double show_ms) {
  std::array<double, kKinds> by_kind{};
  for (const ui::ControlDesign& design : ui::Form1Design()) {
    if (design::IsOnScreen(design.kind)) {
      by_kind[static_cast<size_t>(design.kind)] += notes.painting_us[form.Find(design.name)] / 1000;
    }
  }
  const double form_ms = notes.painting_us[form.Window()] / 1000;
  double painted_ms = form_ms;
  report.Add("Show: painting the form's frame and background", form_ms);
  for (size_t kind = 0; kind < kKinds; ++kind) {
    report.Add("Show: painting " + KindName(kind), by_kind[kind]);
    painted_ms += by_kind[kind];
  }
  report.Add("Show: the rest (showing, placing, focus)", show_ms - painted_ms);
  // The first control to draw text loads the design font's face.
  for (const HWND window : notes.painted) {
    const auto design = std::find_if(
        ui::Form1Design().begin(), ui::Form1Design().end(), [&](const ui::ControlDesign& control) {
          return design::IsOnScreen(control.kind) && form.Find(control.name) == window;
        });
    if (design != ui::Form1Design().end()) {
      report.Add(std::string("Show: of it the first control painted, ") + design->name,
                 notes.painting_us[window] / 1000);
      break;
    }
  }
}

bench::PartsReport ReportOf(const ui::Form1& form, const Moments& at) {
  bench::PartsReport report;
  report.Add("loading the program, to wWinMain", bench::Milliseconds(at.started, at.main));
  report.Add("binding Z7315d.dll", bench::Milliseconds(at.main, at.bound));
  const Clock::time_point form_created = CreatedAt(form.Window());
  report.Add("the fonts, the common controls, the window classes",
             bench::Milliseconds(at.bound, form_created));
  const Clock::time_point first_control = CreatedAt(form.Find(ui::Form1Design().front().name));
  report.Add("the form's window", bench::Milliseconds(form_created, first_control));
  Clock::time_point controls_made = first_control;
  const std::array<double, kKinds> created = CreationByKind(form, controls_made);
  for (size_t kind = 0; kind < kKinds; ++kind) {
    report.Add("creating " + KindName(kind), created[kind]);
  }
  report.Add("tying the logic to the controls", bench::Milliseconds(controls_made, at.built));
  AddPainting(report, form, bench::Milliseconds(at.built, at.shown));
  report.Add("start to window shown, in all", bench::Milliseconds(at.started, at.shown));
  return report;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  Moments at{};
  at.main = Clock::now();
  at.started = bench::StartedAt();
  SetDllDirectoryW(L"");
  try {
    const std::unique_ptr<device::LibraryDevice> device = device::LibraryDevice::Bind();
    at.bound = Clock::now();
    Hook();
    ui::Form1 form1(*device);
    at.built = Clock::now();
    form1.Show(show_command);
    at.shown = Clock::now();
    Unhook();
    ReportOf(form1, at).Write();
    return form1.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "timed-panel: %s\n", error.what());
    return 1;
  }
}
