/*
 * Reads table names to tell how far an interrupted restructure got, then deletes or renames tables
 * until each is settled. Names are built and parsed by one pair of functions, so both must agree
 * on prefix, underscore and GUID length. Recovery makes two passes over the database's table list,
 * NEW_ names before OLD_ names, and the second relies on a list read again after the first has
 * changed the tables.
 */
#include "engine/access/VDRRestructureRecovery.h"

#include <algorithm>
#include <memory>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace vdr {

namespace {

constexpr int32_t kRestructureInTransaction = 20180;
constexpr const char* kInTransaction = "Cannot perform '%s' operation on a database in a transaction";

std::vector<std::string> tables_of(TVDRDatabase& Database) {
  TStringList list;
  Database.GetTablesList(list);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// Compares without regard to case, unlike the prefix test in restructured_table_of, which is
// case-sensitive.
bool listed(const std::vector<std::string>& Tables, const std::string& Name) {
  return std::any_of(Tables.begin(), Tables.end(), [&](const std::string& T) { return SameText(T, Name); });
}

std::unique_ptr<TVDRTable> table_on(TVDRDatabase& Database, const std::string& Name) {
  auto table = std::make_unique<TVDRTable>();
  table->SetSessionName(Database.SessionName());
  table->SetDatabaseName(Database.DatabaseName());
  table->SetTableName(Name);
  return table;
}

// The GUID part of a leftover's name, which pairs a NEW_ with its OLD_.
std::string guid_of(const std::string& Name) { return Name.substr(Name.size() - kGuidTextLength); }

}  // namespace

std::string restructure_name(std::string_view Prefix, const std::string& Table, const std::string& Guid) {
  return std::string(Prefix) + Table + "_" + Guid;
}

std::string restructured_table_of(std::string_view Name, std::string_view Prefix) {
  const size_t suffix = kGuidTextLength + 1;
  // The table part must hold at least one character, since an empty answer means "no leftover" to
  // the callers.
  if (Name.size() <= Prefix.size() + suffix || !Name.starts_with(Prefix)) return {};
  // The GUID is measured from the end, so underscores within the table name do no harm:
  // NEW_MY_TAB_{G} gives MY_TAB.
  const std::string_view tail = Name.substr(Name.size() - suffix);
  if (tail.front() != '_' || !IsTemporaryName(tail.substr(1), "")) return {};
  return std::string(Name.substr(Prefix.size(), Name.size() - Prefix.size() - suffix));
}

bool has_restructure_leftovers(const std::vector<std::string>& Tables) {
  return std::any_of(Tables.begin(), Tables.end(), [](const std::string& Name) {
    return !restructured_table_of(Name, kRestructureNewPrefix).empty() ||
           !restructured_table_of(Name, kRestructureOldPrefix).empty();
  });
}

std::vector<std::string> finish_interrupted_restructures(TVDRDatabase& Database) {
  if (Database.InTransaction())
    throw EVDRException(kRestructureInTransaction, kInTransaction, "RestructureTable");
  std::vector<std::string> restored;
  // New versions first: one whose old version or table is still there may
  // be partial and goes; one that is alone is whole and takes the name.
  std::vector<std::string> tables = tables_of(Database);
  for (const std::string& name : tables) {
    const std::string table = restructured_table_of(name, kRestructureNewPrefix);
    if (table.empty()) continue;
    const std::string old_name = restructure_name(kRestructureOldPrefix, table, guid_of(name));
    // The old version must carry the same GUID to count; an OLD_ of the same table from another
    // restructure does not condemn this one.
    if (listed(tables, table) || listed(tables, old_name)) {
      table_on(Database, name)->DeleteTable();
    } else {
      table_on(Database, name)->RenameTable(table);
      restored.push_back(table);
    }
  }
  tables = tables_of(Database);
  // A copy to loop over, because the loop appends to tables, which could invalidate its iterators.
  const std::vector<std::string> found = tables;
  for (const std::string& name : found) {
    const std::string table = restructured_table_of(name, kRestructureOldPrefix);
    if (table.empty() || listed(tables, table)) continue;
    table_on(Database, name)->RenameTable(table);
    // Recorded at once, so that a second OLD_ version of the same table finds the name taken and
    // is left alone.
    tables.push_back(table);
    restored.push_back(table);
  }
  return restored;
}

}  // namespace vdr
