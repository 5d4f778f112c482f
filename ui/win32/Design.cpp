/*
 * Holds the form as constant data and answers questions about it by name or font kind. The table
 * gives each control's parent, kind, place, text, font and colour, while the lookups below it
 * supply what the rows leave out: track bar settings, the enabled state at start and the faces
 * behind the font kinds. The lookups compare names exactly and fall back to a default for a name
 * they don't list, so a control renamed in the table has to be renamed there too.
 */
#include "ui/win32/Design.h"

namespace ui {
namespace {

using enum ControlKind;
using enum DesignFont;

constexpr COLORREF kText = CLR_INVALID;  // the system's window-text colour
constexpr COLORREF kBlue = RGB(0, 0, 255);
// Both tab sheets carry this instead of a rectangle of their own.
constexpr Place kWholePage = {0, 0, 0, 0};

// Row order matters. A parent's row precedes its children's, because Form1 looks up the parent's
// window as it creates each control. The order of creation also sets the tab order, which starts
// at Button5, and the order in which pages join their page control. Places are relative to the
// parent, so Button6 at 8, 16 lies inside GroupBox1.
constexpr ControlDesign kDesign[] = {
    {"Button5", "Form1", kButton, {0, 448, 513, 25}, L"Exit", kStandard, kText},
    {"PageControl1", "Form1", kPageControl, {0, 0, 513, 193}, L"", kStandard, kText},
    {"TabSheet1", "PageControl1", kTabSheet, kWholePage, L"  About  ", kStandard, kText},
    {"Label31", "TabSheet1", kLabel, {120, 0, 252, 40}, L"Example of use Dll", kAboutTitle, kText},
    {"LabelVer", "TabSheet1", kLabel, {208, 40, 67, 29}, L"ver 0.2", kAboutVersion, kText},
    {"Label33", "TabSheet1", kLabel, {136, 104, 234, 29}, L"www.example.org", kAboutAddress, kBlue},
    {"LabelAutor",
     "TabSheet1",
     kLabel,
     {128, 137, 251, 20},
     L"device-panel team, 12.2026",
     kAboutAuthor,
     kText},
    {"TabSheet2", "PageControl1", kTabSheet, kWholePage, L"  Пример работы с 4 функциями  ",
     kStandard, kText},
    {"Button1", "TabSheet2", kButton, {8, 4, 89, 25}, L"Start", kStandard, kText},
    {"Button2", "TabSheet2", kButton, {8, 44, 89, 25}, L"ChannelCount", kStandard, kText},
    {"Button3", "TabSheet2", kButton, {8, 86, 89, 25}, L"Data", kStandard, kText},
    {"Button4", "TabSheet2", kButton, {8, 127, 89, 25}, L"Stop", kStandard, kText},
    {"TrackBar1", "TabSheet2", kTrackBar, {96, 16, 409, 41}, L"", kStandard, kText},
    {"TrackBar2", "TabSheet2", kTrackBar, {96, 72, 409, 41}, L"", kStandard, kText},
    {"TrackBar3", "TabSheet2", kTrackBar, {96, 127, 409, 41}, L"", kStandard, kText},
    {"Label1", "TabSheet2", kLabel, {104, 0, 105, 13}, L"Каналов у нас - > 64 ", kStandard, kText},
    {"Label2",
     "TabSheet2",
     kLabel,
     {104, 56, 190, 13},
     L"Работаем мы с каналом номер - > 16",
     kStandard,
     kText},
    {"Label3",
     "TabSheet2",
     kLabel,
     {104, 112, 262, 13},
     L"Мы присваиваем каналу номер 16 значение - > 128",
     kStandard,
     kText},
    {"GroupBox1",
     "Form1",
     kGroupBox,
     {0, 200, 513, 241},
     L"  Не стандартные - дополнительные функции  ",
     kStandard,
     kText},
    {"Button6", "GroupBox1", kButton, {8, 16, 97, 25}, L"Connected", kStandard, kText},
    {"Button7", "GroupBox1", kButton, {8, 48, 97, 25}, L"SetAllData", kStandard, kText},
    {"Button8", "GroupBox1", kButton, {8, 80, 97, 25}, L"EnterBootBlock", kStandard, kText},
    {"Button9", "GroupBox1", kButton, {8, 112, 97, 25}, L"GetMaxChanel", kStandard, kText},
    {"Memo1",
     "GroupBox1",
     kMemo,
     {112, 16, 393, 217},
     L"Для начала работы нажмите кнопку   -   Start",
     kStandard,
     kText},
    {"Label4", "GroupBox1", kLabel, {0, 144, 109, 13}, L"GetIrCode на таймере", kStandard, kText},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and nothing is copied.
std::span<const ControlDesign> Form1Design() { return kDesign; }

// The third number of each result is the one shown in the matching label's text: 64 in Label1, 16
// in Label2 and 128 in Label3. A change here needs the same change there.
TrackBarDesign TrackBarOf(std::string_view name) {
  if (name == "TrackBar1") {
    return {1, 512, 64};
  }
  if (name == "TrackBar2") {
    return {1, 64, 16};
  }
  // TrackBar3 and every unlisted name end here.
  return {0, 255, 128};
}

// Lists the exceptions only, so a new control starts enabled unless it is added. Of the buttons in
// the table, Button1 and Button5 alone start enabled.
bool EnabledAtStart(std::string_view name) {
  constexpr std::string_view kDisabled[] = {"Button2",   "Button3",  "Button4", "Button6",
                                            "Button7",   "Button8",  "Button9", "TrackBar1",
                                            "TrackBar2", "TrackBar3"};
  for (std::string_view disabled : kDisabled) {
    if (name == disabled) {
      return false;
    }
  }
  return true;
}

FontDesign FontOf(DesignFont font) {
  switch (font) {
    case kAboutTitle:
      return {L"Comic Sans MS", 29, false, DEFAULT_CHARSET};
    case kAboutVersion:
      return {L"Comic Sans MS", 21, false, DEFAULT_CHARSET};
    case kAboutAddress:
      return {L"MS Sans Serif", 24, true, RUSSIAN_CHARSET};
    case kAboutAuthor:
      return {L"MS Sans Serif", 16, true, RUSSIAN_CHARSET};
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumerators.
    case kStandard:
      break;
  }
  return {L"MS Sans Serif", 11, false, RUSSIAN_CHARSET};
}

}  // namespace ui
