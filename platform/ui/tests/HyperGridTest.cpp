/*
 * Exercises a grid of eight columns and four rows through its stored text, its displayed text and
 * its cell editor, driven by code, keys and mouse. A numeric column adds its prefix for display
 * alone, while an edit starts from the bare number and is stored formatted, after which the
 * fixture records the column and row. The selection callback decides which cells may be entered,
 * so the tests that type select an allowed cell and focus the grid first.
 */
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QTest>

#include "platform/ui/HyperGrid.h"
#include "platform/ui/UiTest.h"

namespace {

// The allocation grid of a payment: headings, invoice rows, last row the
// overpayment; paid and discount (3, 4) editable; 7 hidden.
class HyperGridTest : public ui::test::FormTest {
 protected:
  HyperGridTest() {
    grid.SetColCount(8);
    grid.SetRowCount(4);
    grid.resize(700, 200);
    for (int c = 2; c <= 6; ++c) {
      // Numeric with two decimals, no thousands separator and a prefix; columns 0, 1 and 7 get no
      // format.
      grid.SetColumnFormat(c, {true, 2, false, "€ "});
    }
    grid.SetColumnEditable(3, true);
    grid.SetColumnEditable(4, true);
    grid.SetColWidths(7, 0);
    grid.SetCells(0, 0, "Rechnungsnummer");
    grid.SetCells(0, 3, "Überzahlung");
    grid.OnSelectCell = [this](int col, int row, bool& can_select) {
      // The row count is read at each call, so the last row stays barred if rows are added. Column
      // 7 is allowed here, which leaves its zero width as the reason the arrow keys pass it by.
      can_select = (col == 3 || col == 4 || col == 7) && row < grid.RowCount() - 1;
    };
    grid.OnCellEdited = [this](int col, int row) { edited.emplace_back(col, row); };
    grid.show();
  }

  THyperGrid grid;
  std::vector<std::pair<int, int>> edited;
};

TEST_F(HyperGridTest, HeadingsAndCellsKeepTheirTextNumbersShowThePrefix) {
  grid.SetCells(3, 1, "60,00");
  grid.SetCells(0, 1, "1001");
  grid.SetCells(4, 3, "");
  EXPECT_EQ(grid.Cells(0, 0), "Rechnungsnummer");
  EXPECT_EQ(grid.Cells(3, 1), "60,00");
  EXPECT_EQ(grid.DisplayText(3, 1), "€ 60,00");
  EXPECT_EQ(grid.DisplayText(0, 1), "1001");
  EXPECT_EQ(grid.DisplayText(4, 3), "") << "an empty numeric cell shows no prefix";
  // A new prefix must reach cells that are already filled, without setting their text again.
  grid.SetColumnPrefix(3, "DM ");
  EXPECT_EQ(grid.DisplayText(3, 1), "DM 60,00");
  // Qt's item() takes the row before the column and does not count the heading row, so cell (3, 1)
  // is item(0, 3).
  EXPECT_EQ(grid.item(0, 3)->text(), "DM 60,00");
}

TEST_F(HyperGridTest, EditStartsFromThePlainNumberAndStoresTheEntryFormatted) {
  struct Case {
    const char* cell;
    const char* edit_text;
    const char* typed;
    bool thousands;
    const char* stored;
  };
  // The comma is the decimal sign and the dot groups thousands: "1.234,50" is edited as "1234,5",
  // and typing that back gives "1.234,50" or "1234,50" depending on the flag. Text that is no
  // number counts as 0, both in the cell and as an entry, and blanks around a number are dropped.
  const Case cases[] = {
      {"60,00", "60", "12,5", false, "12,50"},
      {"1.234,50", "1234,5", "1234,5", true, "1.234,50"},
      {"1.234,50", "1234,5", "1234,5", false, "1234,50"},
      {"", "0", "x", false, "0,00"},
      {"abc", "0", " 7 ", false, "7,00"},
      {"-3,10", "-3,1", "-12", false, "-12,00"},
  };
  for (const Case& c : cases) {
    grid.SetColumnFormat(3, {true, 2, c.thousands, "€ "});
    grid.SetCells(3, 1, c.cell);
    EXPECT_EQ(grid.EditText(3, 1), c.edit_text) << c.cell;
    grid.CommitEdit(3, 1, c.typed);
    EXPECT_EQ(grid.Cells(3, 1), c.stored) << c.typed;
  }
  // Every commit is reported once, even the entry "x" that ends up as "0,00".
  EXPECT_EQ(edited.size(), std::size(cases));
}

TEST_F(HyperGridTest, TypingIntoAnEditableCellReplacesItAndReportsTheEdit) {
  grid.SetCells(3, 1, "60,00");
  grid.SelectCell(3, 1);
  ui::test::focus(grid);
  ui::test::press_key(grid, Qt::Key_9);
  // The first key opens an editor that takes the focus, so the following keys must be sent to that
  // widget and no longer to the grid. The 9 replaces "60,00" and the 7 is appended, giving 97.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, &grid);
  ui::test::press_key(*editor, Qt::Key_7);
  ui::test::press_key(*editor, Qt::Key_Return);
  EXPECT_EQ(grid.Cells(3, 1), "97,00");
  EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{3, 1}}));
}

// A window closed by its close box leaves the focus in an open editor: the
// entry is stored as leaving the cell would; without an open editor
// nothing happens.
TEST_F(HyperGridTest, AnEntryStillOpenIsStoredOnRequest) {
  grid.CommitOpenEdit();
  EXPECT_TRUE(edited.empty());
  grid.SetCells(3, 1, "60,00");
  grid.SelectCell(3, 1);
  ui::test::focus(grid);
  ui::test::press_key(grid, Qt::Key_4);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, &grid);
  ui::test::press_key(*editor, Qt::Key_2);
  EXPECT_EQ(grid.Cells(3, 1), "60,00") << "the entry is still in the editor";
  grid.CommitOpenEdit();
  EXPECT_EQ(grid.Cells(3, 1), "42,00");
  EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{3, 1}}));
  grid.CommitOpenEdit();
  EXPECT_EQ(edited.size(), 1u) << "stored once";
}

TEST_F(HyperGridTest, ReadOnlyColumnsTakeNoEntry) {
  grid.SetCells(3, 1, "60,00");
  // The selection callback still allows column 3, so the cell can be selected and only the
  // editable flag keeps the keys from changing it.
  grid.SetColumnEditable(3, false);
  grid.SelectCell(3, 1);
  ui::test::focus(grid);
  ui::test::press_key(grid, Qt::Key_5);
  ui::test::press_key(grid, Qt::Key_Return);
  EXPECT_EQ(grid.Cells(3, 1), "60,00");
  EXPECT_TRUE(edited.empty());
}

TEST_F(HyperGridTest, OnlyAllowedCellsCanBeSelectedByCodeKeysOrMouse) {
  grid.SelectCell(5, 1);
  // Row() is 0 while no cell is selected, so a refused selection leaves it at 0.
  EXPECT_EQ(grid.Row(), 0) << "column 5 may not be selected";
  grid.SelectCell(3, 3);
  EXPECT_EQ(grid.Row(), 0) << "the overpayment row may not be selected";

  grid.SelectCell(3, 1);
  ui::test::focus(grid);
  struct Move {
    int key;
    int col;
    int row;
  };
  // Right skips the columns that may not be selected and the hidden one
  // stays reachable only when visible; Down stops above the last row.
  for (const Move& m : {Move{Qt::Key_Right, 4, 1}, Move{Qt::Key_Right, 4, 1},
                        Move{Qt::Key_Down, 4, 2}, Move{Qt::Key_Down, 4, 2},
                        Move{Qt::Key_Left, 3, 2}, Move{Qt::Key_Left, 3, 2}}) {
    // Each move continues from the cell the previous one reached, so the order of the list
    // matters; a repeated key checks that the selection stays put at the border.
    ui::test::press_key(grid, m.key);
    EXPECT_EQ(grid.Col(), m.col) << m.key;
    EXPECT_EQ(grid.Row(), m.row) << m.key;
  }
  // Model rows leave out the heading, so index(0, 5) is the cell in column 5, row 1. Clicking it
  // is refused and the selection stays in column 3.
  const QRect cell = grid.visualRect(grid.model()->index(0, 5));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(grid.Col(), 3);

  grid.ClearCellSelection();
  EXPECT_EQ(grid.Row(), 0);
  ui::test::press_key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.Col(), 3) << "a key without a cell starts at the first one allowed";
  EXPECT_EQ(grid.Row(), 1);
  grid.ClearCellSelection();
  EXPECT_TRUE(grid.selectedItems().isEmpty());
}

TEST_F(HyperGridTest, HiddenColumnKeepsItsCells) {
  grid.SetCells(7, 1, "40,00");
  EXPECT_TRUE(grid.isColumnHidden(7));
  EXPECT_EQ(grid.ColWidths(7), 0);
  EXPECT_EQ(grid.Cells(7, 1), "40,00");
  // A width of 0 hides the column, and setting a positive width is enough to show it again.
  grid.SetColWidths(7, 50);
  EXPECT_FALSE(grid.isColumnHidden(7));
}

}  // namespace
