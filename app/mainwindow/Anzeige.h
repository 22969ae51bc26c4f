#pragma once
// Switches a table's display off while it lives, also when a step in
// between fails.

#include "platform/db/DB.h"

namespace mainwindow {

class anzeige_aus {
 public:
  explicit anzeige_aus(TDataSet& table) : table_(table) { table_.DisableControls(); }
  ~anzeige_aus() { table_.EnableControls(); }
  anzeige_aus(const anzeige_aus&) = delete;
  anzeige_aus& operator=(const anzeige_aus&) = delete;

 private:
  TDataSet& table_;
};

}  // namespace mainwindow
