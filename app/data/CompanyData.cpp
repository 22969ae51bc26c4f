#include "app/data/CompanyData.h"

#include "app/data/Datenbank.h"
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

}  // namespace data
