// The window as drawn: every control at its designed place and size, visible in a screenshot,
// with the design's captions, fonts, pages and tab order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <ostream>

#include "support/CaseNames.h"
#include "support/RecordingDevice.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::PrintTo;

using test_support::Find;

struct Placement {
  const char* name;
  const char* parent;
  QRect geometry;
};

const Placement kDesign[] = {
    {"PageControl1", "Form1", {0, 0, 513, 193}},
    {"GroupBox1", "Form1", {0, 200, 513, 241}},
    {"Button5", "Form1", {0, 448, 513, 25}},
    {"Label31", "TabSheet1", {120, 0, 252, 40}},
    {"LabelVer", "TabSheet1", {208, 40, 67, 29}},
    {"Label33", "TabSheet1", {136, 104, 234, 29}},
    {"LabelAutor", "TabSheet1", {128, 137, 251, 20}},
    {"Button1", "TabSheet2", {8, 4, 89, 25}},
    {"Button2", "TabSheet2", {8, 44, 89, 25}},
    {"Button3", "TabSheet2", {8, 86, 89, 25}},
    {"Button4", "TabSheet2", {8, 127, 89, 25}},
    {"TrackBar1", "TabSheet2", {96, 16, 409, 41}},
    {"TrackBar2", "TabSheet2", {96, 72, 409, 41}},
    {"TrackBar3", "TabSheet2", {96, 127, 409, 41}},
    {"Label1", "TabSheet2", {104, 0, 105, 13}},
    {"Label2", "TabSheet2", {104, 56, 190, 13}},
    {"Label3", "TabSheet2", {104, 112, 262, 13}},
    {"Button6", "GroupBox1", {8, 16, 97, 25}},
    {"Button7", "GroupBox1", {8, 48, 97, 25}},
    {"Button8", "GroupBox1", {8, 80, 97, 25}},
    {"Button9", "GroupBox1", {8, 112, 97, 25}},
    {"Label4", "GroupBox1", {0, 144, 109, 13}},
    {"Memo1", "GroupBox1", {112, 16, 393, 217}},
};

class LayoutTest : public ::testing::TestWithParam<Placement> {
 protected:
  LayoutTest() { test_support::ShowActive(form); }

  // Shows the page that holds the widget, so it can be seen.
  void ShowPageOf(const QWidget& widget) {
    QTabWidget& pages = Find<QTabWidget>(form, "PageControl1");
    for (int i = 0; i < pages.count(); ++i) {
      if (pages.widget(i)->isAncestorOf(&widget)) {
        pages.setCurrentIndex(i);
      }
    }
  }

  test_support::Trace trace;
  test_support::RecordingDevice device{trace};
  ui::Form1 form{device};
};

// The client area is the outer 529 x 513 less the ordinary frame of the original platform at
// 96 dpi (8 pixels each side and a 23-pixel caption): exactly the layout's width, and its height
// with one pixel below Exit.
TEST_F(LayoutTest, TheClientAreaHoldsTheLayout) {
  EXPECT_EQ(form.size(), QSize(513, 474));
  for (const QWidget* child : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(form.rect().contains(child->geometry())) << child->objectName().toStdString();
  }
}

TEST_P(LayoutTest, SitsWhereTheDesignPlacesIt) {
  const QWidget& widget = Find<QWidget>(form, GetParam().name);
  EXPECT_EQ(widget.parentWidget()->objectName(), GetParam().parent);
  EXPECT_EQ(widget.geometry(), GetParam().geometry);
}

// Nothing covers the control: in a screenshot of the window its centre shows the control.
TEST_P(LayoutTest, ShowsInAScreenshotOfTheWindow) {
  const QWidget& widget = Find<QWidget>(form, GetParam().name);
  ShowPageOf(widget);
  const QImage shot = form.grab().toImage();
  ASSERT_EQ(shot.size(), form.size());
  const QPoint centre = widget.mapTo(&form, widget.rect().center());
  ASSERT_TRUE(shot.rect().contains(centre));
  const QWidget* seen = form.childAt(centre);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen == &widget || widget.isAncestorOf(seen))
      << "covered by " << seen->objectName().toStdString();
  const QRect area = QRect(widget.mapTo(&form, QPoint(0, 0)), widget.size()) & shot.rect();
  const QImage drawn = shot.copy(area);
  bool varies = false;
  for (int y = 0; y < drawn.height() && !varies; ++y) {
    for (int x = 0; x < drawn.width() && !varies; ++x) {
      varies = drawn.pixel(x, y) != drawn.pixel(0, 0);
    }
  }
  EXPECT_TRUE(varies) << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(Controls, LayoutTest, ::testing::ValuesIn(kDesign),
                         test_support::ByCaseName());

TEST_F(LayoutTest, PagesAndCaptionsAreTheDesigns) {
  const QTabWidget& pages = Find<QTabWidget>(form, "PageControl1");
  ASSERT_EQ(pages.count(), 2);
  EXPECT_EQ(pages.widget(0)->objectName(), "TabSheet1");
  EXPECT_EQ(pages.tabText(0), "  About  ");
  EXPECT_EQ(pages.widget(1)->objectName(), "TabSheet2");
  EXPECT_EQ(pages.tabText(1), QStringLiteral("  Пример работы с 4 функциями  "));
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_EQ(Find<QGroupBox>(form, "GroupBox1").title(),
            QStringLiteral("  Не стандартные - дополнительные функции  "));
  const std::vector<std::pair<const char*, const char*>> buttons = {
      {"Button1", "Start"},      {"Button2", "ChannelCount"},   {"Button3", "Data"},
      {"Button4", "Stop"},       {"Button5", "Exit"},           {"Button6", "Connected"},
      {"Button7", "SetAllData"}, {"Button8", "EnterBootBlock"}, {"Button9", "GetMaxChanel"}};
  for (const auto& [name, caption] : buttons) {
    EXPECT_EQ(Find<QAbstractButton>(form, name).text(), caption);
  }
  for (const char* name : {"TrackBar1", "TrackBar2", "TrackBar3"}) {
    const QSlider& slider = Find<QSlider>(form, name);
    EXPECT_EQ(slider.orientation(), Qt::Horizontal) << name;
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow) << name;
    EXPECT_EQ(slider.tickInterval(), 1) << name;
    EXPECT_EQ(slider.singleStep(), 1) << name;
    EXPECT_EQ(slider.pageStep(), 2) << name;
  }
}

// Sizes are the design's pixels whatever the screen's resolution, and every Russian text can
// be drawn in the font that shows it.
TEST_F(LayoutTest, FontsAreTheDesignsAndDrawCyrillic) {
  const std::vector<std::pair<const char*, int>> pixel_sizes = {
      {"Button1", 11},  {"Label1", 11},  {"Memo1", 11},     {"Label31", 29},
      {"LabelVer", 21}, {"Label33", 24}, {"LabelAutor", 16}};
  for (const auto& [name, pixels] : pixel_sizes) {
    EXPECT_EQ(Find<QWidget>(form, name).font().pixelSize(), pixels) << name;
  }
  EXPECT_TRUE(Find<QLabel>(form, "Label33").font().bold());
  EXPECT_TRUE(Find<QLabel>(form, "LabelAutor").font().bold());
  EXPECT_NE(QFontInfo(Find<QLabel>(form, "Label31").font()).family(),
            QFontInfo(form.font()).family());
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    const QFontMetrics metrics(label->font());
    for (const QChar letter : label->text()) {
      EXPECT_TRUE(metrics.inFont(letter)) << label->objectName().toStdString();
    }
  }
  const QFontMetrics group_font(Find<QGroupBox>(form, "GroupBox1").font());
  for (const QChar letter : Find<QGroupBox>(form, "GroupBox1").title()) {
    EXPECT_TRUE(group_font.inFont(letter));
  }
}

// The faces that draw the text, as Qt matched them: the About page's labels, whose faces are
// chosen only when the page is first shown, and controls shown at start for comparison. Sizes
// the bitmap design face lacks are drawn in the scalable stand-in at the design's size.
TEST_F(LayoutTest, FontsAsDrawnOnceTheAboutPageIsOpened) {
  struct DrawnFont {
    const char* name;
    const char* family;
    int pixels;
    bool bold;
  };
  const DrawnFont drawn_fonts[] = {
      {"Label31", "Comic Neue", 29, false},     {"LabelVer", "Comic Neue", 21, false},
      {"Label33", "Liberation Sans", 24, true}, {"LabelAutor", "Liberation Sans", 16, true},
      {"Label1", "MS Sans Serif", 13, false},   {"Button5", "MS Sans Serif", 13, false},
      {"Memo1", "MS Sans Serif", 13, false}};
  Find<QTabWidget>(form, "PageControl1").setCurrentIndex(0);
  for (const DrawnFont& expected : drawn_fonts) {
    const QFontInfo drawn(Find<QWidget>(form, expected.name).font());
    EXPECT_EQ(drawn.family().toStdString(), expected.family) << expected.name;
    EXPECT_EQ(drawn.pixelSize(), expected.pixels) << expected.name;
    EXPECT_EQ(drawn.bold(), expected.bold) << expected.name;
  }
}

// With every control usable, Tab walks them in the design's order: the window's Exit, the
// pages, the page's controls, then the group's.
TEST_F(LayoutTest, TabWalksTheDesignsOrderFromExitWhichHasTheFocusAtStart) {
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button5");
  for (QWidget* widget : form.findChildren<QWidget*>()) {
    widget->setEnabled(true);
  }
  QWidget* focus = &Find<QWidget>(form, "Button5");
  focus->setFocus(Qt::TabFocusReason);
  QStringList order;
  for (int i = 0; i < 14; ++i) {
    QWidget* named = qobject_cast<QTabBar*>(focus) != nullptr ? focus->parentWidget() : focus;
    order << named->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
  }
  EXPECT_EQ(order.join(' '),
            "Button5 PageControl1 Button1 Button2 Button3 Button4 TrackBar1 TrackBar2 "
            "TrackBar3 Button6 Button7 Button8 Button9 Memo1");
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button5");
}

}  // namespace
