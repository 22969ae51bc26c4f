// The repeating-panel grid: one panel of data-aware controls, repeated for
// each shown record. The controls exist once; they live on the panel of the
// current record, and the other rows are pictures of the same panel showing
// their records. Moving to another row moves the dataset.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/ExtCtrls.h"

class TDBCtrlGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TDBCtrlGrid(QWidget* parent = nullptr);
  ~TDBCtrlGrid() override;

  TDataSource* DataSource() const;
  // The controls of the panel take this source unless they have their own.
  void SetDataSource(TDataSource* source);
  // The panel the form puts the controls of one row on.
  TPanel& Panel() { return panel_; }

  int RowCount() const { return row_count_; }
  // Keeps the panel height; the grid's height follows.
  void SetRowCount(int rows);
  int PanelHeight() const { return panel_height_; }
  // Keeps the row count; the grid's height follows.
  void SetPanelHeight(int height);
  int PanelWidth() const;
  // The row of the current record among the shown ones.
  int PanelIndex() const;

  bool AllowInsert = true;
  bool AllowDelete = true;

  QScrollBar& ScrollBar() { return scroll_bar_; }
  // The picture of a shown row (the current row's is the panel itself).
  QPixmap RowImage(int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class Link;
  friend class Link;

  void Sync();
  void PaintRows();
  void Layout();
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void Move(const std::function<void(TDataSet&)>& move);

  std::unique_ptr<Link> link_;
  TPanel panel_;
  QScrollBar scroll_bar_;
  int row_count_ = 3;
  int panel_height_ = 72;
  std::vector<QPixmap> rows_;
  bool syncing_ = false;
  // A button pressed in the picture of its row, clicked at the release.
  QPointer<QAbstractButton> pressed_button_;
};
