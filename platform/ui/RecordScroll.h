// The vertical scroll bar of the data-aware grids. With record numbers it
// stands for the record number; without, for top, somewhere and bottom.
#pragma once

class QScrollBar;
class TDataSet;

namespace ui {

// Puts the bar where the dataset's active record is.
void show_record_position(QScrollBar& bar, TDataSet& dataset, int page);
// Moves the dataset to where the bar was put: near places by walking,
// far ones by record number, the ends by First and Last.
void move_to_bar(const QScrollBar& bar, TDataSet& dataset, int value, int page);

}  // namespace ui
