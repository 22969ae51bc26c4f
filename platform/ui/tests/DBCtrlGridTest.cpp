/*
 * Tests a grid that has one live panel for the current record and pictures of that panel for the
 * other rows. The fixture stores ten records, shows three rows of 30 pixels, and puts an edit and
 * a text label on the panel. The tests send keys and clicks to the edit or the grid, then read the
 * dataset's position, the panel's place and the row pictures. Two tests build a dataset and grid
 * of their own, because they need a parent beneath the grid or a further panel inside it.
 */
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/db/testing/VectorDataSet.h"
#include "platform/ui/DBCGrids.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/UiTest.h"

namespace {

class DBCtrlGridTest : public ui::test::FormTest {
 protected:
  DBCtrlGridTest() : edit(&grid.Panel()), label(&grid.Panel()) {
    ds.FieldDefs().Add("Nr", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.Open();
    for (int i = 1; i <= 10; ++i) {
      ds.Append();
      ds.FieldByName("Nr").SetAsInteger(i);
      ds.FieldByName("Name").SetAsString("Name " + std::to_string(i));
      ds.Post();
    }
    // The last Post leaves the dataset on record 10; the tests count from record 1 in row 0.
    ds.First();
    source.SetDataSet(&ds);
    grid.resize(300, 90);
    grid.SetRowCount(3);
    grid.SetPanelHeight(30);
    edit.setGeometry(5, 4, 120, 22);
    edit.SetDataField("Name");
    label.setGeometry(140, 4, 100, 22);
    label.SetDataField("Nr");
    // The edit and the label were given only a field name; they take their source from the grid
    // here, as the first test checks.
    grid.SetDataSource(&source);
    grid.show();
    ui::test::settle();
  }

  // Nr runs from 1 to 10 in storage order, so this is also the record's position; while record 1
  // is in the top row, the row index is one less.
  int Current() { return ds.FieldByName("Nr").AsInteger(); }

  // The order of declaration matters: edit and label are children of the grid's panel, so they
  // must be destroyed before the grid, which would otherwise delete them as its children. The
  // dataset and source outlive all three.
  TVectorDataSet ds;
  TDataSource source;
  TDBCtrlGrid grid;
  TDBEdit edit;
  TDBText label;
};

TEST_F(DBCtrlGridTest, ThePanelsControlsFollowTheGridsSourceAndTheCurrentRow) {
  EXPECT_EQ(edit.DataSource(), &source);
  EXPECT_EQ(edit.text(), "Name 1");
  EXPECT_EQ(grid.Panel().geometry().top(), 0);
  ui::test::focus(edit);
  ui::test::press_key(edit, Qt::Key_Down);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(grid.PanelIndex(), 1);
  // Row 1 begins at 1 * 30 pixels; the live panel itself has moved there and taken the focused
  // edit along.
  EXPECT_EQ(grid.Panel().geometry().top(), 30);
  EXPECT_EQ(edit.text(), "Name 2");
  EXPECT_TRUE(edit.hasFocus());
}

TEST_F(DBCtrlGridTest, OtherRowsArePicturesOfThePanelShowingTheirRecords) {
  ASSERT_FALSE(grid.RowImage(1).isNull());
  EXPECT_TRUE(grid.RowImage(0).isNull()) << "the current row is the live panel";
  // Copied before the move, because once record 2 is current its row is the live panel and has no
  // picture.
  const QImage second = grid.RowImage(1).toImage();
  EXPECT_NE(second, grid.RowImage(2).toImage());
  ds.Next();
  edit.clearFocus();  // the live panel without the focus frame
  EXPECT_EQ(grid.Panel().grab().toImage(), second);
}

// A grid of three rows showing one record, over a panel whose caption it
// covers: the empty rows show nothing of the caption.
TEST_F(DBCtrlGridTest, RowsWithoutARecordCoverWhatLiesBeneathTheGrid) {
  TVectorDataSet one;
  one.FieldDefs().Add("Name", ftString, 20);
  one.Open();
  one.Append();
  one.FieldByName("Name").SetAsString("Eins");
  one.Post();
  TDataSource one_source;
  one_source.SetDataSet(&one);
  TPanel under;
  under.resize(300, 90);
  TDBCtrlGrid over(&under);
  TDBEdit name(&over.Panel());
  name.setGeometry(5, 4, 120, 22);
  name.SetDataField("Name");
  over.SetRowCount(3);
  over.SetPanelHeight(30);
  over.setGeometry(0, 0, 300, 90);
  over.SetDataSource(&one_source);
  under.show();
  ui::test::settle();
  // Makes sure the record has arrived, so that a difference between the two images below can come
  // only from the caption.
  ASSERT_EQ(name.text(), "Eins");
  const QImage without_caption = under.grab().toImage();
  under.SetCaption("Kein Datensatz verzeichnet");
  EXPECT_EQ(under.grab().toImage(), without_caption);
}

// One control shows the focus: the live one, not its pictures in the
// other rows.
TEST_F(DBCtrlGridTest, PicturesOfOtherRowsShowNoFocus) {
  const QImage unfocused = grid.RowImage(1).toImage();
  ui::test::focus(edit);
  ASSERT_TRUE(edit.hasFocus());
  // Going forward and back leaves record 1 current again, so row 1 again pictures record 2 and
  // compares with the first image.
  ds.Next();
  ds.Prior();  // the pictures are drawn again while the edit has the focus
  EXPECT_EQ(grid.RowImage(1).toImage(), unfocused);
  EXPECT_TRUE(edit.hasFocus());
}

TEST_F(DBCtrlGridTest, EntryIsWrittenWhenMovingToAnotherRow) {
  ui::test::focus(edit);
  edit.selectAll();
  ui::test::type_text(edit, "Neu");
  ui::test::press_key(edit, Qt::Key_Down);
  EXPECT_EQ(Current(), 2);
  // Back on record 1, the text proves to be stored in the row that was left, and dsBrowse shows
  // that it was posted.
  ds.First();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Neu");
  EXPECT_EQ(ds.State(), dsBrowse);
}

// The pictures of the other rows are drawn through the live controls; the
// focused entry keeps its selection through it, so that a key typed next
// replaces the whole entry as it would have before.
TEST_F(DBCtrlGridTest, RedrawingTheOtherRowsKeepsTheSelectionOfTheFocusedEntry) {
  // With record 2 live in the middle row there are pictures both above and below it to redraw.
  ds.MoveBy(1);
  ui::test::focus(edit);
  edit.selectAll();
  ds.Refresh();
  EXPECT_EQ(edit.selectedText(), "Name 2");
  // Sent directly, because type_text() would call focus() first and might itself disturb the
  // selection being tested.
  QTest::keyClick(&edit, '7');
  EXPECT_EQ(edit.text(), "7");
  ds.Cancel();
}

TEST_F(DBCtrlGridTest, ClickOnAPictureMovesThereAndFocusesTheControlUnderIt) {
  // y is 70, ten pixels into the third row (60 to 89). At x 20 and y 10 the live panel has the
  // edit, which covers 5 to 124 and 4 to 25, so the edit should get the focus once the panel is
  // there.
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 * 30 + 10));
  ui::test::settle();
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(grid.PanelIndex(), 2);
  EXPECT_EQ(QApplication::focusWidget(), &edit);
}

// A check box of the live row, on a panel of its own as a form lays it out
// beside edits: a click ticks and unticks it as Space does, from an edit
// of the row and from outside the grid.
TEST_F(DBCtrlGridTest, AClickTicksACheckBoxOfTheRowAsSpaceDoes) {
  TVectorDataSet accounts;
  accounts.FieldDefs().Add("Iban", ftString, 34);
  accounts.FieldDefs().Add("Liegtvor", ftBoolean);
  accounts.Open();
  for (const char* iban : {"DE1", "DE2"}) {
    accounts.Append();
    accounts.FieldByName("Iban").SetAsString(iban);
    accounts.FieldByName("Liegtvor").SetAsBoolean(false);
    accounts.Post();
  }
  accounts.First();
  TDataSource accounts_source;
  accounts_source.SetDataSet(&accounts);
  TPanel form;
  form.resize(320, 140);
  QPushButton outside("Fertig", &form);
  outside.setGeometry(5, 110, 80, 24);
  TDBCtrlGrid bank(&form);
  bank.setGeometry(0, 0, 300, 84);
  bank.SetRowCount(3);
  bank.SetPanelHeight(28);
  TDBEdit iban(&bank.Panel());
  iban.setGeometry(0, 3, 150, 22);
  iban.SetDataField("Iban");
  TPanel box_panel(&bank.Panel());
  box_panel.setGeometry(150, 1, 84, 26);
  TDBCheckBox present(&box_panel);
  present.setText("liegt vor");
  present.setGeometry(4, 3, 66, 20);
  present.SetDataField("Liegtvor");
  bank.SetDataSource(&accounts_source);
  form.show();
  ui::test::settle();

  // Posts a pending change before reading, so the answer is the stored value. The callers move the
  // focus out of the box first.
  const auto stored = [&] {
    if (accounts.State() != dsBrowse) accounts.Post();
    return accounts.FieldByName("Liegtvor").AsBoolean();
  };
  struct Case {
    const char* from;
    QWidget* focus;
    bool ticked;
  };
  // The cases build on each other: the box starts unticked, and three clicks make it ticked,
  // unticked and ticked again.
  for (const Case& c : {Case{"an edit of the row", &iban, true}, Case{"outside the grid", &outside, false},
                        Case{"the box itself", &present, true}}) {
    SCOPED_TRACE(c.from);
    ui::test::focus(*c.focus);
    QTest::mouseClick(&present, Qt::LeftButton, Qt::NoModifier, present.rect().center());
    ui::test::settle();
    EXPECT_EQ(present.isChecked(), c.ticked);
    ui::test::focus(outside);
    EXPECT_EQ(stored(), c.ticked);
    EXPECT_EQ(accounts.FieldByName("Iban").AsString(), "DE1") << "the click stays on its row";
  }
  ui::test::focus(present);
  ui::test::press_key(present, Qt::Key_Space);
  ui::test::focus(outside);
  EXPECT_FALSE(stored()) << "Space unticks as a click does";

  // The second row is a picture until the click makes it the live row.
  const QPoint on_picture = present.mapTo(&bank, present.rect().center()) + QPoint(0, bank.PanelHeight());
  QTest::mouseClick(&bank, Qt::LeftButton, Qt::NoModifier, on_picture);
  ui::test::settle();
  EXPECT_EQ(accounts.FieldByName("Iban").AsString(), "DE2");
  EXPECT_TRUE(present.isChecked()) << "the click on the picture of a box ticks it";
  ui::test::focus(outside);
  EXPECT_TRUE(stored());
  accounts.First();
  EXPECT_FALSE(accounts.FieldByName("Liegtvor").AsBoolean()) << "the first row keeps its box";
}

TEST_F(DBCtrlGridTest, DownAtTheEndAppendsOnlyWhenInsertIsAllowed) {
  ds.Last();
  ui::test::focus(edit);
  grid.AllowInsert = false;
  ui::test::press_key(edit, Qt::Key_Down);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Current(), 10);
  grid.AllowInsert = true;
  ui::test::press_key(edit, Qt::Key_Down);
  EXPECT_EQ(ds.State(), dsInsert);
  // Escape drops the new record before anything is stored, hence still ten rows.
  ui::test::press_key(edit, Qt::Key_Escape);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredRows(), 10);
}

TEST_F(DBCtrlGridTest, RowsAndPanelHeightShareTheGridsHeight) {
  struct Step {
    const char* what;
    std::function<void(TDBCtrlGrid&)> apply;
    int rows, panel_height, height;
  };
  // Each step starts from the result of the one before. From 3 rows of 30, a height of 120 gives
  // panels of 120 / 3 = 40; 4 rows then need 4 * 40 = 160, and panels of 20 need 4 * 20 = 80. So a
  // resize changes the panel height, while a new row count or panel height changes the grid's
  // height. With no rows the panel height stays at 20.
  const Step steps[] = {
      {"taller grid", [](TDBCtrlGrid& g) { g.resize(300, 120); }, 3, 40, 120},
      {"more rows", [](TDBCtrlGrid& g) { g.SetRowCount(4); }, 4, 40, 160},
      {"lower panels", [](TDBCtrlGrid& g) { g.SetPanelHeight(20); }, 4, 20, 80},
      {"no row fits", [](TDBCtrlGrid& g) { g.SetRowCount(0); }, 0, 20, 0},
  };
  for (const Step& s : steps) {
    s.apply(grid);
    ui::test::settle();
    EXPECT_EQ(grid.RowCount(), s.rows) << s.what;
    EXPECT_EQ(grid.PanelHeight(), s.panel_height) << s.what;
    EXPECT_EQ(grid.height(), s.height) << s.what;
  }
  EXPECT_FALSE(grid.Panel().isVisible());
}

}  // namespace
