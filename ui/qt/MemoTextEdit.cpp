#include "ui/qt/MemoTextEdit.h"

#include <QMimeData>

namespace ui {

MemoTextEdit::MemoTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void MemoTextEdit::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || source->formats().isEmpty()) {
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace ui
