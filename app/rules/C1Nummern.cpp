// The next stored number of a document kind, of sales and purchase
// operations and of payment receipts. Nothing is reserved: the number is
// taken when the caller stores its row.

#include <array>
#include <string_view>

#include "app/data/CompanyData.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"

namespace {

// Highest Nr of a table plus 1; 1 for an empty table.
int next_by_maximum(const std::string& table) {
  const auto query = data::company_query("SELECT MAX(Nr) FROM " + table);
  query->Open();
  return query->Eof() ? 1 : query->Fields()[0].AsInteger() + 1;
}

// Nr of the last row in the table's key order plus 1; 1 for an empty table.
int next_after_last(TVDRTable& table) {
  table.Last();
  return table.IsEmpty() ? 1 : table.FieldByName("Nr").AsInteger() + 1;
}

}  // namespace

int TC1Rules::VKGetNextNr(const std::string& art, int nr) {
  struct kind {
    std::string_view name;
    TVDRTable TC1::*table;
    // Delivery-note and invoice numbers run across all operations.
    const char* numbered_across;
  };
  const std::array<kind, 6> kinds{{{"Angebot", &TC1::VKANG, nullptr},
                                   {"Bestätigung", &TC1::VKBEST, nullptr},
                                   {"Lieferung", &TC1::VKLIEF, "vklief"},
                                   {"Rechnung", &TC1::VKRECH, "vkrech"},
                                   {"EKLieferung", &TC1::EKLIEF, nullptr},
                                   {"EKRechnung", &TC1::EKRECH, nullptr}}};
  for (const kind& k : kinds) {
    if (k.name != art) continue;
    if (nr >= 1) return nr;
    return k.numbered_across ? next_by_maximum(k.numbered_across) : next_after_last(this->*k.table);
  }
  return 0;
}

int TC1Rules::getNextVKNr() { return next_after_last(VK); }

int TC1Rules::getNextEKNr() { return next_after_last(EK); }

int TC1Rules::VKgetNextZNr() { return next_by_maximum("vkzst"); }
