// The window's design state that the panel starts from, in one table: FakeWindow is built from
// it, and the Qt window's test checks the real window against it.
#pragma once

#include <array>

namespace test_support {

struct SliderDesign {
  const char* name;
  int minimum;
  int maximum;
  int position;
};

struct LabelDesign {
  const char* name;
  const char* caption;
};

inline constexpr SliderDesign kTrackBar1Design{"TrackBar1", 1, 512, 64};
inline constexpr SliderDesign kTrackBar2Design{"TrackBar2", 1, 64, 16};
inline constexpr SliderDesign kTrackBar3Design{"TrackBar3", 0, 255, 128};
inline constexpr std::array kSliderDesigns{kTrackBar1Design, kTrackBar2Design, kTrackBar3Design};

// The captions the panel rewrites; the design's own wording, not the panel's format.
inline constexpr LabelDesign kLabel1Design{"Label1", "Каналов у нас - > 64 "};
inline constexpr LabelDesign kLabel2Design{"Label2", "Работаем мы с каналом номер - > 16"};
inline constexpr LabelDesign kLabel3Design{"Label3",
                                           "Мы присваиваем каналу номер 16 значение - > 128"};
inline constexpr std::array kLabelDesigns{kLabel1Design, kLabel2Design, kLabel3Design};

// The one line the event log holds at start.
inline constexpr const char* kFirstLogLine = "Для начала работы нажмите кнопку   -   Start";

}  // namespace test_support
