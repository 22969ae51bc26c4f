// What the data-aware grids share: reading a shown row, and the vertical
// scroll bar, which stands for the record number (or, without record
// numbers, for top, somewhere and bottom).
#pragma once

class QScrollBar;
class TDataSet;
class TDataLink;

namespace ui {

// Makes a row of the link's window the dataset's active record while the
// row is read, and the current one again afterwards.
class RowReader {
 public:
  RowReader(TDataLink& link, int row);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

 private:
  TDataLink& link_;
  int saved_;
};

// Puts the bar where the dataset's active record is.
void show_record_position(QScrollBar& bar, TDataSet& dataset, int page);
// Moves the dataset to where the bar was put: near places by walking,
// far ones by record number, the ends by First and Last.
void move_to_bar(const QScrollBar& bar, TDataSet& dataset, int value, int page);

}  // namespace ui
