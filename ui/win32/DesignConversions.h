// The window's design (design/Form1Design.h) as the Win32 API takes it: places at the form's
// resolution, fonts in pixels with their character sets, colours as COLORREF.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "design/Form1Design.h"
#include "device/WindowsText.h"

namespace ui {

using design::ControlDesign;
using design::ControlKind;
using design::DesignFont;
using design::Form1Design;
using design::kDesignDpi;
using design::kForm1;
using design::Place;

// Design pixels at the form's resolution.
inline int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, kDesignDpi); }

struct Win32Font {
  std::wstring face;
  int pixels;  // character height at 96 dpi
  bool bold;
  BYTE char_set;  // Cyrillic for the faces that show Russian text
};

inline Win32Font Win32FontOf(DesignFont font) {
  const design::FontDesign designed = design::FontOf(font);
  return {device::Utf16(designed.family), design::DesignPixels(designed.points), designed.bold,
          static_cast<BYTE>(designed.cyrillic ? RUSSIAN_CHARSET : DEFAULT_CHARSET)};
}

// The face as CreateFontIndirectW takes it, scaled from 96 dpi to dpi.
inline LOGFONTW LogicalFont(const Win32Font& font, int dpi = kDesignDpi) {
  LOGFONTW face{};
  face.lfHeight = -MulDiv(font.pixels, dpi, kDesignDpi);
  face.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  face.lfCharSet = font.char_set;
  face.lfQuality = DEFAULT_QUALITY;
  wcsncpy(face.lfFaceName, font.face.c_str(), LF_FACESIZE - 1);
  return face;
}

inline COLORREF TextColourOf(const ControlDesign& control) {
  if (control.text_colour == design::kWindowText) {
    return GetSysColor(COLOR_WINDOWTEXT);
  }
  const uint32_t colour = control.text_colour;
  return RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
}

}  // namespace ui
