#pragma once
// Connecting TB1's display and entry events to the fields they serve,
// and small helpers its rules share.

#include <span>

#include "app/data/B1_.h"
#include "app/data/C1_.h"

namespace data {

struct text_events {
  TVDRTable TB1::*table;
  const char* field;
  void (TB1::*get)(TField&, std::string&, bool);
  void (TB1::*set)(TField&, const std::string&);
};

// Installs each entry's events (a null member leaves that event unset).
void connect_text_events(TB1& module, std::span<const text_events> entries);

// Holds a flag set for a scope.
class flag_scope {
 public:
  explicit flag_scope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~flag_scope() { flag_ = saved_; }
  flag_scope(const flag_scope&) = delete;
  flag_scope& operator=(const flag_scope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Puts the table into edit unless it is already editing or inserting.
inline void edit_if_needed(TDataSet& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

// What a position shows of an article that is not known, and the least
// price a position may carry.
inline constexpr const char* unknown_name = "unbekannt";
inline constexpr double least_price = 0.0001;

// An operation's totals from its VAT groups: the net amounts of all groups
// and the VAT of groups 1 to 12, each rounded, and their sum.
void show_operation_totals(TDataSet& header, const Tgposarray& groups);

// Deletes every row the table shows, with the rows' delete events.
inline void delete_all(TDataSet& table) {
  if (table.IsEmpty()) return;
  table.First();
  while (!table.IsEmpty()) table.Delete();
}

}  // namespace data
