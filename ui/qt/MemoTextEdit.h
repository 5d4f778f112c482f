// The design's memo on Qt: an ordinary editable text box, safe to paste nothing into.
#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace ui {

// A paste that brings no data at all does nothing, however it came (a middle click, Ctrl+V,
// Shift+Insert, the context menu's Paste); any other paste and all editing are the text box's
// own. Qt 6.4 on X reads the first format of an unowned selection or clipboard, which has none,
// and dies.
class MemoTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MemoTextEdit(QWidget* parent = nullptr);

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace ui
