// A query keeps the temporary tables of its last results and fills one of
// them again with the next result of the same columns. A kept table holds
// nothing of the result before, serves no result of other columns, and a
// result shown from it reads, moves, filters and refuses edits as one in a
// table made for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/VDRSession.h"
#include "engine/access/tests/engine_database.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/storage/tables/VDRCursor.h"
#include "platform/db/DB.h"

namespace {

class KeptResults : public SqlDatabase {
 protected:
  void SetUp() override {
    SqlDatabase::SetUp();
    t_ = Name("T");
    Run("CREATE TABLE " + t_ + " (Nr INTEGER, Name VARCHAR(12), Kurz VARCHAR(4), Betrag DOUBLE)");
    const char* names[] = {"Anna", "Bert", "Carl", "Dora", "Emil"};
    for (int nr = 1; nr <= 5; ++nr)
      Run("INSERT INTO " + t_ + " VALUES (" + std::to_string(nr) + ", '" + names[nr - 1] + "', 'K" +
          std::to_string(nr) + "', " + std::to_string(nr) + ".5)");
    query_.SetDatabaseName(database_name());
  }
  void TearDown() override {
    query_.Close();
    SqlDatabase::TearDown();
  }

  // Opens the text on the test's query; the name of the table it shows.
  std::string Open(const std::string& Sql) {
    query_.Close();
    query_.SQL().SetText(Sql);
    query_.Open();
    EXPECT_TRUE(query_.ReadOnly());
    return query_.Handle()->FTableName;
  }
  std::string Row() {
    std::string row;
    for (int k = 0; k < query_.FieldCount(); ++k)
      row += (k ? "|" : "") + (query_.Fields()[k].IsNull() ? std::string("null") : query_.Fields()[k].AsString());
    return row;
  }
  Lines Forwards() {
    Lines rows;
    for (query_.First(); !query_.Eof(); query_.Next()) rows.push_back(Row());
    return rows;
  }
  Lines Backwards() {
    Lines rows;
    for (query_.Last(); !query_.Bof(); query_.Prior()) rows.insert(rows.begin(), Row());
    return rows;
  }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (int k = 0; k < query_.FieldCount(); ++k) names.push_back(query_.Fields()[k].FieldName());
    return names;
  }
  // Opens First, then Second on the test's query: whether Second shows
  // the table First left.
  bool KeepsTable(const std::string& First, const std::string& Second) {
    const std::string first = Open(First);
    query_.Close();
    return Open(Second) == first;
  }
  // The text on a query of its own: as a table made for it shows it.
  std::unique_ptr<TVDRQuery> Fresh(const std::string& Sql) const {
    auto fresh = std::make_unique<TVDRQuery>();
    fresh->SetDatabaseName(database_name());
    fresh->SQL().SetText(Sql);
    fresh->Open();
    return fresh;
  }

  std::string t_;
  TVDRQuery query_;
};

// Each case runs after "SELECT Nr, Name ... WHERE Nr >= 2" (four rows) on
// the same query; only a result of the same shown names, types and sizes
// takes its table, and every result holds its own rows alone.
TEST_P(KeptResults, OnlyAResultOfTheSameColumnsTakesTheKeptTable) {
  const struct {
    const char* what;
    std::string sql;
    bool same_table;
  } cases[] = {
      {"fewer rows", "SELECT Nr, Name FROM " + t_ + " WHERE Nr = 5", true},
      {"no rows", "SELECT Nr, Name FROM " + t_ + " WHERE Nr > 9", true},
      {"more rows, other order", "SELECT Nr, Name FROM " + t_ + " ORDER BY Name DESC", true},
      {"a name in another case", "SELECT Nr AS nr, Name FROM " + t_ + " WHERE Nr = 5", false},
      {"another type", "SELECT Betrag AS Nr, Name FROM " + t_ + " WHERE Nr = 5", false},
      {"another size", "SELECT Nr, Kurz AS Name FROM " + t_ + " WHERE Nr = 5", false},
      {"one column more", "SELECT Nr, Name, Kurz FROM " + t_ + " WHERE Nr = 5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = temporary_tables();
    const std::string first = Open("SELECT Nr, Name FROM " + t_ + " WHERE Nr >= 2");
    ASSERT_EQ(query_.RecordCount(), 4);
    EXPECT_EQ(temporary_tables(), before + 1);
    query_.Close();
    // Kept, the table is no longer one of the temporary database's.
    EXPECT_EQ(temporary_tables(), before);
    const std::string second = Open(c.sql);
    EXPECT_EQ(second == first, c.same_table);
    EXPECT_EQ(temporary_tables(), before + 1);
    const Lines expected = Select(c.sql);
    EXPECT_EQ(Forwards(), expected);
    EXPECT_EQ(Backwards(), expected);
    EXPECT_EQ(query_.RecordCount(), static_cast<int64_t>(expected.size()));
    const auto fresh = Fresh(c.sql);
    std::vector<std::string> names;
    std::vector<TFieldType> types;
    for (int k = 0; k < fresh->FieldCount(); ++k) {
      names.push_back(fresh->Fields()[k].FieldName());
      types.push_back(fresh->Fields()[k].DataType());
    }
    EXPECT_EQ(FieldNames(), names);
    for (int k = 0; k < query_.FieldCount() && k < static_cast<int>(types.size()); ++k)
      EXPECT_EQ(query_.Fields()[k].DataType(), types[static_cast<size_t>(k)]) << k;
    query_.Close();
  }
}

// A computed column without an alias is named "Expr" and a GUID: the first
// few of a statement as the statement before named them, any further one
// anew. A kept table of the same types and sizes serves the next such
// result, under the new names where they are new, while a named column
// still has to match by name.
TEST_P(KeptResults, AResultWithUnnamedComputedColumnsTakesTheKeptTableUnderItsNewNames) {
  // More unnamed columns than keep their names, the last one a text.
  std::string past_steady;
  for (size_t k = 0; k < vdr::kSteadyUnnamedColumns; ++k) past_steady += "Nr + " + std::to_string(k) + ", ";
  const struct {
    const char* what;
    std::string first;
    std::string second;
    bool same_table;
  } cases[] = {
      {"an aggregate", "SELECT MAX(Nr) FROM " + t_, "SELECT MAX(Nr) FROM " + t_ + " WHERE Nr < 4", true},
      {"a column beside it", "SELECT Nr, Betrag * 2 FROM " + t_ + " WHERE Nr >= 2",
       "SELECT Nr, Betrag * 3 FROM " + t_ + " WHERE Nr <= 3", true},
      {"two of them", "SELECT Betrag * 2, Betrag + 1 FROM " + t_, "SELECT Betrag - 1, Betrag / 2 FROM " + t_, true},
      {"a grouped sum", "SELECT Kurz, SUM(Betrag) FROM " + t_ + " GROUP BY Kurz",
       "SELECT Kurz, SUM(Betrag * 2) FROM " + t_ + " WHERE Nr > 1 GROUP BY Kurz", true},
      {"now named", "SELECT Nr, Betrag * 2 FROM " + t_, "SELECT Nr, Betrag * 2 AS Summe FROM " + t_, false},
      {"named before", "SELECT Nr, Betrag * 2 AS Summe FROM " + t_, "SELECT Nr, Betrag * 2 FROM " + t_, false},
      {"another type", "SELECT Nr, Betrag * 2 FROM " + t_, "SELECT Nr, UPPER(Name) FROM " + t_, false},
      {"columns swapped", "SELECT Nr, Betrag * 2 FROM " + t_, "SELECT Betrag * 2, Nr FROM " + t_, false},
      {"one column more", "SELECT Nr, Betrag * 2 FROM " + t_, "SELECT Nr, Betrag * 2, Betrag * 3 FROM " + t_, false},
      {"past the steady names", "SELECT " + past_steady + "UPPER(Name) FROM " + t_,
       "SELECT " + past_steady + "LOWER(Name) FROM " + t_ + " WHERE Nr > 2", true},
  };
  const auto unnamed = [](const std::string& Name) { return IsTemporaryName(Name, "Expr"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = temporary_tables();
    const std::string first = Open(c.first);
    const std::vector<std::string> first_names = FieldNames();
    query_.Close();
    const std::string second = Open(c.second);
    EXPECT_EQ(second == first, c.same_table);
    EXPECT_EQ(temporary_tables(), before + 1);
    const Lines expected = Select(c.second);
    EXPECT_EQ(Forwards(), expected);
    EXPECT_EQ(Backwards(), expected);
    // Shown as a table made for the statement would show it: a named
    // column under its name, an unnamed one under a name of this
    // statement, which finds the column and is the kept table's own.
    const auto fresh = Fresh(c.second);
    ASSERT_EQ(query_.FieldCount(), fresh->FieldCount());
    const std::vector<std::string> names = FieldNames();
    size_t unnamed_seen = 0;
    for (int k = 0; k < fresh->FieldCount(); ++k) {
      const std::string& name = names[static_cast<size_t>(k)];
      const std::string fresh_name = fresh->Fields()[k].FieldName();
      EXPECT_EQ(query_.Fields()[k].DataType(), fresh->Fields()[k].DataType()) << k;
      EXPECT_EQ(query_.Fields()[k].Size(), fresh->Fields()[k].Size()) << k;
      EXPECT_EQ(query_.Handle()->FFieldDefs.GetFieldDef(k)->FName, name) << k;
      EXPECT_EQ(&query_.FieldByName(name), &query_.Fields()[k]) << name;
      if (!unnamed(fresh_name)) {
        EXPECT_EQ(name, fresh_name) << k;
        continue;
      }
      EXPECT_TRUE(unnamed(name)) << name;
      if (unnamed_seen++ < vdr::kSteadyUnnamedColumns) {
        EXPECT_EQ(name, fresh_name) << k;
        continue;
      }
      EXPECT_NE(name, fresh_name) << k;
      EXPECT_EQ(std::find(first_names.begin(), first_names.end(), name), first_names.end()) << name;
    }
    query_.Close();
  }
  // Each unnamed column of a statement has a name of its own.
  Open("SELECT Betrag * 2, Betrag + 1, Nr FROM " + t_);
  const std::vector<std::string> own = FieldNames();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_TRUE(unnamed(own[0])) << own[0];
  EXPECT_TRUE(unnamed(own[1])) << own[1];
  EXPECT_NE(own[0], own[1]);
  query_.Close();
}

// Texts of one shape run on a parse the query kept: their unnamed columns
// keep the names the first of them showed, each column its own, and so the
// kept table serves the next text without a rename; the values are each
// text's own.
TEST_P(KeptResults, TextsOfOneShapeShowTheirUnnamedColumnsUnderTheFirstOnesNames) {
  const struct {
    const char* what;
    std::string first;
    std::string second;
  } cases[] = {
      {"an aggregate", "SELECT MAX(Betrag) FROM " + t_ + " WHERE Nr < 3",
       "SELECT MAX(Betrag) FROM " + t_ + " WHERE Nr < 5"},
      {"two beside a column", "SELECT Nr, Betrag * 2, Betrag + 1 FROM " + t_ + " WHERE Nr = 2",
       "SELECT Nr, Betrag * 2, Betrag + 1 FROM " + t_ + " WHERE Nr = 4"},
      {"a grouped sum", "SELECT Kurz, SUM(Betrag * 2) FROM " + t_ + " WHERE Nr > 1 GROUP BY Kurz",
       "SELECT Kurz, SUM(Betrag * 2) FROM " + t_ + " WHERE Nr > 3 GROUP BY Kurz"},
  };
  const auto unnamed = [](const std::string& Name) { return IsTemporaryName(Name, "Expr"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = Open(c.first);
    const std::vector<std::string> first_names = FieldNames();
    EXPECT_EQ(Forwards(), Select(c.first));
    for (const std::string& text : {c.second, c.first, c.second}) {
      EXPECT_EQ(Open(text), first);
      EXPECT_EQ(FieldNames(), first_names);
      EXPECT_EQ(Forwards(), Select(text));
    }
    std::vector<std::string> computed;
    for (const std::string& name : first_names)
      if (unnamed(name)) computed.push_back(name);
    ASSERT_FALSE(computed.empty());
    for (const std::string& name : computed) {
      EXPECT_EQ(std::count(first_names.begin(), first_names.end(), name), 1) << name;
      EXPECT_EQ(&query_.FieldByName(name), &query_.Fields()[static_cast<int>(
                                                std::find(first_names.begin(), first_names.end(), name) -
                                                first_names.begin())]);
    }
    query_.Close();
  }
}

// A result in a table made for it and one in a kept table, each read every
// way a query's result is read.
TEST_P(KeptResults, AResultInAKeptTableReadsAsOneInANewTable) {
  const std::string sql = "SELECT Nr, Name FROM " + t_ + " WHERE Nr <= 4 ORDER BY Nr DESC";
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept table" : "new table");
    std::string before_name;
    if (kept) {
      // The statement before leaves a filter on its result behind.
      before_name = Open("SELECT Nr, Name FROM " + t_ + " WHERE Nr > 2");
      query_.SetFilterText("Nr = 5");
      query_.SetFiltered(true);
      ASSERT_EQ(Forwards(), (Lines{"5|Emil"}));
      query_.SetFiltered(false);
      query_.SetFilterText("");
    }
    const std::string name = Open(sql);
    EXPECT_EQ(name == before_name, kept);
    const Lines all{"4|Dora", "3|Carl", "2|Bert", "1|Anna"};
    EXPECT_EQ(query_.RecordCount(), 4);
    EXPECT_EQ(Forwards(), all);
    EXPECT_EQ(Backwards(), all);
    // Record numbers and bookmarks.
    query_.First();
    query_.Next();
    EXPECT_EQ(query_.RecNo(), 2);
    const TBookmark second = query_.GetBookmark();
    query_.Last();
    EXPECT_EQ(query_.RecNo(), 4);
    query_.GotoBookmark(second);
    EXPECT_EQ(Row(), "3|Carl");
    // Locate and a filter on the result.
    ASSERT_TRUE(query_.Locate("Name", TVariant("Bert"), {}));
    EXPECT_EQ(Row(), "2|Bert");
    EXPECT_FALSE(query_.Locate("Name", TVariant("Emil"), {}));
    query_.SetFilterText("Nr < 3");
    query_.SetFiltered(true);
    EXPECT_EQ(Forwards(), (Lines{"2|Bert", "1|Anna"}));
    EXPECT_EQ(Backwards(), (Lines{"2|Bert", "1|Anna"}));
    query_.SetFiltered(false);
    query_.SetFilterText("");
    EXPECT_EQ(Forwards(), all);
    // The stored table changes; the result stays as it was opened.
    Run("UPDATE " + t_ + " SET Name = 'Xaver' WHERE Nr = 3");
    Run("DELETE FROM " + t_ + " WHERE Nr = 4");
    Run("INSERT INTO " + t_ + " (Nr, Name) VALUES (0, 'Null')");
    EXPECT_EQ(Forwards(), all);
    EXPECT_EQ(query_.RecordCount(), 4);
    // Read-only: an edit is refused and changes nothing.
    EXPECT_FALSE(query_.CanModify());
    query_.First();
    EXPECT_THROW(query_.Edit(), EDatabaseError);
    EXPECT_THROW(query_.Append(), EDatabaseError);
    EXPECT_EQ(Forwards(), all);
    query_.Close();
    // Back to the stored rows for the next case.
    Run("UPDATE " + t_ + " SET Name = 'Carl' WHERE Nr = 3");
    Run("INSERT INTO " + t_ + " (Nr, Name, Kurz, Betrag) VALUES (4, 'Dora', 'K4', 4.5)");
    Run("DELETE FROM " + t_ + " WHERE Nr = 0");
  }
}

// A result closed with its filter still on leaves none of it behind: the
// kept table serves the next results of its shape with all their rows.
TEST_P(KeptResults, AResultClosedWhileFilteredLeavesTheKeptTableUnfiltered) {
  const std::string shape = "SELECT Nr, Name FROM " + t_ + " WHERE Nr >= ";
  const std::string kept = Open(shape + "1");
  query_.SetFilterText("Nr = 2");
  query_.SetFiltered(true);
  ASSERT_EQ(Forwards(), (Lines{"2|Bert"}));
  query_.Close();
  query_.SetFiltered(false);
  query_.SetFilterText("");
  for (const int from : {3, 1, 5}) {
    SCOPED_TRACE(from);
    EXPECT_EQ(Open(shape + std::to_string(from)), kept);
    EXPECT_EQ(Forwards(), Select(shape + std::to_string(from)));
    EXPECT_EQ(Backwards(), Select(shape + std::to_string(from)));
  }
}

// A shown name met before in the result is made unique ("Nr_1"): a kept
// table serves the next result whose names come out the same, whether
// made unique or given so, and shows them as a table made for it would.
TEST_P(KeptResults, RepeatedNamesTakeTheKeptTableOnlyUnderTheNamesMadeUnique) {
  const struct {
    const char* what;
    std::string first;
    std::string second;
    bool same_table;
  } cases[] = {
      {"the same statement", "SELECT Nr, Nr FROM " + t_ + " WHERE Nr = 2", "SELECT Nr, Nr FROM " + t_ + " WHERE Nr > 3",
       true},
      {"given the unique name", "SELECT Nr, Nr FROM " + t_, "SELECT Nr, Nr AS Nr_1 FROM " + t_ + " WHERE Nr = 3", true},
      {"given it before", "SELECT Nr, Nr AS Nr_1 FROM " + t_, "SELECT Nr, Nr FROM " + t_ + " WHERE Nr = 3", true},
      {"given it in another case", "SELECT Nr, Nr FROM " + t_, "SELECT Nr, Nr AS nr_1 FROM " + t_, false},
      {"repeated in another case", "SELECT Nr, Nr AS nr FROM " + t_, "SELECT Nr, Nr FROM " + t_, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepsTable(c.first, c.second), c.same_table);
    const auto fresh = Fresh(c.second);
    std::vector<std::string> names;
    for (int k = 0; k < fresh->FieldCount(); ++k) names.push_back(fresh->Fields()[k].FieldName());
    EXPECT_EQ(FieldNames(), names);
    EXPECT_EQ(Forwards(), Select(c.second));
    query_.Close();
  }
}

// A statement may name a column as an unnamed one is named. Given to two
// columns, that name is made unique for the second, and the kept table of
// an unnamed result takes the names only as a new table would show them.
TEST_P(KeptResults, NamesLikeUnnamedColumnsTakeTheKeptTableAsANewTableShowsThem) {
  const std::string guid = "[Expr{0123ABCD-4567-4890-8123-456789ABCDEF}]";
  const std::string unnamed = "SELECT Betrag * 2, Betrag * 3 FROM " + t_;
  const struct {
    const char* what;
    std::string second;
    bool same_table;
  } cases[] = {
      {"to one column", "SELECT Betrag * 2 AS " + guid + ", Betrag * 3 FROM " + t_, true},
      {"to both columns", "SELECT Betrag * 2 AS " + guid + ", Betrag * 3 AS " + guid + " FROM " + t_, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepsTable(unnamed, c.second), c.same_table);
    const auto fresh = Fresh(c.second);
    ASSERT_EQ(query_.FieldCount(), fresh->FieldCount());
    EXPECT_EQ(FieldNames()[0], fresh->Fields()[0].FieldName());
    EXPECT_EQ(FieldNames()[0], guid.substr(1, guid.size() - 2));
    EXPECT_NE(FieldNames()[1], FieldNames()[0]);
    EXPECT_EQ(Forwards(), Select(c.second));
    query_.Close();
  }
}

// A few shapes are kept, the least recently used go first.
TEST_P(KeptResults, AQueryKeepsTheTablesOfItsLastFewShapes) {
  const auto shape = [&](int k) { return "SELECT Nr AS A" + std::to_string(k) + " FROM " + t_ + " WHERE Nr = 1"; };
  std::vector<std::string> names;
  for (int k = 0; k < 5; ++k) names.push_back(Open(shape(k)));
  for (int k = 1; k < 5; ++k) EXPECT_NE(names[0], names[static_cast<size_t>(k)]);
  // The first shape's table was let go for the fifth.
  EXPECT_NE(Open(shape(0)), names[0]);
  EXPECT_EQ(Forwards(), (Lines{"1"}));
  // The last shapes' are still kept.
  EXPECT_EQ(Open(shape(4)), names[4]);
  EXPECT_EQ(Open(shape(3)), names[3]);
  EXPECT_EQ(Forwards(), (Lines{"1"}));
}

// The query keeps its field definitions and fields for the next result of
// the same columns (names, types, sizes, order); a result of any other
// shape shows the definitions and fields a query of its own would show.
TEST_P(KeptResults, TheFieldsOfAResultServeOnlyTheNextResultOfTheSameColumns) {
  struct column {
    std::string name;
    TFieldType type;
    int size;
    bool operator==(const column&) const = default;
  };
  const auto fields = [](TDataSet& q) {
    std::vector<column> out;
    for (int k = 0; k < q.FieldCount(); ++k) {
      const TField& f = q.Fields()[k];
      out.push_back({f.FieldName(), f.DataType(), f.Size()});
    }
    return out;
  };
  const auto definitions = [](TDataSet& q) {
    std::vector<column> out;
    for (const TFieldDef& def : q.FieldDefs()) out.push_back({def.Name(), def.DataType(), def.Size()});
    return out;
  };
  const struct {
    const char* what;
    std::string sql;
    bool same_columns;
  } cases[] = {
      {"fewer rows", "SELECT Nr, Name FROM " + t_ + " WHERE Nr = 5", true},
      {"a column renamed", "SELECT Nr, Name AS Kunde FROM " + t_ + " WHERE Nr = 5", false},
      {"a name in another case", "SELECT Nr, Name AS NAME FROM " + t_ + " WHERE Nr = 5", false},
      {"another size", "SELECT Nr, Kurz AS Name FROM " + t_ + " WHERE Nr = 5", false},
      {"another type", "SELECT Nr, Betrag AS Name FROM " + t_ + " WHERE Nr = 5", false},
      {"another order", "SELECT Name, Nr FROM " + t_ + " WHERE Nr = 5", false},
      {"one column fewer", "SELECT Nr FROM " + t_ + " WHERE Nr = 5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open("SELECT Nr, Name FROM " + t_ + " WHERE Nr >= 2");
    const std::vector<TField*> before = {&query_.Fields()[0], &query_.Fields()[1]};
    query_.Close();
    Open(c.sql);
    const auto fresh = Fresh(c.sql);
    EXPECT_EQ(fields(query_), fields(*fresh));
    EXPECT_EQ(definitions(query_), definitions(*fresh));
    for (int k = 0; k < fresh->FieldCount(); ++k) {
      const std::string& name = fresh->Fields()[k].FieldName();
      EXPECT_EQ(query_.FindField(name), &query_.Fields()[k]) << name;
    }
    EXPECT_EQ(query_.FindField("Name") != nullptr, fresh->FindField("Name") != nullptr);
    EXPECT_EQ(Forwards(), Select(c.sql));
    EXPECT_EQ(query_.RecordCount(), fresh->RecordCount());
    EXPECT_TRUE(query_.ReadOnly());
    if (c.same_columns) {
      EXPECT_EQ(&query_.Fields()[0], before[0]);
      EXPECT_EQ(&query_.Fields()[1], before[1]);
    }
    query_.Close();
  }
}

// Field definitions the program changed while the query was closed are
// made again from the result, as is a column named anew by its statement
// (an unnamed one whose steady name an operand's column holds).
TEST_P(KeptResults, ChangedFieldDefinitionsAndNewColumnNamesAreShownAsTheResultHasThem) {
  const std::string sql = "SELECT Nr, Name FROM " + t_ + " WHERE Nr = 2";
  Open(sql);
  query_.Close();
  query_.FieldDefs().Clear();
  query_.FieldDefs().Add("Fremd", ftInteger);
  Open(sql);
  ASSERT_EQ(query_.FieldDefs().Count(), 2);
  EXPECT_EQ(query_.FieldDefs()[0].Name(), "Nr");
  EXPECT_EQ(query_.FieldDefs()[1].Name(), "Name");
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Nr", "Name"}));
  EXPECT_EQ(Row(), "2|Bert");

  // The derived table's own unnamed column holds the name the enclosing
  // one would take, so that one is named anew.
  const auto anew = [&](const std::string& Where) {
    return "SELECT MAX(Nr) FROM (SELECT Nr, MAX(Nr) FROM " + t_ + Where + " GROUP BY Nr) d";
  };
  Open(anew(""));
  const std::string first = query_.Fields()[0].FieldName();
  const TField* first_field = &query_.Fields()[0];
  EXPECT_EQ(Row(), "5");
  Open(anew(" WHERE Nr < 4"));
  ASSERT_EQ(query_.FieldCount(), 1);
  const std::string second = query_.Fields()[0].FieldName();
  EXPECT_NE(second, first);
  // The field of the column serves again, under the column's new name.
  EXPECT_EQ(&query_.Fields()[0], first_field);
  EXPECT_EQ(query_.FieldDefs()[0].Name(), second);
  EXPECT_EQ(query_.FindField(first), nullptr);
  EXPECT_EQ(query_.FieldByName(second).AsInteger(), 3);
}

// A result table another component opened by its name is not emptied
// under it: it goes back to the temporary database as before, and the next
// result gets a table of its own.
TEST_P(KeptResults, ATableAnotherComponentHasOpenIsNotKept) {
  const std::string sql = "SELECT Nr, Name FROM " + t_ + " WHERE Nr >= 3";
  const std::string first = Open(sql);
  TVDRTable other;
  other.SetDatabaseName("TEMP");
  other.SetTableName(first);
  other.Open();
  ASSERT_EQ(other.RecordCount(), 3);
  const std::string second = Open(sql);
  EXPECT_NE(second, first);
  EXPECT_EQ(Forwards(), (Lines{"3|Carl", "4|Dora", "5|Emil"}));
  EXPECT_EQ(other.RecordCount(), 3);
  other.First();
  EXPECT_EQ(other.FieldByName("Name").AsString(), "Carl");
  other.Close();
  query_.Close();
  TVDRTable dropper;
  dropper.SetDatabaseName("TEMP");
  dropper.SetTableName(first);
  if (dropper.Exists()) dropper.DeleteTable();
}

// Statement after statement of one shape fills the same kept table: each
// result holds its own values alone, nulls and shorter texts included, as
// a table made for it shows them.
TEST_P(KeptResults, EachResultOfAKeptTableHoldsItsOwnValuesAlone) {
  Run("INSERT INTO " + t_ + " (Nr, Name) VALUES (6, 'Friederike')");
  Run("INSERT INTO " + t_ + " (Nr, Kurz, Betrag) VALUES (7, 'K7', 7.25)");
  const std::string shape = "SELECT Nr, Name, Kurz, Betrag FROM " + t_ + " WHERE ";
  const std::string kept = Open(shape + "Nr = 6");
  ASSERT_EQ(Forwards(), (Lines{"6|Friederike|null|null"}));
  for (const std::string where : {"Nr = 1", "Nr = 7", "Nr = 6", "Nr >= 5 ORDER BY Nr DESC", "Nr = 99", "Nr = 2"}) {
    SCOPED_TRACE(where);
    EXPECT_EQ(Open(shape + where), kept);
    const std::unique_ptr<TVDRQuery> fresh = Fresh(shape + where);
    const Lines expected = RowsOf(*fresh);
    EXPECT_EQ(Forwards(), expected);
    EXPECT_EQ(query_.RecordCount(), static_cast<int64_t>(expected.size()));
  }
}

// Statements of a few shapes that take turns on one query (a look-up of a
// name, then of a sum, row after row) each show their own columns and
// values as a query of their own would; a shape that comes again while it
// is still kept shows the fields it showed before.
TEST_P(KeptResults, ShapesTakingTurnsShowEachTheirOwnColumnsAndValues) {
  Run("INSERT INTO " + t_ + " (Nr, Kurz) VALUES (6, 'K6')");
  const auto name = [&](int nr) { return "SELECT Name FROM " + t_ + " WHERE Nr = " + std::to_string(nr); };
  const auto sum = [&](int nr) { return "SELECT SUM(Betrag) FROM " + t_ + " WHERE Nr <= " + std::to_string(nr); };
  const auto pair = [&](int nr) { return "SELECT Nr, Kurz FROM " + t_ + " WHERE Nr >= " + std::to_string(nr); };
  const auto shown_as_fresh = [&](const std::string& Sql) {
    const auto fresh = Fresh(Sql);
    ASSERT_EQ(query_.FieldCount(), fresh->FieldCount());
    for (int k = 0; k < fresh->FieldCount(); ++k) {
      const TField& field = query_.Fields()[k];
      const TField& made = fresh->Fields()[k];
      EXPECT_EQ(field.DataType(), made.DataType()) << k;
      EXPECT_EQ(field.Size(), made.Size()) << k;
      EXPECT_EQ(query_.FieldDefs()[k].Name(), field.FieldName()) << k;
      EXPECT_EQ(&query_.FieldByName(field.FieldName()), &field) << k;
      if (!IsTemporaryName(made.FieldName(), "Expr")) EXPECT_EQ(field.FieldName(), made.FieldName()) << k;
    }
    EXPECT_EQ(query_.FieldDefs().Count(), fresh->FieldDefs().Count());
    EXPECT_EQ(Forwards(), Select(Sql));
  };
  Open(name(1));
  const TField* name_field = &query_.Fields()[0];
  Open(pair(5));
  const TField* pair_fields[] = {&query_.Fields()[0], &query_.Fields()[1]};
  // The name of a row without one, no row, the sum over none: nulls and
  // an empty result as well.
  const int rows[] = {2, 6, 9, 0, 5, 3};
  for (const int nr : rows) {
    SCOPED_TRACE(nr);
    for (const std::string& sql : {name(nr), sum(nr), pair(nr)}) {
      SCOPED_TRACE(sql);
      Open(sql);
      shown_as_fresh(sql);
    }
    Open(name(nr));
    EXPECT_EQ(&query_.Fields()[0], name_field);
    Open(pair(nr));
    EXPECT_EQ(&query_.Fields()[0], pair_fields[0]);
    EXPECT_EQ(&query_.Fields()[1], pair_fields[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, KeptResults, testing::Values(true, false), engine_name);

}  // namespace
