#include "ui/qt/Fonts.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

#include <mutex>

#include "design/Form1Design.h"

namespace ui {
namespace {

// The bitmap face of the design's standard family, which Debian's fonts-wine has.
const QString kBitmapFaceFile = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");
const QString kStandIn = QStringLiteral("Liberation Sans");

void LoadDesignFamilyOnce() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    if (QFontDatabase::addApplicationFont(kBitmapFaceFile) < 0) {
      const design::FontDesign standard = design::FontOf(design::DesignFont::kStandard);
      QFont::insertSubstitution(QString::fromUtf8(standard.family), kStandIn);
    }
  });
}

// The design gives whole points.
QFont InDesignPixels(QFont font) {
  if (font.pointSize() > 0) {
    font.setPixelSize(design::DesignPixels(font.pointSize()));
  }
  return font;
}

// The bitmap face has one usable size; drawing larger text in it would come out small. Asking
// which face draws the font loads that face.
QFont InDrawableFace(QFont font) {
  if (QFontInfo(font).pixelSize() < font.pixelSize()) {
    font.setFamilies({kStandIn});
  }
  return font;
}

void SetDrawableFont(QWidget& widget) { widget.setFont(InDrawableFace(widget.font())); }

// Chooses the face of a widget that the window does not show at start, such as the labels of
// a page behind another tab, when it is first shown: before it is painted, but not at start
// for a page the user may never open.
class DrawableFontOnFirstShow final : public QObject {
 public:
  using QObject::QObject;

  void Watch(QWidget& widget) { widget.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      watched->removeEventFilter(this);
      SetDrawableFont(*qobject_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

void ApplyDesignFonts(QWidget& root) {
  LoadDesignFamilyOnce();
  root.setFont(InDrawableFace(InDesignPixels(root.font())));
  auto* on_first_show = new DrawableFontOnFirstShow(&root);
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (!widget->testAttribute(Qt::WA_SetFont)) {
      continue;
    }
    widget->setFont(InDesignPixels(widget->font()));
    if (widget->isVisibleTo(&root)) {
      SetDrawableFont(*widget);
    } else {
      on_first_show->Watch(*widget);
    }
  }
}

}  // namespace ui
