// The real window on an X display of its own (Xvfb with openbox, tests/ui/on-x-display), where
// nothing owns the selection or the clipboard: every way of pasting into the log, with nothing
// to paste and with text to paste.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "support/CaseNames.h"
#include "support/RecordingDevice.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::Find;
using test_support::PrintTo;

struct PasteCase {
  const char* name;
  QClipboard::Mode source;  // where the paste takes its data from
  std::function<void(QPlainTextEdit&)> paste;
};

void MiddleClick(QPlainTextEdit& memo) {
  QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, memo.viewport()->rect().center());
}

void CtrlV(QPlainTextEdit& memo) { QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier); }

void ShiftInsert(QPlainTextEdit& memo) {
  QTest::keyClick(&memo, Qt::Key_Insert, Qt::ShiftModifier);
}

// The Paste of the menu a right click opens, chosen.
void ContextMenuPaste(QPlainTextEdit& memo) {
  const std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QStringLiteral("edit-paste")) {
      action->trigger();
      return;
    }
  }
  FAIL() << "the log's context menu has no Paste";
}

// Every way of pasting, from where each takes its data.
const PasteCase kPastes[] = {{"MiddleClick", QClipboard::Selection, MiddleClick},
                             {"CtrlV", QClipboard::Clipboard, CtrlV},
                             {"ShiftInsert", QClipboard::Clipboard, ShiftInsert},
                             {"ContextMenuPaste", QClipboard::Clipboard, ContextMenuPaste}};
// Those a user can make with nothing to paste: the menu offers no Paste then.
const PasteCase kPastesOfNothing[] = {kPastes[0], kPastes[1], kPastes[2]};

class MemoPasteTest : public ::testing::Test {
 protected:
  MemoPasteTest() : memo(Find<QPlainTextEdit>(form, "Memo1")) {
    test_support::ShowActive(form);
    memo.setFocus(Qt::MouseFocusReason);
  }

  static bool HoldsData(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data != nullptr && !data->formats().isEmpty();
  }

  test_support::Trace trace;
  test_support::RecordingDevice device{trace};
  ui::Form1 form{device};
  QPlainTextEdit& memo;
  const QString text = QStringLiteral("вставка 42");
};

class PasteOfNothingTest : public MemoPasteTest, public ::testing::WithParamInterface<PasteCase> {};
class PasteTest : public MemoPasteTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteOfNothingTest, LeavesTheLogAsItWas) {
  ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "not an X display";
  ASSERT_FALSE(HoldsData(GetParam().source)) << "something owns what the paste reads";
  const QString before = memo.toPlainText();
  GetParam().paste(memo);
  EXPECT_EQ(memo.toPlainText(), before);
}

// The menu opened while the clipboard held text, whose owner has gone before Paste is chosen.
TEST_F(MemoPasteTest, ContextMenuPasteOfTextGoneSinceTheMenuOpenedLeavesTheLogAsItWas) {
  QGuiApplication::clipboard()->setText(text);
  const std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
  QGuiApplication::clipboard()->clear();
  ASSERT_FALSE(HoldsData(QClipboard::Clipboard)) << "the clipboard still has an owner";
  const QString before = memo.toPlainText();
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QStringLiteral("edit-paste")) {
      ASSERT_TRUE(action->isEnabled()) << "Paste was not offered while there was text";
      action->trigger();
    }
  }
  EXPECT_EQ(memo.toPlainText(), before);
}

TEST_P(PasteTest, InsertsTheTextThereIsToPaste) {
  QGuiApplication::clipboard()->setText(text, GetParam().source);
  ASSERT_TRUE(HoldsData(GetParam().source));
  memo.moveCursor(QTextCursor::End);
  GetParam().paste(memo);
  EXPECT_TRUE(memo.toPlainText().endsWith(text)) << memo.toPlainText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, PasteOfNothingTest, ::testing::ValuesIn(kPastesOfNothing),
                         test_support::ByCaseName());
INSTANTIATE_TEST_SUITE_P(Inputs, PasteTest, ::testing::ValuesIn(kPastes),
                         test_support::ByCaseName());

}  // namespace
