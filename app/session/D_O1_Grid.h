#pragma once
// The selection window's slot grid: a grid of text cells with one fixed
// header row that paints nothing itself. Every cell is drawn by the owner
// (OnDrawCell), and mouse presses, moves and releases go to the owner too,
// so that the window decides about colours, selection and dragging.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QRect>

class QPainter;
class QMouseEvent;

class TD_O1Grid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  TD_O1Grid(QWidget* parent, std::vector<int> col_widths, int row_height);

  int RowCount() const { return static_cast<int>(cells_.size()); }
  // At least the header row stays.
  void SetRowCount(int rows);
  int ColCount() const { return static_cast<int>(col_widths_.size()); }
  int ColWidth(int col) const { return col_widths_.at(static_cast<size_t>(col)); }
  int RowHeight() const { return row_height_; }

  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::string& text);

  // The selected row; 0 (the header) only while the grid has no data row.
  int Row() const { return row_; }
  // Selects row (clamped to the data rows) and scrolls it into view.
  void SetRow(int row);
  // The first data row shown below the header.
  int TopRow() const;
  // Data rows that fit below the header.
  int VisibleRows() const;

  // The rectangle of a cell in viewport coordinates; empty when the row
  // is scrolled out of view.
  QRect CellRect(int col, int row) const;
  // The row under a viewport point; -1 outside every row.
  int RowAt(QPoint point) const;

  std::function<void(QPainter& painter, int col, int row, const QRect& rect)> OnDrawCell;
  // A press, move or release over the grid; the event is in viewport
  // coordinates.
  std::function<void(QMouseEvent& event)> OnMouseDown;
  std::function<void(QMouseEvent& event)> OnMouseMove;
  std::function<void(QMouseEvent& event)> OnMouseUp;
  std::function<void()> OnDblClick;
  // The selected row changed.
  std::function<void()> OnSelectCell;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void update_scroll_range();

  std::vector<int> col_widths_;
  int row_height_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
};
