/*
 * Drives a data-bound grid with real key, mouse and wheel events and compares the cells it shows,
 * its scroll bar and the dataset's current record. Fill loads and opens the dataset, goes to the
 * first record and links it to the source; a test then hands the source to the grid, which
 * connects the chain from dataset to cells. The dataset's read counter, cleared at the end of
 * Fill, shows how many records the grid fetched. The last test builds its own chain to control
 * when the grid gets its size.
 */
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/UiTest.h"

namespace {

class DBGridTest : public ui::test::FormTest {
 protected:
  // Record n gets Nr n and Name "K" plus n, so while the first record is on top, grid row r shows
  // record r + 1: row 1 holds 2 and "K2".
  void Fill(int count) {
    ds.FieldDefs().Add("Nr", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.Open();
    for (int i = 1; i <= count; ++i) {
      ds.Append();
      ds.FieldByName("Nr").SetAsInteger(i);
      ds.FieldByName("Name").SetAsString("K" + std::to_string(i));
      ds.Post();
    }
    ds.First();
    source.SetDataSet(&ds);
    grid.resize(400, 300);
    grid.show();
    // Whatever filling cost is left out, so the limits in the tests measure the grid alone.
    ds.reads = 0;
  }

  int Current() { return ds.FieldByName("Nr").AsInteger(); }
  // The Nr shown in the grid's current row.
  std::string ShownCurrent() { return grid.CellText(grid.View().currentIndex().row(), 0); }

  // Members are destroyed in reverse order: the grid goes first, then the source, then the dataset
  // they refer to. Keep this order.
  TVectorDataSet ds;
  TDataSource source;
  TDBGrid grid;
};

TEST_F(DBGridTest, HundredThousandRecordsOpenAndScrollWithoutReadingThemAll) {
  Fill(100000);
  grid.SetDataSource(&source);
  const int rows = grid.VisibleRowCount();
  ASSERT_GT(rows, 3);
  EXPECT_EQ(grid.CellText(0, 0), "1");
  // Rows count from 0: with 12 rows visible, row 11 is the last and shows "K12".
  EXPECT_EQ(grid.CellText(rows - 1, 1), "K" + std::to_string(rows));
  // The limit grows with the rows on screen and not with the 100000 records.
  EXPECT_LE(ds.reads, 4 * rows);

  ui::test::focus(grid.View());
  for (int i = 0; i < 3; ++i) ui::test::press_key(grid.View(), Qt::Key_PageDown);
  // A page is the number of visible rows: with 12 of them, three pages lead from record 1 to
  // record 37.
  EXPECT_EQ(Current(), 1 + 3 * rows);
  EXPECT_EQ(ShownCurrent(), std::to_string(1 + 3 * rows));

  ui::test::press_key(grid.View(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current(), 100000);
  EXPECT_EQ(grid.ScrollBar().value(), grid.ScrollBar().maximum());

  // The scroll bar dragged to the middle jumps there by record number.
  grid.ScrollBar().setValue(49999);
  // The bar counts from 0 and the records from 1, so position 49999 is record 50000.
  EXPECT_EQ(Current(), 50000);
  EXPECT_EQ(ShownCurrent(), "50000");

  ui::test::press_key(grid.View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(grid.ScrollBar().value(), 0);
  EXPECT_LT(ds.reads, 1000) << "a grid reads only what it shows";
}

TEST_F(DBGridTest, WithoutRecordNumbersTheBarShowsTopMiddleAndBottom) {
  Fill(1000);
  // Turned off before the grid gets its source, so the grid meets a dataset without record numbers
  // from the start. The bar then has three positions: 0 for the first record, 1 for somewhere
  // between, 2 for the last.
  ds.sequenced = false;
  grid.SetDataSource(&source);
  QScrollBar& bar = grid.ScrollBar();
  EXPECT_EQ(bar.maximum(), 2);
  EXPECT_EQ(bar.value(), 0);
  ui::test::focus(grid.View());
  ui::test::press_key(grid.View(), Qt::Key_PageDown);
  EXPECT_EQ(bar.value(), 1);
  // Moving the bar to an end is a jump to the last or first record, which needs no record number.
  bar.setValue(2);
  EXPECT_EQ(Current(), 1000);
  EXPECT_EQ(bar.value(), 2);
  bar.setValue(0);
  EXPECT_EQ(Current(), 1);
  EXPECT_LT(ds.reads, 200);
}

TEST_F(DBGridTest, ClicksAndTheWheelMoveTheCurrentRecord) {
  Fill(50);
  grid.SetDataSource(&source);
  // visualRect answers in the viewport's coordinates, so the click and the wheel event go to the
  // viewport and not to the view.
  const QRect third = grid.View().visualRect(grid.View().model()->index(2, 1));
  QTest::mouseClick(grid.View().viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
  EXPECT_EQ(Current(), 3);

  // One wheel notch is an angle of 120, so -240 is two notches down and takes the current record
  // from 3 to 5. The wheel moves the record itself, not just the visible part.
  QWheelEvent down(QPointF(10, 10), grid.View().viewport()->mapToGlobal(QPointF(10, 10)),
                   QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.View().viewport(), &down);
  EXPECT_EQ(Current(), 5);
  ui::test::press_key(grid.View(), Qt::Key_Up);
  EXPECT_EQ(Current(), 4);
}

TEST_F(DBGridTest, ColumnsGiveTitlesAndTheFieldsOrder) {
  Fill(3);
  // The columns reverse the order of the fields. The empty title of the second falls back to its
  // field name, "Nr".
  grid.SetColumns({{"Name", "Kunde", 120, false, {}}, {"Nr", "", 40, false, {}}});
  grid.SetDataSource(&source);
  const QAbstractItemModel& model = *grid.View().model();
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Kunde");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Nr");
  EXPECT_EQ(grid.CellText(1, 0), "K2");
  EXPECT_EQ(grid.View().columnWidth(0), 120);
  grid.View().setColumnWidth(0, 200);  // as the user drags it
  ds.Next();
  EXPECT_EQ(grid.View().columnWidth(0), 200) << "moving keeps the user's width";
}

TEST_F(DBGridTest, CellEntryGoesThroughOnSetTextAndEscapeCancelsTheRecord) {
  Fill(3);
  std::vector<std::string> set_texts;
  // The handler takes over the storing: it gets the text as typed and writes the field itself,
  // which is why the cell later shows "NEU" for the entry "neu".
  ds.FieldByName("Name").OnSetText = [&](TField& f, const std::string& text) {
    set_texts.push_back(text);
    f.SetAsString(UpperCase(text));
  };
  grid.SetDataSource(&source);
  grid.View().setCurrentIndex(grid.View().model()->index(1, 1));
  ui::test::focus(grid.View());
  ui::test::press_key(grid.View(), Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  // Opening the editor moves the focus to it. Were the grid still focused, the keys below would go
  // to the wrong widget, so the test stops here.
  ASSERT_NE(editor, &grid.View());
  QTest::keyClicks(editor, "neu");
  ui::test::press_key(*editor, Qt::Key_Return);
  EXPECT_EQ(set_texts, std::vector<std::string>{"neu"}) << "the editor opens with its text selected";
  // Return puts the entry into the field but does not post the record, so the Escape that follows
  // can still bring back "K2".
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(grid.CellText(1, 1), "NEU");
  ui::test::press_key(grid.View(), Qt::Key_Escape);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(grid.CellText(1, 1), "K2");
}

// Counting sheets are typed cell by cell: a count, Tab, the next. Tab ends
// the entry and moves on as a Tab in the grid does, also past the row's end
// into the next record, and a form's filter on the view sees it; Qt's own
// "edit the next cell" lost its cell when the move changed the record.
TEST_F(DBGridTest, TabEndsAnEntryAndMovesOnAsInTheGrid) {
  Fill(3);
  grid.SetOptions(dgEditing);
  grid.SetDataSource(&source);
  // Static because Qt's message handler is a plain function pointer: the lambda may capture
  // nothing, yet can use a static. It outlives the test, hence the clear.
  static std::vector<std::string> warnings;
  warnings.clear();
  struct TabFilter : QObject {
    int tabs = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) ++tabs;
      // False lets the key travel on to the view; the filter only counts.
      return false;
    }
  } form_filter;
  grid.View().installEventFilter(&form_filter);
  // Column 1 is the last one, so the Tab has to wrap from row 0 to column 0 of row 1.
  grid.View().setCurrentIndex(grid.View().model()->index(0, 1));
  ui::test::focus(grid.View());
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings.push_back(m.toStdString()); });
  // Typing opens the cell's editor with the first key.
  QTest::keyClick(&grid.View(), Qt::Key_N);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, &grid.View());
  // The first key already stands in the editor as "n"; these two complete "neu".
  QTest::keyClicks(editor, "eu");
  ui::test::press_key(*editor, Qt::Key_Tab);
  qInstallMessageHandler(before);
  grid.View().removeEventFilter(&form_filter);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(form_filter.tabs, 1);
  EXPECT_EQ(QApplication::focusWidget(), &grid.View()) << "no editor is left open";
  EXPECT_EQ(grid.View().currentIndex(), grid.View().model()->index(1, 0));
  EXPECT_EQ(Current(), 2);
  // Reading after a return to record 1 shows that the move to record 2 had posted the entry.
  ds.First();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "neu");
}

TEST_F(DBGridTest, DownBelowTheLastRecordStartsANewOneOnlyInAnEditingGrid) {
  Fill(3);
  grid.SetDataSource(&source);
  ds.Last();
  ui::test::focus(grid.View());
  // These options lack dgEditing, so Down on the last record leaves the dataset browsing; with
  // dgEditing the same key inserts.
  grid.SetOptions(dgRowSelect);
  ui::test::press_key(grid.View(), Qt::Key_Down);
  EXPECT_EQ(ds.State(), dsBrowse);
  grid.SetOptions(dgEditing);
  ui::test::press_key(grid.View(), Qt::Key_Down);
  EXPECT_EQ(ds.State(), dsInsert);
  // Three stored records and the new one, which has a row in the grid before it is posted.
  EXPECT_EQ(grid.View().model()->rowCount(), 4);
  // Leaving the untouched new record drops it.
  ui::test::press_key(grid.View(), Qt::Key_Up);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.StoredRows(), 3);
}

TEST_F(DBGridTest, ControlClickSelectsRowsAndColoursFollowTheSelection) {
  Fill(10);
  grid.SetOptions(dgRowSelect | dgMultiSelect);
  grid.OnCellColors = [](const TColumn&, bool selected, TColor& background, TColor& text) {
    if (selected) {
      background = clBlue;
      // A TColor keeps red in its lowest byte, so 0x00FFFF is full red and green without blue.
      text = 0x00FFFF;  // yellow
    }
  };
  grid.SetDataSource(&source);
  // A second click on a row takes it out again: of 1, 3, 1, 4 the rows 3 and 4 remain, which are
  // records 4 and 5.
  for (int row : {1, 3, 1, 4}) {
    const QRect cell = grid.View().visualRect(grid.View().model()->index(row, 0));
    QTest::mouseClick(grid.View().viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
  }
  ASSERT_EQ(grid.SelectedRows().size(), 2u);
  // The selection is kept as bookmarks, and going to one moves the dataset; the First below undoes
  // that before rows are compared.
  ds.GotoBookmark(grid.SelectedRows()[0]);
  EXPECT_EQ(Current(), 4);
  ds.GotoBookmark(grid.SelectedRows()[1]);
  EXPECT_EQ(Current(), 5);
  const QAbstractItemModel& model = *grid.View().model();
  ds.First();
  EXPECT_EQ(model.data(model.index(3, 0), Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
  // Row 2 is not selected, so the handler leaves its colours alone and the default white stays.
  EXPECT_EQ(model.data(model.index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  grid.ClearSelectedRows();
  EXPECT_TRUE(grid.SelectedRows().empty());
}

}  // namespace

namespace {

// A grid inside a window that is sized before the window is shown learns
// how many rows fit only when its view is laid out at the show.
TEST(DBGridInWindow, ShowsEveryRowThatFitsWhenSizedWhileHidden) {
  // There is no fixture here, and a QWidget must not be created before the application object
  // exists.
  ui::test::application();
  TVectorDataSet ds;
  ds.FieldDefs().Add("Nr", ftInteger);
  ds.Open();
  for (int i = 1; i <= 5; ++i) {
    ds.Append();
    ds.FieldByName("Nr").SetAsInteger(i);
    ds.Post();
  }
  ds.First();
  TDataSource source;
  source.SetDataSet(&ds);
  // Declared before its child grid, so the grid is destroyed first. The other way round the window
  // would delete a child that lives on the stack.
  QWidget window;
  TDBGrid grid(&window);
  grid.SetDataSource(&source);
  window.resize(400, 300);
  grid.setGeometry(0, 0, 400, 300);
  window.show();
  ui::test::settle();
  // More rows than records must fit, or a count of 5 below would not prove that each record got a
  // row.
  ASSERT_GT(grid.VisibleRowCount(), 5);
  EXPECT_EQ(grid.View().model()->rowCount(), 5);
  EXPECT_EQ(grid.CellText(4, 0), "5");
}

}  // namespace
