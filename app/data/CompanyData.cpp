/*
 * Makes query and table components for the open company's database and copies rows between
 * datasets. Both factories go through bind_to_company first and return the component unopened.
 */
#include "app/data/CompanyData.h"

#include <algorithm>

#include "app/data/Datenbank.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"

namespace data {

void bind_to_company(TVDRDataSet& dataset) {
  dataset.SetDatabaseName(Datenbank);
  dataset.SetInMemory(Datenbankmodus == 1);
}

std::unique_ptr<TVDRQuery> company_query(const std::string& sql) {
  auto query = std::make_unique<TVDRQuery>();
  bind_to_company(*query);
  query->SQL().SetText(sql);
  return query;
}

std::unique_ptr<TVDRTable> company_table(const std::string& name) {
  auto table = std::make_unique<TVDRTable>();
  bind_to_company(*table);
  table->SetTableName(name);
  return table;
}

void copy_rows_by_position(TVDRDataSet& source, TVDRTable& target) {
  // With 5 source and 6 target fields, fields 0 to 4 are copied and the last is not assigned.
  const int fields = std::min(source.Fields().Count(), target.Fields().Count());
  // An exception in the loop skips commit, which ends the transaction without the rows.
  write_transaction transaction(target.Database());
  for (source.First(); !source.Eof(); source.Next()) {
    target.Append();
    for (int i = 0; i < fields; ++i) target.Fields()[i].SetValue(source.Fields()[i].AsVariant());
    target.Post();
  }
  transaction.commit();
}

}  // namespace data
