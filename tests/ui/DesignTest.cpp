// The Qt window against the design it is built from (design/Form1Design.h): every control of
// the design is there, under its parent, at its place at 96 dpi, with its text, font, enabled
// state and what its kind alone has (a track bar's range and start, a page control's first
// page), and the window holds no named control the design lacks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "design/Form1Design.h"
#include "support/CaseNames.h"
#include "support/RecordingDevice.h"
#include "ui/qt/Form1.h"

namespace design {

// A row as a failure message shows it: by its name.
void PrintTo(const ControlDesign& control, std::ostream* out) { *out << control.name; }

}  // namespace design

namespace {

using design::ControlDesign;
using design::ControlKind;

// Rows of the design table are checked one by one against a real form built on a recording device.
// Rows are split by kind: on-screen controls are compared in place, text, state and font, labels
// are also painted to find their colour, and timers are looked up apart because they are not
// widgets. Design and window are both turned into the same short texts, so a mismatch prints
// readable values. A last pair of tests checks the form itself and compares the full sets of
// names, which catches a control that no row asks about.
std::string Shown(const QRect& rect) {
  return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
         std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

std::string TrackBarText(int minimum, int maximum, int start) {
  return "range " + std::to_string(minimum) + ".." + std::to_string(maximum) + " at " +
         std::to_string(start);
}

std::string PageText(int page) { return "page " + std::to_string(page) + " shown"; }

// What the design gives the row's kind alone, in the words OwnFound uses for the widget.
// A timer's own are TimerDesignTest's.
struct OwnDesigned {
  // Catches every alternative without an overload of its own; for the two below, overload
  // resolution prefers the exact non-template function. A kind that gains properties of its own
  // needs an overload here and a branch in OwnFound, or the two texts stop matching.
  std::string operator()(const auto& /*nothing_of_a_widget*/) const { return ""; }
  std::string operator()(const design::TrackBarDesign& range) const {
    return TrackBarText(range.minimum, range.maximum, range.start);
  }
  std::string operator()(const design::PageControlDesign& pages) const {
    return PageText(pages.first_page);
  }
};

// Tells the kind by the widget's real class, not by the row, so a control built as the wrong class
// gives a text that differs from the designed one.
std::string OwnFound(QWidget& widget) {
  if (auto* slider = qobject_cast<QSlider*>(&widget)) {
    return TrackBarText(slider->minimum(), slider->maximum(), slider->value());
  }
  if (auto* pages = qobject_cast<QTabWidget*>(&widget)) {
    return PageText(pages->currentIndex());
  }
  return "";
}

class DesignTest : public ::testing::TestWithParam<ControlDesign> {
 protected:
  // Throws because a function returning a reference cannot use ASSERT; googletest reports the
  // exception as a failure of that row alone.
  QWidget& Widget(const char* name) const {
    auto* widget = form.findChild<QWidget*>(QString::fromUtf8(name));
    if (widget == nullptr) {
      throw std::runtime_error(std::string("the window has no ") + name);
    }
    return *widget;
  }

  // QTabWidget moves its pages into an inner stack, so a page's parentWidget is not the page
  // control. Membership is therefore asked through indexOf, which gives -1 for a stranger. The
  // cast throws if the designed parent is no tab widget.
  QTabWidget& PageControlOf(const QWidget& page) const {
    auto& pages = dynamic_cast<QTabWidget&>(Widget(GetParam().parent));
    EXPECT_GE(pages.indexOf(&page), 0) << "a page of " << GetParam().parent;
    return pages;
  }

  // The text the control shows: a page's is its tab's title.
  std::string TextOf(const QWidget& widget) const {
    switch (GetParam().kind) {
      case ControlKind::kButton:
        return dynamic_cast<const QAbstractButton&>(widget).text().toStdString();
      case ControlKind::kLabel:
        return dynamic_cast<const QLabel&>(widget).text().toStdString();
      case ControlKind::kMemo:
        return dynamic_cast<const QPlainTextEdit&>(widget).toPlainText().toStdString();
      case ControlKind::kGroupBox:
        return dynamic_cast<const QGroupBox&>(widget).title().toStdString();
      case ControlKind::kTabSheet: {
        const QTabWidget& pages = PageControlOf(widget);
        return pages.tabText(pages.indexOf(&widget)).toStdString();
      }
      // These kinds show no text, so they fall out to the empty string, and their rows pass only
      // with an empty designed text.
      case ControlKind::kTrackBar:
      case ControlKind::kPageControl:
      case ControlKind::kTimer:
        break;
    }
    return "";
  }

  // The order matters: the device holds on to the trace and the form to the device, so each is
  // built after what it uses and destroyed before it.
  test_support::Trace trace;
  test_support::RecordingDevice device{trace};
  ui::Form1 form{device};
};

TEST_P(DesignTest, TheQtWindowHoldsTheControlAsDesigned) {
  const ControlDesign& control = GetParam();
  QWidget& widget = Widget(control.name);
  // A page's place is set by its tab widget, so only its membership is checked, not its geometry.
  if (control.kind == ControlKind::kTabSheet) {
    PageControlOf(widget);
  } else {
    EXPECT_EQ(widget.parentWidget()->objectName().toStdString(), control.parent);
    const design::Place& place = control.place;
    EXPECT_EQ(Shown(widget.geometry()),
              Shown(QRect(place.left, place.top, place.width, place.height)));
  }
  EXPECT_EQ(TextOf(widget), control.text);
  EXPECT_EQ(OwnFound(widget), std::visit(OwnDesigned{}, control.own));
  // Qt also reports a widget as disabled when one of its ancestors is, so an enabled row needs
  // enabled parents.
  EXPECT_EQ(widget.isEnabled(), control.enabled);
  const design::FontDesign font = design::FontOf(control.font);
  // pixelSize is -1 for a font set in points, so the window has to set its fonts in pixels to
  // pass.
  EXPECT_EQ(widget.font().pixelSize(), design::DesignPixels(font.points));
  EXPECT_EQ(widget.font().bold(), font.bold);
}

using LabelDesignTest = DesignTest;

// Drawn, as a style sheet's colour reaches the palette only while the label paints.
TEST_P(LabelDesignTest, TheQtWindowsLabelIsDrawnInItsDesignedColour) {
  const ControlDesign& control = GetParam();
  QWidget& label = Widget(control.name);
  // kWindowText marks the platform's own text colour, which is read from the form's palette; other
  // values are taken as RGB.
  const QColor expected = control.text_colour == design::kWindowText
                              ? form.palette().color(QPalette::WindowText)
                              : QColor::fromRgb(control.text_colour);
  const QImage drawn = label.grab().toImage();
  int in_colour = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      // Only exact matches count. Smoothed glyph edges are blends of text and background, so the
      // test asks for one matching pixel, not a share of them.
      in_colour += drawn.pixelColor(x, y) == expected ? 1 : 0;
    }
  }
  EXPECT_GT(in_colour, 0) << "no pixel in " << expected.name().toStdString();
}

using TimerDesignTest = DesignTest;

TEST_P(TimerDesignTest, TheQtWindowHoldsTheTimerAsDesigned) {
  const ControlDesign& control = GetParam();
  const auto* timer = form.findChild<QTimer*>(QString::fromUtf8(control.name));
  // Must stop here, as the lines below dereference the timer.
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->parent()->objectName().toStdString(), control.parent);
  EXPECT_EQ(timer->interval(), static_cast<int>(design::TimerOf(control).interval_ms));
  EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
  // For a timer, enabled means already running once the form is built; no event loop has to turn
  // first.
  EXPECT_EQ(timer->isActive(), control.enabled);
}

template <typename Predicate>
std::vector<ControlDesign> RowsWhere(Predicate predicate) {
  std::vector<ControlDesign> rows;
  std::ranges::copy_if(design::Form1Design(), std::back_inserter(rows), predicate);
  return rows;
}

// A row let through here must name a QWidget of the window, or Widget throws for it.
const std::vector<ControlDesign> kWidgets =
    RowsWhere([](const ControlDesign& control) { return design::IsOnScreen(control.kind); });
const std::vector<ControlDesign> kLabels =
    RowsWhere([](const ControlDesign& control) { return control.kind == ControlKind::kLabel; });
const std::vector<ControlDesign> kTimers =
    RowsWhere([](const ControlDesign& control) { return control.kind == ControlKind::kTimer; });

INSTANTIATE_TEST_SUITE_P(Form1, DesignTest, ::testing::ValuesIn(kWidgets),
                         test_support::ByCaseName());
// The alias gives the same fixture a second suite name, so the drawing test runs over label rows
// only and not over every control.
INSTANTIATE_TEST_SUITE_P(Form1, LabelDesignTest, ::testing::ValuesIn(kLabels),
                         test_support::ByCaseName());
INSTANTIATE_TEST_SUITE_P(Form1, TimerDesignTest, ::testing::ValuesIn(kTimers),
                         test_support::ByCaseName());

class QtFormDesignTest : public ::testing::Test {
 protected:
  test_support::Trace trace;
  test_support::RecordingDevice device{trace};
  ui::Form1 form{device};
};

TEST_F(QtFormDesignTest, TheFormHasTheDesignsCaptionPlaceAndSize) {
  const design::FormDesign& designed = design::kForm1;
  EXPECT_EQ(form.windowTitle().toStdString(), designed.caption);
  // Qt's pos includes the window frame while size leaves it out, which is why one is held against
  // the designed frame and the other against the client area.
  EXPECT_EQ(form.pos(), QPoint(designed.frame.left, designed.frame.top));
  EXPECT_EQ(form.size(), QSize(designed.client_width, designed.client_height));
}

// Qt's own parts of a widget (a tab widget's bar, a scroll area's viewport) are named qt_...,
// and a tab bar names its scroll buttons.
bool IsQtsOwnPart(const QWidget& widget) {
  // Without this filter the set of names would hold parts that Qt creates itself. The parent check
  // is for a tab bar's scroll buttons, which have names without the qt_ prefix.
  return widget.objectName().isEmpty() || widget.objectName().startsWith(QStringLiteral("qt_")) ||
         qobject_cast<const QTabBar*>(widget.parentWidget()) != nullptr;
}

TEST_F(QtFormDesignTest, EveryNamedControlOfTheWindowIsTheDesigns) {
  std::set<std::string> designed;
  for (const ControlDesign& control : design::Form1Design()) {
    designed.insert(control.name);
  }
  std::set<std::string> named;
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    if (!IsQtsOwnPart(*widget)) {
      named.insert(widget->objectName().toStdString());
    }
  }
  // The widget search above cannot find timers, yet the design lists them, so they are added
  // separately.
  for (const QTimer* timer : form.findChildren<QTimer*>()) {
    if (!timer->objectName().isEmpty()) {
      named.insert(timer->objectName().toStdString());
    }
  }
  // Equality works both ways: a designed control missing from the window fails as well as a named
  // one the design lacks.
  EXPECT_EQ(named, designed);
}

}  // namespace
