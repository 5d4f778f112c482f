#include "ui/qt/Fonts.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>
#include <QtMath>

#include <mutex>

namespace ui {
namespace {

const QString kDesignFamily = QStringLiteral("MS Sans Serif");
const QString kStandIn = QStringLiteral("Liberation Sans");
const QString kBitmapFaceFile = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");
constexpr double kDesignPixelsPerPoint = 96.0 / 72.0;

void LoadDesignFamilyOnce() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    if (QFontDatabase::addApplicationFont(kBitmapFaceFile) < 0) {
      QFont::insertSubstitution(kDesignFamily, kStandIn);
    }
  });
}

QFont InDesignPixels(QFont font) {
  if (font.pointSizeF() > 0) {
    font.setPixelSize(qRound(font.pointSizeF() * kDesignPixelsPerPoint));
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
