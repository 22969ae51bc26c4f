// The aligned edit: Enter moving on, ignored, or a line break.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "app/data/EditAlign.h"
#include "platform/ui/UiTest.h"

namespace {

// Two edits in a shown window, the first holding the focus. Qt's tab order follows creation, so
// second_ is where Enter leads from first_.
class EditAlignTest : public ui::test::FormTest {
 protected:
  EditAlignTest() {
    window_.resize(200, 100);
    first_ = new TEditAlign(&window_);
    second_ = new TEditAlign(&window_);
    second_->move(0, 50);
    window_.show();
    first_->setFocus();
    QApplication::processEvents();
  }
  // Owns both edits as their Qt parent and deletes them, so the pointers below need no cleanup.
  QWidget window_;
  TEditAlign* first_;
  TEditAlign* second_;
};

TEST_F(EditAlignTest, EnterMovesOnIsIgnoredOrBreaksTheLine) {
  first_->SetExitOnEnterKey(true);
  QTest::keyClick(first_, Qt::Key_Return);
  EXPECT_TRUE(second_->hasFocus());

  second_->SetText("ab");
  // The cursor must stand behind "ab", or the later break and "cd" would land in front of it.
  second_->moveCursor(QTextCursor::End);
  QTest::keyClick(second_, Qt::Key_Return);
  EXPECT_EQ(second_->Text(), "ab") << "single-line: Enter does nothing";

  second_->SetMultiLine(true);
  QTest::keyClick(second_, Qt::Key_Return);
  QTest::keyClicks(second_, "cd");
  EXPECT_EQ(second_->Text(), "ab\r\ncd");
  // Going back to single-line drops the break from text already entered and joins its lines.
  second_->SetMultiLine(false);
  EXPECT_EQ(second_->Text(), "abcd");
}

// The switch set last wins, in either order.
TEST_F(EditAlignTest, SwitchesExcludeEachOther) {
  first_->SetMultiLine(true);
  first_->SetExitOnEnterKey(true);
  EXPECT_FALSE(first_->MultiLine());
  first_->SetMultiLine(true);
  EXPECT_FALSE(first_->ExitOnEnterKey());
  first_->SetAlignment(taRightJustify);
  EXPECT_EQ(first_->document()->defaultTextOption().alignment(), Qt::AlignRight);
}

}  // namespace
