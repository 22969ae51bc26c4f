#pragma once
// The entries of a position's tracking field (receipts or invoices) with
// one document's quantity changed: what the goods receipt and the incoming
// invoice write and check against the field's size before they book.

#include <string>
#include <string_view>

namespace purchasing {

struct tracking_entries {
  std::string text;
  int count = 0;
};
// The entries with the quantity of document nr set to anzahl (the last
// entry of that number), or (nr, anzahl) appended; entries of quantity 0
// are dropped.
tracking_entries entries_with(std::string_view entries, int nr, double anzahl);

}  // namespace purchasing
