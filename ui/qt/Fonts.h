// The design's fonts on this platform.
#pragma once

class QWidget;

namespace ui {

// Makes the design's standard family available (the bitmap face of Debian's fonts-wine, else
// Liberation Sans standing in for it) and gives every font set in the design under root its size
// in pixels at the design's resolution (design::DesignPixels), so the screen's cannot scale text
// inside the fixed layout. A size the bitmap face cannot draw falls to the scalable stand-in;
// for a widget that does not show with root, such as one on a page behind another tab, that
// is chosen when the widget is first shown, so that the start loads no face it does not draw.
void ApplyDesignFonts(QWidget& root);

}  // namespace ui
