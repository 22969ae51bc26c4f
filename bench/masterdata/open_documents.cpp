// Rebuilding the list of open sales operations over 10,000 operations of
// five positions each: a third not delivered, a third delivered and
// invoiced but unpaid, a third finished and paid (three made through the
// rules, the rest copies of their rows). Prints the milliseconds per
// rebuild and checks the count listed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/masterdata/OffeneVorgaenge.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int operations = 10000;
constexpr int positions = 5;
constexpr int rebuilds = 3;
constexpr int customer = 1;

std::string article(int p) { return "B" + std::to_string(p) + "*0000*0000"; }

// Operation vg of the kind vg % 3: 0 nothing delivered, 1 delivered and
// invoiced but half unpaid, 2 finished and paid; made through the rules.
void template_operation(TC1& c1, int vg) {
  rules::testing::add_operation(c1, vg);
  c1.VK.Edit();
  c1.VK.FieldByName("Kunde").SetAsInteger(customer);
  c1.VK.Post();
  std::vector<int> indexes;
  for (int p = 1; p <= positions; ++p) indexes.push_back(rules::testing::add_position(c1, vg, 1, "", article(p), 2, 10));
  c1.VKaddBestellung(vg);
  if (vg % 3 == 0) return;
  for (const int index : indexes) rules::testing::set_current_quantity(c1, vg, index, 2);
  c1.VKaddLieferung(vg, vg);
  for (const int index : indexes) rules::testing::set_current_quantity(c1, vg, index, 2);
  c1.VKaddRechnung(vg, vg);
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vg);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(vg);
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 1, 1));
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(100);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(vg % 3 == 1 ? 50 : 100);
  c1.VKRECH.Post();
}

// The rows of a template operation in one table, field by field; the
// fields named in keys take the copy's operation number.
struct template_rows {
  TVDRTable* table;
  std::vector<std::string> keys;
  std::vector<std::vector<std::pair<std::string, TVariant>>> rows;
};

template_rows read_rows(TVDRTable& table, const std::string& name, const std::string& key,
                        std::vector<std::string> keys, int vg) {
  template_rows result{&table, std::move(keys), {}};
  const auto query = data::company_query("SELECT * FROM " + name + " WHERE " + key + "=" + std::to_string(vg));
  query->Open();
  for (; !query->Eof(); query->Next()) {
    auto& row = result.rows.emplace_back();
    for (int i = 0; i < query->FieldCount(); ++i) {
      const TField& field = query->Fields()[i];
      if (field.DataType() != ftAutoInc) row.emplace_back(field.FieldName(), field.Value());
    }
  }
  return result;
}

void copy_rows(const template_rows& from, int vg) {
  for (const auto& row : from.rows) {
    from.table->Append();
    for (const auto& [name, value] : row) {
      const bool key = std::find(from.keys.begin(), from.keys.end(), name) != from.keys.end();
      from.table->FieldByName(name).SetAsVariant(key ? TVariant(vg) : value);
    }
    from.table->Post();
  }
}

// Three operations are made through the rules; the others copy their rows.
void seed(TC1& c1) {
  // One commit for the seed keeps the bench short; the rebuild is what is timed.
  data::write_transaction transaction(c1.transaction_database());
  for (int p = 1; p <= positions; ++p) rules::testing::add_stock(c1, article(p), 1e9);
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(customer);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Name1").SetAsString("Kunde");
  c1.KK.Post();
  std::vector<std::vector<template_rows>> templates;
  for (int vg = 1; vg <= 3; ++vg) {
    template_operation(c1, vg);
    templates.push_back({read_rows(c1.VK, "vk", "nr", {"Nr"}, vg), read_rows(c1.VKPOS, "vkpos", "nr", {"Nr"}, vg),
                         read_rows(c1.VKART, "vkart", "vk", {"VK"}, vg),
                         read_rows(c1.VKRECH, "vkrech", "vorgang", {"Vorgang", "Nr"}, vg)});
  }
  for (int vg = 4; vg <= operations; ++vg)
    for (const template_rows& rows : templates[static_cast<size_t>((vg - 1) % 3)]) copy_rows(rows, vg);
  transaction.commit();
}

}  // namespace

int main() {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  std::printf("Open sales operations over %d operations x %d positions\n", operations, positions);
  const auto seeded = clock_type::now();
  seed(c1);
  std::printf("seed %.1f s\n", std::chrono::duration<double>(clock_type::now() - seeded).count());
  TVDRTable work;
  masterdata::arbeitstabelle_oeffnen(work, masterdata::offene_ausgaenge);
  int rows = 0;
  for (int i = 0; i < rebuilds; ++i) {
    const auto start = clock_type::now();
    masterdata::offene_vorgaenge_aufbauen(work, masterdata::offene_ausgaenge);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    rows = 0;
    for (work.First(); !work.Eof(); work.Next()) ++rows;
    std::printf("rebuild %d: %9.1f ms | %d rows\n", i + 1, ms, rows);
  }
  work.Close();
  work.DeleteTable();
  // Not delivered and unpaid operations are listed, finished ones not.
  const int expected = operations / 3 + (operations + 2) / 3;
  if (rows == expected) return 0;
  std::printf("expected %d rows\n", expected);
  return 1;
}
