// The window's design: every control's kind, parent, place at 96 dpi, text and font.
#pragma once

#include <windows.h>

#include <span>
#include <string_view>

namespace ui {

enum class ControlKind { kButton, kTrackBar, kLabel, kMemo, kGroupBox, kPageControl, kTabSheet };

enum class DesignFont { kStandard, kAboutTitle, kAboutVersion, kAboutAddress, kAboutAuthor };

struct Place {
  int left;
  int top;
  int width;
  int height;
};

struct ControlDesign {
  const char* name;
  const char* parent;  // "Form1", a page, the group box or the page control
  ControlKind kind;
  Place place;  // in the parent's client area at 96 dpi; a page fills its control's display area
  const wchar_t* text;
  DesignFont font;
  COLORREF text_colour;
};

// In creation order, which is also the order of Tab: a parent before its children, and the
// labels after the controls beside them, so that a windowed control covers a label it overlaps.
std::span<const ControlDesign> Form1Design();

inline constexpr const wchar_t* kForm1Caption = L"Это программа вызывает DLL и передает ей данные.";
inline constexpr Place kForm1Frame = {256, 139, 529, 513};  // on the screen, the outer size
inline constexpr int kDesignDpi = 96;
inline constexpr UINT kTimer1IntervalMs = 150;

// A track bar's range and position at start.
struct TrackBarDesign {
  int minimum;
  int maximum;
  int position;
};

TrackBarDesign TrackBarOf(std::string_view name);

// Only Start and Exit can be used at start.
bool EnabledAtStart(std::string_view name);

struct FontDesign {
  const wchar_t* face;
  int pixels;  // character height at 96 dpi
  bool bold;
  BYTE char_set;  // Cyrillic for the faces that show Russian text
};

FontDesign FontOf(DesignFont font);

}  // namespace ui
