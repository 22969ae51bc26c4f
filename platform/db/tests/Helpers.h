/*
 * Overrides the notification hooks of TDataLink so that each call adds one to its own counter.
 * With reset() before a step, the counters afterwards show what that step caused, and a total() of
 * zero shows that it told nothing.
 */
#pragma once
// A data link that counts what it is told.

#include "platform/db/DataSource.h"

namespace dbtest {

class counting_link : public TDataLink {
 public:
  int active_changes = 0;
  int dataset_changes = 0;
  int scrolls = 0;
  int record_changes = 0;
  int editing_changes = 0;
  int total() const {
    return active_changes + dataset_changes + scrolls + record_changes + editing_changes;
  }
  void reset() {
    active_changes = dataset_changes = scrolls = record_changes = editing_changes = 0;
  }

 protected:
  void ActiveChanged() override { ++active_changes; }
  void DataSetChanged() override { ++dataset_changes; }
  void DataSetScrolled(int) override { ++scrolls; }
  void RecordChanged(TField*) override { ++record_changes; }
  void EditingChanged() override { ++editing_changes; }
};

}  // namespace dbtest
