// An editable grid with typed columns, filled by code: row 0 holds the
// headings, rows from 1 the data. A numeric column shows its numbers with a
// prefix (a currency name), a fixed number of decimals and optional
// thousands grouping; editing such a cell starts from the plain number and
// stores the entry formatted again. A column of width 0 is hidden but keeps
// its cells.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTableWidget>

#include "platform/ui/Controls.h"

class THyperGrid : public QTableWidget {
  Q_OBJECT

 public:
  struct TColumnFormat {
    bool Numeric = false;
    int Decimals = 2;
    bool Thousands = false;
    std::string Prefix;
  };

  explicit THyperGrid(QWidget* parent = nullptr);

  int ColCount() const { return columnCount(); }
  void SetColCount(int count);
  // Rows including the heading row.
  int RowCount() const { return rowCount() + 1; }
  void SetRowCount(int count);
  std::string Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);

  const TColumnFormat& ColumnFormat(int col) const { return formats_.at(col); }
  void SetColumnFormat(int col, TColumnFormat format);
  void SetColumnPrefix(int col, std::string prefix);
  bool ColumnEditable(int col) const { return editable_.at(col); }
  // Editable columns take the window colour, the others the button face.
  void SetColumnEditable(int col, bool editable);
  // A column whose cells are chosen from a drop-down list, without free
  // text; an empty list makes it a text column again.
  void SetColumnPickList(int col, std::vector<std::string> items);
  const std::vector<std::string>& ColumnPickList(int col) const { return pick_lists_.at(col); }

  // The selected cell; row 0 when nothing is selected.
  int Col() const;
  int Row() const;
  // Selects one cell, when OnSelectCell allows it.
  void SelectCell(int col, int row);
  void ClearCellSelection();

  // The text an editor starts with for a cell: for numeric columns the
  // plain number without grouping, "0" when the cell holds no number.
  std::string EditText(int col, int row) const;
  // Stores what was typed into a cell (numeric columns formatted) and
  // reports it through OnCellEdited.
  void CommitEdit(int col, int row, const std::string& typed);
  // The cell as shown: prefix and number for numeric columns.
  std::string DisplayText(int col, int row) const;
  // Stores the entry of a cell editor still open, as leaving the cell
  // does; for a window closed while the focus is still in the editor.
  void CommitOpenEdit();

  // Asked before a cell becomes the selected one.
  std::function<void(int col, int row, bool& can_select)> OnSelectCell;
  // After an entry was stored in a cell.
  std::function<void(int col, int row)> OnCellEdited;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Delegate;

  bool Selectable(int col, int row) const;
  QTableWidgetItem& Item(int col, int row);
  void Refresh(int col, int row);
  std::string Format(int col, double value) const;

  std::vector<TColumnFormat> formats_;
  std::vector<bool> editable_;
  std::vector<std::vector<std::string>> pick_lists_;
  std::vector<int> widths_;
  // The editor the delegate made last; gone once the view deleted it.
  QPointer<QWidget> editor_;
};
