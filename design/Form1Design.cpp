#include "design/Form1Design.h"

namespace design {
namespace {

using enum ControlKind;
using enum DesignFont;

constexpr Place kWholePage = {0, 0, 0, 0};
constexpr uint32_t kBlue = 0x0000ff;
constexpr bool kEnabled = true;
constexpr bool kDisabled = false;

constexpr ControlDesign Button(const char* name, const char* parent, Place place, const char* text,
                               bool enabled) {
  return {name, parent, kButton, place, text, kStandard, kWindowText, enabled, {}};
}

// Only Start and Exit can be used at start, so every track bar starts disabled.
constexpr ControlDesign TrackBar(const char* name, Place place, TrackBarDesign range) {
  return {name, "TabSheet2", kTrackBar, place, "", kStandard, kWindowText, kDisabled, range};
}

constexpr ControlDesign Label(const char* name, const char* parent, Place place, const char* text,
                              DesignFont font = kStandard, uint32_t colour = kWindowText) {
  return {name, parent, kLabel, place, text, font, colour, kEnabled, {}};
}

constexpr ControlDesign Container(const char* name, const char* parent, ControlKind kind,
                                  Place place, const char* text, KindDesign own = {}) {
  return {name, parent, kind, place, text, kStandard, kWindowText, kEnabled, own};
}

// The IR monitor's poll; off at start, as the device is not yet configured.
constexpr ControlDesign Timer(const char* name, TimerDesign timer) {
  return {name, "Form1", kTimer, {}, "", kStandard, kWindowText, kDisabled, timer};
}

constexpr ControlDesign kDesign[] = {
    Button("Button5", "Form1", {0, 448, 513, 25}, "Exit", kEnabled),
    // Its second page is shown at start.
    Container("PageControl1", "Form1", kPageControl, {0, 0, 513, 193}, "", PageControlDesign{1}),
    Container("TabSheet1", "PageControl1", kTabSheet, kWholePage, "  About  "),
    Label("Label31", "TabSheet1", {120, 0, 252, 40}, "Example of use Dll", kAboutTitle),
    Label("LabelVer", "TabSheet1", {208, 40, 67, 29}, "ver 0.2", kAboutVersion),
    Label("Label33", "TabSheet1", {136, 104, 234, 29}, "www.example.org", kAboutAddress, kBlue),
    Label("LabelAutor", "TabSheet1", {128, 137, 251, 20}, "device-panel team, 12.2026",
          kAboutAuthor),
    Container("TabSheet2", "PageControl1", kTabSheet, kWholePage,
              "  Пример работы с 4 функциями  "),
    Button("Button1", "TabSheet2", {8, 4, 89, 25}, "Start", kEnabled),
    Button("Button2", "TabSheet2", {8, 44, 89, 25}, "ChannelCount", kDisabled),
    Button("Button3", "TabSheet2", {8, 86, 89, 25}, "Data", kDisabled),
    Button("Button4", "TabSheet2", {8, 127, 89, 25}, "Stop", kDisabled),
    TrackBar("TrackBar1", {96, 16, 409, 41}, {1, 512, 64}),
    TrackBar("TrackBar2", {96, 72, 409, 41}, {1, 64, 16}),
    TrackBar("TrackBar3", {96, 127, 409, 41}, {0, 255, 128}),
    Label("Label1", "TabSheet2", {104, 0, 105, 13}, "Каналов у нас - > 64 "),
    Label("Label2", "TabSheet2", {104, 56, 190, 13}, "Работаем мы с каналом номер - > 16"),
    Label("Label3", "TabSheet2", {104, 112, 262, 13},
          "Мы присваиваем каналу номер 16 значение - > 128"),
    Container("GroupBox1", "Form1", kGroupBox, {0, 200, 513, 241},
              "  Не стандартные - дополнительные функции  "),
    Button("Button6", "GroupBox1", {8, 16, 97, 25}, "Connected", kDisabled),
    Button("Button7", "GroupBox1", {8, 48, 97, 25}, "SetAllData", kDisabled),
    Button("Button8", "GroupBox1", {8, 80, 97, 25}, "EnterBootBlock", kDisabled),
    Button("Button9", "GroupBox1", {8, 112, 97, 25}, "GetMaxChanel", kDisabled),
    {"Memo1",
     "GroupBox1",
     kMemo,
     {112, 16, 393, 217},
     "Для начала работы нажмите кнопку   -   Start",
     kStandard,
     kWindowText,
     kEnabled,
     {}},
    Label("Label4", "GroupBox1", {0, 144, 109, 13}, "GetIrCode на таймере"),
    Timer("Timer1", {150}),
};

}  // namespace

// The view stays valid for the whole run, as the table is a constant with static storage.
std::span<const ControlDesign> Form1Design() { return kDesign; }

FontDesign FontOf(DesignFont font) {
  switch (font) {
    case kAboutTitle:
      return {"Comic Sans MS", 22, false, false};
    case kAboutVersion:
      return {"Comic Sans MS", 16, false, false};
    case kAboutAddress:
      return {"MS Sans Serif", 18, true, true};
    case kAboutAuthor:
      return {"MS Sans Serif", 12, true, true};
    case kStandard:
    case kCount:
      break;
  }
  return {"MS Sans Serif", 8, false, true};
}

}  // namespace design
