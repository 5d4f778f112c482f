// The window's design, once for both windows: the form and every control's kind, parent, place
// at 96 dpi, text, font, colour, enabled state and what its kind alone has (a track bar's range
// and start, a page control's first page). The Win32 window is built from this table; the Qt
// window from the Form1.ui that the build writes from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

namespace design {

enum class ControlKind {
  kButton,
  kTrackBar,
  kLabel,
  kMemo,
  kGroupBox,
  kPageControl,
  kTabSheet,
  kTimer
};

// Whether a control of the kind is a window on the screen: every kind's but a timer's.
constexpr bool IsOnScreen(ControlKind kind) { return kind != ControlKind::kTimer; }

// kCount is no font: it counts the fonts before it.
enum class DesignFont {
  kStandard,
  kAboutTitle,
  kAboutVersion,
  kAboutAddress,
  kAboutAuthor,
  kCount
};
inline constexpr size_t kDesignFontCount = static_cast<size_t>(DesignFont::kCount);

// The resolution the design's places and font sizes are given at.
inline constexpr int kDesignDpi = 96;

struct Place {
  int left;
  int top;
  int width;
  int height;
};

struct FontDesign {
  const char* family;
  int points;
  bool bold;
  bool cyrillic;  // the faces that show Russian text
};

struct TrackBarDesign {
  int minimum;
  int maximum;
  int start;  // the position at start
};

struct PageControlDesign {
  int first_page;  // the index of the page shown at start
};

struct TimerDesign {
  unsigned interval_ms;
};

// What a kind alone has; the other kinds have nothing of their own.
using KindDesign = std::variant<std::monostate, TrackBarDesign, PageControlDesign, TimerDesign>;

// The colour a text takes when the design gives it none: the system's window text.
inline constexpr uint32_t kWindowText = 0xffffffff;

struct ControlDesign {
  const char* name;
  const char* parent;  // "Form1", a page, the group box or the page control
  ControlKind kind;
  Place place;       // in the parent's client area; a page fills its control's display area; a
                     // timer has none
  const char* text;  // UTF-8
  DesignFont font;
  uint32_t text_colour;  // 0xRRGGBB, or kWindowText
  bool enabled;          // at start
  KindDesign own;        // of the row's kind
};

// The row's own fields of its kind. Throws std::runtime_error naming a row that lacks them.
template <typename Own>
const Own& OwnOf(const ControlDesign& control, const char* kind) {
  if (const Own* own = std::get_if<Own>(&control.own)) {
    return *own;
  }
  throw std::runtime_error("the design row " + std::string(control.name) + " lacks a " + kind +
                           "'s own fields");
}
inline const TrackBarDesign& TrackBarOf(const ControlDesign& control) {
  return OwnOf<TrackBarDesign>(control, "track bar");
}
inline const PageControlDesign& PageControlOf(const ControlDesign& control) {
  return OwnOf<PageControlDesign>(control, "page control");
}
inline const TimerDesign& TimerOf(const ControlDesign& control) {
  return OwnOf<TimerDesign>(control, "timer");
}

// In creation order, which is also the order of Tab: a parent before its children, and the
// labels after the controls beside them, so that a windowed control covers a label it overlaps.
std::span<const ControlDesign> Form1Design();

struct FormDesign {
  const char* caption;
  Place frame;  // on the screen, the outer size
  int client_width;
  int client_height;
};

inline constexpr FormDesign kForm1 = {
    "Это программа вызывает DLL и передает ей данные.", {256, 139, 529, 513}, 513, 474};

// Every track bar steps by one on a key, by two on a page click, with a tick at every position.
inline constexpr int kTrackBarLineStep = 1;
inline constexpr int kTrackBarPageStep = 2;
inline constexpr int kTrackBarTickInterval = 1;

FontDesign FontOf(DesignFont font);

// A font's character height in pixels at the design's resolution, rounded to the nearest.
constexpr int DesignPixels(int points) { return (points * kDesignDpi + 35) / 72; }

}  // namespace design
