/*
 * Unpacks a tracking text into a list, changes or adds one document's quantity and packs the list
 * again.
 */
#include "app/purchasing/Eintraege.h"

#include <vector>

#include "app/data/D1_.h"
#include "app/rules/Tracking.h"

namespace purchasing {

tracking_entries entries_with(std::string_view entries, int nr, double anzahl) {
  Tartausgang items{};
  const int n = makeartausgang(entries, items);
  std::vector<Tartausgangpos> list(items.begin(), items.begin() + n);
  // The pointer stays valid because the list grows only when no entry was found.
  Tartausgangpos* found = nullptr;
  for (Tartausgangpos& item : list)
    if (item.nr == nr) found = &item;
  if (found != nullptr)
    found->anzahl = anzahl;
  else
    list.push_back({nr, anzahl});
  tracking_entries out;
  for (const Tartausgangpos& item : list) {
    if (item.anzahl == 0) continue;
    out.text += rules::tracking_entry(item.nr, item.anzahl);
    ++out.count;
  }
  return out;
}

}  // namespace purchasing
