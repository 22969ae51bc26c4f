/*
 * Links a vertical scroll bar and a dataset both ways, with bar value 0 standing for record 1, and
 * lends a grid another active record while a row is read.
 */
#include "platform/ui/GridSupport.h"

#include <QScrollBar>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"

namespace ui {

RowReader::RowReader(TDataLink& link, int row) : link_(link), saved_(link.ActiveRecord()) {
  link_.SetActiveRecord(row);
}

RowReader::~RowReader() { link_.SetActiveRecord(saved_); }

void show_record_position(QScrollBar& bar, TDataSet& dataset, int page) {
  const int64_t count = dataset.RecordCount();
  const int64_t recno = dataset.RecNo();
  // With 50 records and record 10 active, the range is 0 to 49 and the value 9.
  if (count > 0 && recno > 0) {
    bar.setRange(0, static_cast<int>(count - 1));
    bar.setPageStep(page);
    bar.setValue(static_cast<int>(recno - 1));
  } else {
    bar.setRange(0, 2);
    bar.setPageStep(1);
    bar.setValue(dataset.Bof() ? 0 : (dataset.Eof() ? 2 : 1));
  }
}

void move_to_bar(const QScrollBar& bar, TDataSet& dataset, int value, int page) {
  if (value <= bar.minimum()) {
    dataset.First();
  } else if (value >= bar.maximum()) {
    dataset.Last();
  } else if (const int64_t recno = dataset.RecNo(); recno > 0) {
    const int64_t distance = value + 1 - recno;
    // With page 10 at record 10, value 25 walks 16 records, while value 30 is 21 away and jumps to
    // record 31.
    if (distance > -2 * page && distance < 2 * page) {
      dataset.MoveBy(static_cast<int>(distance));
    } else {
      dataset.SetRecNo(value + 1);
    }
  }
}

}  // namespace ui
