#include "ui/qt/Fonts.h"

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
  // The bitmap face has one usable size; drawing larger text in it would come out small.
  if (QFontInfo(font).pixelSize() < font.pixelSize()) {
    font.setFamilies({kStandIn});
  }
  return font;
}

}  // namespace

void ApplyDesignFonts(QWidget& root) {
  LoadDesignFamilyOnce();
  root.setFont(InDesignPixels(root.font()));
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (widget->testAttribute(Qt::WA_SetFont)) {
      widget->setFont(InDesignPixels(widget->font()));
    }
  }
}

}  // namespace ui
