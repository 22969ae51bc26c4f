/*
 * Reads whole company tables into sorted lines of text. tables() calls table_rows() for each name
 * and keys the result by table, so two states taken before and after an operation can be compared
 * as plain maps.
 */
#include "app/report/testing/TableDump.h"

#include <algorithm>

#include "app/data/CompanyData.h"
#include "engine/access/VDRQuery.h"

namespace report_test {

std::vector<std::string> table_rows(const std::string& table) {
  std::vector<std::string> rows;
  const auto query = data::company_query("SELECT * FROM " + table);
  for (query->Open(); !query->Eof(); query->Next()) {
    std::string row;
    for (int i = 0; i < query->FieldCount(); ++i) {
      const TField& field = query->Fields()[i];
      row += (i == 0 ? "" : "|") + field.FieldName() + "=" + field.AsString();
    }
    rows.push_back(std::move(row));
  }
  // The query asks for no order, so without sorting two equal tables could compare as different.
  // Equal rows stay as duplicates.
  std::sort(rows.begin(), rows.end());
  return rows;
}

table_state tables(const std::vector<std::string>& names) {
  table_state state;
  for (const std::string& name : names) state[name] = table_rows(name);
  return state;
}

const std::vector<std::string>& sales_tables() {
  static const std::vector<std::string> names = {"VK",    "VKPOS", "VKRECH", "VKLIEF", "VKUST", "VKZST",
                                                 "VKZ",   "VKART", "Kk",     "AEI"};
  return names;
}

}  // namespace report_test
