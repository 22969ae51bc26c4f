/*
 * Shows an editable table in which stored and shown text are kept apart: the raw text of a data
 * cell lives under Qt::UserRole, and Refresh builds the visible text, flags, alignment and colour
 * from it and the column's settings. An edit takes its starting text from EditText and comes back
 * through CommitEdit, SetCells and Refresh, after which OnCellEdited is told. Callers count the
 * heading as row 0, so data row r is Qt row r - 1. SetColCount must come before the per-column
 * setters, which index vectors it sizes.
 */
#include "platform/ui/HyperGrid.h"

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "platform/rtl/Format.h"

namespace {

QString qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string us(const QString& text) { return text.toUtf8().toStdString(); }

// A cell's number: blanks and grouping dots are ignored.
bool parse_number(const std::string& text, double& value) {
  std::string plain;
  for (const char c : text) {
    if (c != ' ' && c != rtl::format_settings().ThousandSeparator) plain += c;
  }
  // Text made only of blanks and separators counts as no number; "1 234" is read as 1234.
  return !plain.empty() && TryStrToFloat(plain, value);
}

}  // namespace

// Routes editing through the grid instead of the model, so an editor never sees the prefix in the
// shown text, and adds 1 to Qt's row to get the grid's.
class THyperGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(THyperGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const std::vector<std::string>& items = grid_.ColumnPickList(index.column());
    QWidget* editor = nullptr;
    if (items.empty()) {
      // Refresh fills cells by setText, so their edit value is a string and Qt makes a line edit,
      // which the casts below rely on.
      editor = QStyledItemDelegate::createEditor(parent, option, index);
    } else {
      auto* combo = new QComboBox(parent);  // the view owns its editors
      for (const std::string& item : items) combo->addItem(qs(item));
      editor = combo;
    }
    // Remembered so that CommitOpenEdit can reach the editor; the QPointer turns null once the
    // view deletes it.
    grid_.editor_ = editor;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = qs(grid_.EditText(index.column(), index.row() + 1));
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A text missing from the list gives index -1, which opens the combo with nothing chosen.
      combo->setCurrentIndex(combo->findText(text));
      return;
    }
    static_cast<QLineEdit*>(editor)->setText(text);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* combo = qobject_cast<QComboBox*>(editor);
    const QString text = combo != nullptr ? combo->currentText() : static_cast<QLineEdit*>(editor)->text();
    grid_.CommitEdit(index.column(), index.row() + 1, us(text));
  }

 private:
  THyperGrid& grid_;
};

THyperGrid::THyperGrid(QWidget* parent) : QTableWidget(parent) {
  setItemDelegate(new Delegate(*this));  // owned by the grid as its Qt parent
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  verticalHeader()->hide();
}

void THyperGrid::SetColCount(int count) {
  setColumnCount(count);
  formats_.resize(count);
  editable_.resize(count, false);
  pick_lists_.resize(count);
  widths_.resize(count, 64);
  for (int c = 0; c < count; ++c) {
    // A column without a heading item would show Qt's own column number; an empty item keeps the
    // heading blank.
    if (horizontalHeaderItem(c) == nullptr) setHorizontalHeaderItem(c, new QTableWidgetItem());
  }
}

void THyperGrid::SetRowCount(int count) {
  const int old = rowCount();
  // A count of 1 or 0 leaves only the heading, and RowCount then still returns 1.
  setRowCount(std::max(count - 1, 0));
  // Only the added rows need their flags and colours set: going from 3 rows to 5 refreshes rows 3
  // and 4.
  for (int r = old + 1; r < count; ++r) {
    for (int c = 0; c < columnCount(); ++c) Refresh(c, r);
  }
}

QTableWidgetItem& THyperGrid::Item(int col, int row) {
  QTableWidgetItem* existing = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  if (existing != nullptr) return *existing;
  auto* created = new QTableWidgetItem();  // the table owns its items
  if (row == 0) {
    setHorizontalHeaderItem(col, created);
  } else {
    setItem(row - 1, col, created);
  }
  return *created;
}

std::string THyperGrid::Cells(int col, int row) const {
  const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  if (cell == nullptr) return {};
  return us(cell->data(row == 0 ? Qt::DisplayRole : Qt::UserRole).toString());
}

void THyperGrid::SetCells(int col, int row, const std::string& text) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return;
  if (row == 0) {
    Item(col, 0).setText(qs(text));
    return;
  }
  // Store before refreshing, because Refresh reads this role back through Cells to build the shown
  // text.
  Item(col, row).setData(Qt::UserRole, qs(text));
  Refresh(col, row);
}

std::string THyperGrid::DisplayText(int col, int row) const {
  const std::string text = Cells(col, row);
  const TColumnFormat& format = formats_.at(col);
  // An empty numeric cell stays blank instead of showing a lone prefix.
  if (row == 0 || !format.Numeric || text.empty()) return text;
  return format.Prefix + text;
}

void THyperGrid::Refresh(int col, int row) {
  if (row == 0) return;
  QTableWidgetItem& cell = Item(col, row);
  cell.setText(qs(DisplayText(col, row)));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable_.at(col)) flags |= Qt::ItemIsEditable;
  cell.setFlags(flags);
  cell.setTextAlignment(formats_.at(col).Numeric ? Qt::AlignRight | Qt::AlignVCenter
                                                 : Qt::AlignLeft | Qt::AlignVCenter);
  cell.setBackground(palette().color(editable_.at(col) ? QPalette::Base : QPalette::Button));
}

int THyperGrid::ColWidths(int col) const { return widths_.at(col); }

void THyperGrid::SetColWidths(int col, int width) {
  // The width is kept here even when it is 0, so ColWidths returns what was last set, not what the
  // header measures.
  widths_.at(col) = width;
  setColumnHidden(col, width <= 0);
  if (width > 0) setColumnWidth(col, width);
}

void THyperGrid::SetColumnFormat(int col, TColumnFormat format) {
  formats_.at(col) = std::move(format);
  // This redraws prefix and alignment but leaves the stored text alone; new decimals or grouping
  // apply when a cell is next committed.
  for (int r = 1; r < RowCount(); ++r) Refresh(col, r);
}

void THyperGrid::SetColumnPrefix(int col, std::string prefix) {
  TColumnFormat format = formats_.at(col);
  format.Prefix = std::move(prefix);
  SetColumnFormat(col, std::move(format));
}

void THyperGrid::SetColumnEditable(int col, bool editable) {
  editable_.at(col) = editable;
  for (int r = 1; r < RowCount(); ++r) Refresh(col, r);
}

void THyperGrid::SetColumnPickList(int col, std::vector<std::string> items) {
  pick_lists_.at(col) = std::move(items);
}

std::string THyperGrid::Format(int col, double value) const {
  const TColumnFormat& format = formats_.at(col);
  std::string pattern = format.Thousands ? "#,##0" : "0";
  // Thousands with 2 decimals gives "#,##0.00"; with 0 decimals the pattern has no decimal point.
  if (format.Decimals > 0) pattern += "." + std::string(format.Decimals, '0');
  return FormatFloat(pattern, value);
}

std::string THyperGrid::EditText(int col, int row) const {
  const std::string text = Cells(col, row);
  if (!formats_.at(col).Numeric) return text;
  double value = 0;
  return parse_number(text, value) ? FloatToStr(value) : "0";
}

void THyperGrid::CommitEdit(int col, int row, const std::string& typed) {
  if (formats_.at(col).Numeric) {
    double value = 0;
    // An entry that is no number counts as 0.
    if (!parse_number(typed, value)) value = 0;
    SetCells(col, row, Format(col, value));
  } else {
    SetCells(col, row, typed);
  }
  // Called after the store, so the handler reads the new text through Cells. SetCells called
  // directly does not report.
  if (OnCellEdited) OnCellEdited(col, row);
}

void THyperGrid::CommitOpenEdit() {
  if (state() != EditingState || editor_ == nullptr) return;
  // The entry must be committed while the editor still exists, since closing it releases it.
  QWidget* editor = editor_;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// The upper row limit is left to the callers. One key press can ask OnSelectCell about many cells,
// so an answer does not mean that the cell becomes selected.
bool THyperGrid::Selectable(int col, int row) const {
  if (row < 1 || col < 0 || col >= ColCount()) return false;
  bool can_select = true;
  if (OnSelectCell) OnSelectCell(col, row, can_select);
  return can_select;
}

int THyperGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : 0; }
int THyperGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() + 1 : 0; }

void THyperGrid::SelectCell(int col, int row) {
  if (!Selectable(col, row) || row >= RowCount()) return;
  setCurrentCell(row - 1, col);
}

void THyperGrid::ClearCellSelection() {
  clearSelection();
  // Clearing the selection leaves the current index in place; Col and Row read that index, so it
  // must be made invalid for Row to return 0.
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

QModelIndex THyperGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex start = currentIndex();
  int dc = 0;
  int dr = 0;
  switch (action) {
    case MoveUp: dr = -1; break;
    case MoveDown: dr = 1; break;
    case MoveLeft:
    case MovePrevious: dc = -1; break;
    case MoveRight:
    case MoveNext: dc = 1; break;
    // Page, Home and End moves take Qt's target if it may be selected; otherwise the cursor stays,
    // without looking for a neighbour.
    default: {
      const QModelIndex moved = QTableWidget::moveCursor(action, modifiers);
      return moved.isValid() && Selectable(moved.column(), moved.row() + 1) ? moved : start;
    }
  }
  if (!start.isValid()) {
    // Entering the grid lands on the first cell that may be selected.
    for (int row = 0; row < rowCount(); ++row) {
      for (int col = 0; col < columnCount(); ++col) {
        if (!isColumnHidden(col) && Selectable(col, row + 1)) return model()->index(row, col);
      }
    }
    return {};
  }
  // Walk in the direction of the key to the next cell that may be selected.
  int col = start.column() + dc;
  int row = start.row() + dr;
  // Exactly one of dc and dr is nonzero here, so the walk ends at an edge. From column 1, with 2
  // hidden and 3 refused, a right key lands on 4. Reaching the edge keeps the old cell, and Tab
  // does not wrap to the next row.
  while (col >= 0 && col < columnCount() && row >= 0 && row < rowCount()) {
    if (!isColumnHidden(col) && Selectable(col, row + 1)) return model()->index(row, col);
    col += dc;
    row += dr;
  }
  return start;
}

QItemSelectionModel::SelectionFlags THyperGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  if (index.isValid() && !Selectable(index.column(), index.row() + 1)) {
    // A refused cell leaves the existing selection as it was instead of clearing it.
    return QItemSelectionModel::NoUpdate;
  }
  return QTableWidget::selectionCommand(index, event);
}

bool THyperGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // An invalid index goes on to Qt's own handling, and the check also keeps at() from being called
  // with column -1.
  if (index.isValid() &&
      (!Selectable(index.column(), index.row() + 1) || !editable_.at(index.column()))) {
    return false;
  }
  return QTableWidget::edit(index, trigger, event);
}

void THyperGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The press is dropped here because selectionCommand only guards the selection; the base class
  // would still move the current index.
  if (index.isValid() && !Selectable(index.column(), index.row() + 1)) return;
  QTableWidget::mousePressEvent(event);
}

// Enter opens the cell's editor as F2 does; in the editor it stores the entry.
void THyperGrid::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // When edit refuses, as for a read-only column, Enter falls through to the base class like other
  // keys.
  if (enter && state() != EditingState && currentIndex().isValid() &&
      edit(currentIndex(), EditKeyPressed, event)) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}
