/*
 * Shows a scrolling table whose header, row 0, stays at the top while the data rows from 1 on move
 * beneath it. Scrolling goes by whole rows: the scroll bar's value counts the data rows hidden
 * above, TopRow turns it into a row number, and CellRect, RowAt and painting start from that.
 * After construction the selection changes only in SetRow, so the keys and SetRowCount go through
 * it. Cell and SetCell throw for a row or column that does not exist.
 */
#include "app/session/D_O1_Grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <numeric>

#include "platform/ui/Forms.h"

namespace {
// The page keys move by this fixed count, not by the rows on screen; SetRow clamps whatever
// overshoots.
constexpr int kPageRows = 20;
}  // namespace

TD_O1Grid::TD_O1Grid(QWidget* parent, std::vector<int> col_widths, int row_height)
    : QAbstractScrollArea(parent), col_widths_(std::move(col_widths)), row_height_(row_height) {
  cells_.assign(1, std::vector<std::string>(col_widths_.size()));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
}

void TD_O1Grid::SetRowCount(int rows) {
  rows = std::max(rows, 1);
  cells_.resize(static_cast<size_t>(rows), std::vector<std::string>(col_widths_.size()));
  // Growing from the bare header selects row 1. Shrinking below the selection moves it to the new
  // last row: row 8 becomes 4 when 5 rows remain.
  if (row_ >= rows || (row_ == 0 && rows > 1)) SetRow(row_);
  update_scroll_range();
  viewport()->update();
}

std::string TD_O1Grid::Cell(int col, int row) const {
  return cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
}

void TD_O1Grid::SetCell(int col, int row, const std::string& text) {
  std::string& cell = cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
  if (cell == text) return;
  cell = text;
  viewport()->update();
}

void TD_O1Grid::SetRow(int row) {
  const int clamped = RowCount() > 1 ? std::clamp(row, 1, RowCount() - 1) : 0;
  const bool changed = clamped != row_;
  row_ = clamped;
  if (row_ > 0) {
    const int top = TopRow();
    if (row_ < top) verticalScrollBar()->setValue(row_ - 1);
    // With 9 visible rows, row 15 needs the value 6: the top row becomes 7 and row 15 is the last
    // full one.
    if (row_ >= top + VisibleRows()) verticalScrollBar()->setValue(row_ - VisibleRows());
  }
  viewport()->update();
  // row_ is stored before the call, so a handler that asks Row() sees the new row. Selecting the
  // same row again is not reported.
  if (changed && OnSelectCell) ui::guarded(OnSelectCell);
}

int TD_O1Grid::TopRow() const { return 1 + verticalScrollBar()->value(); }

int TD_O1Grid::VisibleRows() const {
  // From the grid's own height: the viewport is laid out only when shown.
  return std::max(1, (height() - 2 * frameWidth()) / row_height_ - 1);
}

QRect TD_O1Grid::CellRect(int col, int row) const {
  int y = 0;
  if (row > 0) {
    const int index = row - TopRow();
    if (index < 0 || index >= VisibleRows() + 1) return {};
    y = (index + 1) * row_height_;
  }
  const int x = std::accumulate(col_widths_.begin(), col_widths_.begin() + col, 0);
  return QRect(x, y, col_widths_.at(static_cast<size_t>(col)), row_height_);
}

int TD_O1Grid::RowAt(QPoint point) const {
  if (point.y() < 0) return -1;
  const int slot = point.y() / row_height_;
  if (slot == 0) return 0;
  const int row = TopRow() + slot - 1;
  return row < RowCount() ? row : -1;
}

void TD_O1Grid::update_scroll_range() {
  // With 31 rows and 9 visible, 30 - 9 = 21 is the largest scroll value; the top row is then 22
  // and row 30 sits at the bottom.
  const int hidden = std::max(0, RowCount() - 1 - VisibleRows());
  verticalScrollBar()->setRange(0, hidden);
  verticalScrollBar()->setPageStep(VisibleRows());
}

void TD_O1Grid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
  const int last = std::min(RowCount() - 1, TopRow() + VisibleRows());
  std::vector<int> rows{0};
  for (int row = TopRow(); row <= last; ++row) rows.push_back(row);
  for (int row : rows) {
    for (int col = 0; col < ColCount(); ++col) {
      const QRect rect = CellRect(col, row);
      if (rect.isEmpty() || !OnDrawCell) continue;
      // Whatever pen, font or clip the owner sets is undone by restore, so it cannot leak into the
      // grid lines or the next cell.
      painter.save();
      painter.setClipRect(rect);
      OnDrawCell(painter, col, row, rect);
      painter.restore();
      // Grid lines, as a plain string grid has them.
      painter.setPen(QColor(192, 192, 192));
      painter.drawLine(rect.topRight(), rect.bottomRight());
      painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
  }
}

void TD_O1Grid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_range();
}

void TD_O1Grid::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) ui::guarded([&] { OnMouseDown(*event); });
}

void TD_O1Grid::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) ui::guarded([&] { OnMouseMove(*event); });
}

void TD_O1Grid::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) ui::guarded([&] { OnMouseUp(*event); });
}

void TD_O1Grid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && RowAt(event->position().toPoint()) > 0 && OnDblClick) {
    ui::guarded(OnDblClick);
  }
}

void TD_O1Grid::keyPressEvent(QKeyEvent* event) {
  const int last = RowCount() - 1;
  switch (event->key()) {
    case Qt::Key_Down: SetRow(std::min(row_ + 1, last)); break;
    case Qt::Key_Up: SetRow(std::max(row_ - 1, 1)); break;
    case Qt::Key_Home: SetRow(1); break;
    case Qt::Key_End: SetRow(last); break;
    case Qt::Key_PageUp: SetRow(row_ - kPageRows); break;
    case Qt::Key_PageDown: SetRow(row_ + kPageRows); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}
