/*
 * Finds a table by linear, case-sensitive scan: "KK" matches, "Kk" gives nullptr.
 */
#include "app/data/CompanySchema.h"

namespace data {

const table_layout* find_table_layout(std::string_view upper_name) {
  for (const table_layout& table : company_tables())
    if (table.name == upper_name) return &table;
  return nullptr;
}

}  // namespace data
