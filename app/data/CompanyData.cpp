#include "app/data/CompanyData.h"

#include <algorithm>

#include "app/data/Datenbank.h"
#include "app/data/RowWrites.h"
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

namespace {

constexpr char primary_key[] = "idxPrimaryKey";

// The table on its primary key, and the key of each row condition selects,
// all read before anything is written.
std::vector<std::vector<TVariant>> keys_where(TVDRTable& table, const std::string& condition) {
  table.SetIndexName(primary_key);
  table.Open();
  std::string fields;
  for (int32_t i = 0; i < table.GetIndexFieldCount(); ++i)
    fields += (fields.empty() ? "[" : ", [") + table.GetIndexField(i).FieldName() + "]";
  const auto query = company_query("SELECT " + fields + " FROM " + table.TableName() + " WHERE (" + condition + ")");
  std::vector<std::vector<TVariant>> keys;
  for (query->Open(); !query->Eof(); query->Next()) {
    std::vector<TVariant> key;
    for (int i = 0; i < query->Fields().Count(); ++i) key.push_back(query->Fields()[i].AsVariant());
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

void update_where(const std::string& table, const std::string& condition,
                  const std::vector<std::pair<std::string, TVariant>>& values) {
  const auto rows = company_table(table);
  for (const std::vector<TVariant>& key : keys_where(*rows, condition)) {
    if (!rows->FindKey(key)) continue;
    rows->Edit();
    for (const auto& [field, value] : values) rows->FieldByName(field).SetAsVariant(value);
    rows->Post();
  }
}

void delete_where(const std::string& table, const std::string& condition) {
  const auto rows = company_table(table);
  for (const std::vector<TVariant>& key : keys_where(*rows, condition))
    if (rows->FindKey(key)) rows->Delete();
}

void copy_rows_by_position(TVDRDataSet& source, TVDRTable& target) {
  const int fields = std::min(source.Fields().Count(), target.Fields().Count());
  write_transaction transaction(target.Database());
  for (source.First(); !source.Eof(); source.Next()) {
    target.Append();
    for (int i = 0; i < fields; ++i) target.Fields()[i].SetValue(source.Fields()[i].AsVariant());
    target.Post();
  }
  transaction.commit();
}

}  // namespace data
