/*
 * Builds small in-memory tables from literal cells and turns an operator's result into strings
 * that a test can compare. Condition, Column and Fields make the parsed pieces that operators
 * take, Table makes their input and Rows reads their output. For whole queries, test_tables stands
 * behind the interface through which statements open tables; it keeps each table's definition so
 * that a table already in use can be built a second time.
 */
#pragma once
// Small stored tables for the operator tests and the rows an operator gives.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ops/VDRAO.h"
#include "engine/sql/statements/VDRSQLComponents.h"
#include "engine/sql/statements/VDRSQLSelect.h"
#include "engine/sql/tests/sql_test_support.h"

namespace aotest {

using cell = std::variant<std::monostate, int32_t, std::string>;  // monostate: null

// A stored table: column names, integer columns unless given as text.
inline std::unique_ptr<vdr::memory_result> Table(const std::vector<std::string>& Columns,
                                                 const std::vector<std::vector<cell>>& Rows) {
  std::vector<vdr::ao_table::column> Definition;
  for (size_t k = 0; k < Columns.size(); ++k) {
    // The first row alone decides the type: text there makes a string column of size 20, while an
    // integer, a null or a table without rows makes an integer column. A text column therefore
    // needs text in its first row.
    const bool Text = !Rows.empty() && std::holds_alternative<std::string>(Rows[0][k]);
    Definition.push_back({Columns[k], Text ? aftString : aftInteger, Text ? 20 : 0});
  }
  auto T = std::make_unique<vdr::memory_result>(std::move(Definition));
  for (const auto& Row : Rows) {
    std::vector<TVDRVariant> Values(Row.size());
    for (size_t k = 0; k < Row.size(); ++k) {
      // A cell that is neither integer nor text is null, and its value still gets the base type of
      // the column it stands in.
      if (const auto* I = std::get_if<int32_t>(&Row[k])) Values[k].SetAsInteger(*I);
      else if (const auto* S = std::get_if<std::string>(&Row[k])) Values[k].SetAsAnsiString(*S);
      else Values[k].SetNull(AdvancedFieldTypeToBaseFieldType(T->Field(static_cast<int32_t>(k)).Type));
    }
    T->Append(std::move(Values));
  }
  return T;
}

// The visible columns of each row, "a|b", in the operator's order.
inline std::vector<std::string> Rows(TVDRAO& AO) {
  // The operator's own result order is used when it has one; otherwise the fields are taken as
  // they stand, without the hidden ones.
  std::vector<int32_t> Columns = AO.ResultFieldsOrder();
  if (Columns.empty())
    for (int32_t k = 0; k < AO.FieldCount(); ++k)
      if (!AO.Link(k).IsHidden) Columns.push_back(k);
  std::vector<std::string> Result;
  for (AO.First(); !AO.GetEof(); AO.Next()) {
    std::string Row;
    for (size_t k = 0; k < Columns.size(); ++k) {
      TVDRVariant V;
      AO.GetFieldValue(V, Columns[k], true);
      Row += (k ? "|" : "") + sqltest::Text(V);
    }
    Result.push_back(Row);
  }
  return Result;
}

// For comparisons where the row order does not matter. The list is taken by value, so the caller's
// keeps its order.
inline std::vector<std::string> Sorted(std::vector<std::string> Rows) {
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// Sql is the text of one condition alone. The lexer is moved to its first command before the
// expression parser reads from it.
inline std::unique_ptr<TVDRExpression> Condition(const std::string& Sql) {
  TVDRLexer L(Sql, nullptr, false);
  L.GetNextCommand();
  auto E = std::make_unique<TVDRExpression>();
  E->ParseForBooleanExpression(nullptr, L);
  return E;
}

inline TVDRSelectListItem Column(const std::string& Table, const std::string& Field, const std::string& Alias = "") {
  TVDRSelectListItem Item;
  Item.TableName = Table;
  Item.FieldName = Field;
  Item.Pseudonym = Alias;
  return Item;
}

inline TVDRFields Fields(std::vector<TVDRSelectListItem> Items) {
  TVDRFields F;
  for (const auto& I : Items) F.Append(I);
  return F;
}

// The tables of a database in /data/firma: ARTIKEL and LAGER, and the list
// of every table opened. A table named again before the statement is done
// (FROM LAGER, LAGER U) reads a copy of its own, as a second cursor would.
// Queries only: statements that need table components are refused.
class test_tables : public vdr::sql_components {
 public:
  // LAGER has NR 1 twice and an NR 9 that ARTIKEL lacks, ARTIKEL has NR 3 and 4 without stock and
  // one null GRUPPE, so joins and groupings meet duplicates, unmatched rows and nulls.
  test_tables() {
    Define("ARTIKEL", {"NR", "NAME", "GRUPPE"},
           {{3, cell("Mutter"), 1}, {1, cell("Schraube"), 1}, {2, cell("Scheibe"), 2}, {4, cell("Anker"), cell()}});
    Define("LAGER", {"NR", "MENGE"}, {{1, 100}, {2, 5}, {1, 20}, {9, 1}});
  }
  std::filesystem::path DatabaseFolder() const override { return "/data/firma"; }
  vdr::ao_table& OpenTable(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                           const std::string&, bool) override {
    // Noted before the lookup, so a failed open is listed too. For the query's own database the
    // file is empty and the entry starts with the colon.
    Opened.push_back(DatabaseFile.string() + ":" + TableName);
    auto Found = Stored.find(UpperCase(TableName));
    if (Found == Stored.end()) throw EVDRException(10303, "Error on opening table \"%s\"", TableName.c_str());
    // The insertion succeeds for the first use in a statement, which gets the stored table; a
    // later use gets a table built anew from the definition, with a position of its own.
    if (InUse.insert(Found->first).second) return *Found->second;
    const definition& D = Definitions.at(Found->first);
    // Copies keeps the table alive, and growing the vector moves the pointers but not the tables,
    // so references given out earlier stay valid.
    Copies.push_back(Table(D.Columns, D.Rows));
    return *Copies.back();
  }
  // Only the marks are cleared; the copies live on until this object goes.
  void StatementDone() override { InUse.clear(); }
  std::unique_ptr<vdr::sql_table> CreateTableComponent(const std::filesystem::path&, const std::string&,
                                                       const std::string&, bool) override {
    throw std::logic_error("no table components in query tests");
  }
  vdr::sql_database& Database() override { throw std::logic_error("no database in query tests"); }
  vdr::sql_table& OpenedComponent(const vdr::ao_table&) override {
    throw std::logic_error("no table components in query tests");
  }

  std::map<std::string, std::unique_ptr<vdr::memory_result>> Stored;
  std::vector<std::string> Opened;

 private:
  struct definition {
    std::vector<std::string> Columns;
    std::vector<std::vector<cell>> Rows;
  };
  void Define(const std::string& Name, std::vector<std::string> Columns, std::vector<std::vector<cell>> Rows) {
    // Table must read the vectors before the next line moves them away.
    Stored[Name] = Table(Columns, Rows);
    Definitions[Name] = {std::move(Columns), std::move(Rows)};
  }

  std::map<std::string, definition> Definitions;
  std::set<std::string> InUse;
  std::vector<std::unique_ptr<vdr::memory_result>> Copies;
};

}  // namespace aotest
