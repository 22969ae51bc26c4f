// The data-aware grid. Like the original grid it keeps only the records it
// shows: its link asks the dataset for as many record buffers as rows fit,
// the Qt model serves exactly those rows, and scrolling moves the dataset
// (one row, a page, or to a record number for the scroll bar), so a grid
// over a large table never reads the records it does not show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QScrollBar>
#include <QTableView>
#include <QWidget>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

struct TColumn {
  std::string FieldName;
  // Empty: the field's display label.
  std::string Title;
  int Width = 64;
  bool ReadOnly = false;
  // Choices offered while editing the cell.
  std::vector<std::string> PickList;
};

enum TDBGridOption : unsigned {
  dgEditing = 1u << 0,
  dgRowSelect = 1u << 1,
  dgMultiSelect = 1u << 2,
};

class TDBGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  // Without columns the grid shows every visible field.
  const std::vector<TColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TColumn> columns);
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);

  // The field of the selected column, or nullptr.
  TField* SelectedField() const;
  int SelectedIndex() const;
  // Multi-select: bookmarks of the selected records, in selection order.
  const std::vector<TBookmark>& SelectedRows() const { return selected_rows_; }
  bool CurrentRowSelected() const;
  void ClearSelectedRows();

  int VisibleRowCount() const;
  // The width its rows get, known as soon as the grid's geometry is set,
  // also before the grid is shown and has laid out its parts.
  int ClientWidth() const;
  QTableView& View() { return view_; }
  QScrollBar& ScrollBar() { return scroll_bar_; }
  // The text shown in a visible row (0 = first shown) and column.
  std::string CellText(int row, int column) const;

  // Colours of a cell; selected is true for the current or a selected row.
  // The cell's row is the dataset's active record while it is asked.
  std::function<void(const TColumn& column, bool selected, TColor& background, TColor& text)>
      OnCellColors;
  std::function<void()> OnDblClick;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Link;
  class Model;
  class Delegate;
  friend class Link;
  friend class Model;
  friend class Delegate;

  // The model follows the link's window of records; the view and the
  // scroll bar follow the active record.
  void Sync();
  void UpdateBufferCount();
  void UpdateScrollBar();
  void ScrollTo(int value);
  void MoveTo(int row);
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void ToggleCurrentRow();
  const TColumn* ColumnAt(int column) const;
  TField* FieldAt(int column) const;
  bool CanEdit(int column) const;

  std::vector<TColumn> columns_;
  // Columns made from the fields when none are given.
  std::vector<TColumn> shown_;
  unsigned options_ = dgEditing;
  std::vector<TBookmark> selected_rows_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<Model> model_;
  QTableView view_;
  QScrollBar scroll_bar_;
  bool syncing_ = false;
  // A cell editor is open.
  bool cell_editing_ = false;
};
