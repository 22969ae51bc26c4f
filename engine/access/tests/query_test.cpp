// The query component on real tables, on a database file and in the
// in-memory database: SELECT with conditions that use an index or not,
// joins, grouping, parameters, live and read-only results, a detail query
// and the component's own errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "platform/db/DataSource.h"

using engine_test::native_error_of;

namespace {

namespace fs = std::filesystem;

// Numbers run from 0 to 39, so 14 customers have no order, 13 have one and 13 have two, which
// makes 39 orders. Several tests state counts worked out from this as plain literals (13, 14 and 6
// in the subqueries, 10 in SELECT INTO), so a new value here means working those out again.
constexpr int kCustomers = 40;

// Kunde(Nr indexed, Kopie = Nr without index, Name, Ort) and Auftrag(Nr,
// KundeNr, Betrag): customer n has n % 3 orders of 10 * n + k.
class QueryOnTables : public testing::TestWithParam<bool> {
 protected:
  // Builds the same two tables for both engines. On a file, the database has to exist and be open
  // before the tables are made, because they name it as "Firma"; in memory there is no database
  // component at all and the tables go straight to "MEMORY".
  void SetUp() override {
    // A parameterized test's name contains a slash, as in "GroupByWithSum/File". The suffix
    // becomes part of both a folder name and the table names, where a slash would split the path,
    // so it is turned into an underscore.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test)
      if (c == '/') c = '_';
    suffix_ = "_" + test;
    if (on_file()) {
      // The process id keeps test processes running side by side out of each other's folders, and
      // the suffix does the same for tests within one process.
      folder_ = fs::temp_directory_path() / ("zr_access_query_" + std::to_string(::getpid()) + suffix_);
      fs::create_directories(folder_);
      database_ = std::make_unique<TVDRDatabase>();
      database_->SetDatabaseName("Firma");
      database_->SetDatabaseFileName((folder_ / "firma.vdr").string());
      database_->CreateDatabase();
      database_->Open();
    }
    make_table(kunde_, "Kunde", [](TVDRTable& t) {
      t.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
      t.AdvFieldDefs().Add("Kopie", aftInteger, 0, false);
      t.AdvFieldDefs().Add("Name", aftString, 20, false);
      t.AdvFieldDefs().Add("Ort", aftString, 20, false);
      t.AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
    });
    // This table gets no index at all, so joins and conditions on its Nr or KundeNr have none to
    // use, and the same order number can be stored more than once, which a later test relies on.
    make_table(auftrag_, "Auftrag", [](TVDRTable& t) {
      t.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
      t.AdvFieldDefs().Add("KundeNr", aftInteger, 0, false);
      t.AdvFieldDefs().Add("Betrag", aftDouble, 0, false);
    });
    kunde_.Open();
    auftrag_.Open();
    // Order numbers run on across customers: customer 1 gets order 1, customer 2 gets 2 and 3,
    // customer 4 gets 4, customer 5 gets 5 and 6. Customers 0 and 3 get none.
    int order = 0;
    for (int nr = 0; nr < kCustomers; ++nr) {
      kunde_.Append();
      kunde_.FieldByName("Nr").SetAsInteger(nr);
      kunde_.FieldByName("Kopie").SetAsInteger(nr);
      kunde_.FieldByName("Name").SetAsString("Kunde " + std::to_string(nr));
      // Even numbers live in Bonn and odd ones in Köln, twenty each.
      kunde_.FieldByName("Ort").SetAsString(nr % 2 == 0 ? "Bonn" : "Köln");
      kunde_.Post();
      for (int k = 0; k < nr % 3; ++k) {
        auftrag_.Append();
        auftrag_.FieldByName("Nr").SetAsInteger(++order);
        auftrag_.FieldByName("KundeNr").SetAsInteger(nr);
        // Amounts are unique, since k is at most 1: customer 5 has 50 and 51. Sorting by Betrag
        // therefore has no ties, and an amount tells which customer it belongs to.
        auftrag_.FieldByName("Betrag").SetAsFloat(10.0 * nr + k);
        auftrag_.Post();
      }
    }
    kunde_.Close();
    auftrag_.Close();
  }
  // The query goes first so that no open result still reads the tables when they are deleted. The
  // database component is let go before its folder is removed from the disk.
  void TearDown() override {
    query_.reset();
    kunde_.DeleteTable();
    auftrag_.DeleteTable();
    if (on_file()) {
      database_.reset();
      fs::remove_all(folder_);
    }
  }
  bool on_file() const { return GetParam(); }
  std::string database_name() const { return on_file() ? "Firma" : "MEMORY"; }
  std::string kunde() const { return kunde_.TableName(); }
  std::string auftrag() const { return auftrag_.TableName(); }
  // Gives the table its database and suffixed name, lets the callback add fields and indexes, and
  // only then creates it, since the definitions must be complete by that time. The table is left
  // closed.
  void make_table(TVDRTable& table, const std::string& name, const std::function<void(TVDRTable&)>& define) {
    table.SetDatabaseName(database_name());
    table.SetTableName(name + suffix_);
    define(table);
    table.CreateTable();
  }
  // Hands out a fresh component that is set up but not opened. Each call destroys the component of
  // the call before, so a reference returned earlier must not be used after the next call; a test
  // that needs two queries at once declares its own TVDRQuery.
  TVDRQuery& query(const std::string& sql, bool live = false) {
    query_ = std::make_unique<TVDRQuery>();
    query_->SetDatabaseName(database_name());
    query_->SetRequestLive(live);
    query_->SQL().SetText(sql);
    return *query_;
  }
  // The values of one field of every row, in the result's order.
  static std::vector<std::string> column(TDataSet& data, const std::string& field) {
    // Starts at the first row wherever the cursor stood and leaves it past the last one. A caller
    // that wants to read a field afterwards has to call First() again.
    std::vector<std::string> values;
    for (data.First(); !data.Eof(); data.Next()) values.push_back(data.FieldByName(field).AsString());
    return values;
  }

  fs::path folder_;
  std::string suffix_;
  // Stays null in the in-memory variant.
  std::unique_ptr<TVDRDatabase> database_;
  TVDRTable kunde_;
  TVDRTable auftrag_;
  // Owns the component last handed out by query().
  std::unique_ptr<TVDRQuery> query_;
};

// Nr and Kopie hold equal values and differ only in the index, so both must give the same rows.
// From 5 up to 11 the odd numbers are in Köln: 5, 7, 9 and 11.
TEST_P(QueryOnTables, ConditionOnIndexedAndUnindexedColumnGivesTheSameRows) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "read-only");
    std::vector<std::vector<std::string>> results;
    for (const std::string field : {"Nr", "Kopie"}) {
      TVDRQuery& q = query("SELECT Nr, Name FROM " + kunde() + " WHERE " + field + " >= 5 AND " + field +
                               " < 12 AND Ort = 'Köln' ORDER BY Nr",
                           live);
      q.Open();
      results.push_back(column(q, "Name"));
      EXPECT_EQ(q.RecordCount(), 4);
      EXPECT_EQ(q.FieldCount(), 2);
    }
    const std::vector<std::string> expected = {"Kunde 5", "Kunde 7", "Kunde 9", "Kunde 11"};
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
  }
}

// The index must not change the constant: 2.5 is no integer key.
TEST_P(QueryOnTables, ConstantsAnIntegerIndexCannotHold) {
  // Rounding the constant to an integer key would show in the counts. "<= 2.5" takes 0, 1 and 2;
  // as "<= 3" it would take four rows. "> -0.5" takes all forty; as "> 0" it would lose customer
  // 0. The column without an index supplies the count to compare with.
  for (const char* condition : {"%F < 2.5", "%F = 2.5", "%F >= 36.5", "%F <= 2.5", "%F = 3.0", "%F > -0.5"}) {
    std::vector<int64_t> counts;
    for (const std::string field : {"Nr", "Kopie"}) {
      std::string text = condition;
      text.replace(text.find("%F"), 2, field);
      SCOPED_TRACE(text);
      TVDRQuery& q = query("SELECT Nr FROM " + kunde() + " WHERE " + text, true);
      q.Open();
      counts.push_back(q.RecordCount());
    }
    EXPECT_EQ(counts[0], counts[1]) << condition;
  }
}

TEST_P(QueryOnTables, JoinOfTwoTablesWithOrder) {
  TVDRQuery& q = query("SELECT k.Name, a.Betrag FROM " + kunde() + " k JOIN " + auftrag() +
                       " a ON k.Nr = a.KundeNr WHERE k.Nr < 6 ORDER BY a.Betrag DESC");
  q.Open();
  // Customers 1, 2, 4, 5 have 1, 2, 1, 2 orders.
  EXPECT_EQ(column(q, "Name"),
            (std::vector<std::string>{"Kunde 5", "Kunde 5", "Kunde 4", "Kunde 2", "Kunde 2", "Kunde 1"}));
  // Reading the column left the cursor at the end. The first row is the larger of customer 5's two
  // amounts, 50 and 51.
  q.First();
  EXPECT_DOUBLE_EQ(q.FieldByName("Betrag").AsFloat(), 51.0);
}

// Two orders belong to the numbers with remainder 2 by three, 2 to 38, which are 13; no orders to
// those with remainder 0, which are 14. Amounts above 300 belong to 31, 32, 34, 35, 37 and 38, so
// 6; customer 30 would come close but has no order.
TEST_P(QueryOnTables, SubqueriesOnStoredTables) {
  struct row {
    std::string sql;
    int64_t rows;
  };
  const std::vector<row> rows = {
      // Runs again for every customer, with the customer's number.
      {"SELECT Nr FROM " + kunde() + " k WHERE (SELECT COUNT(*) FROM " + auftrag() + " a WHERE a.KundeNr = k.Nr) = 2",
       13},
      {"SELECT Nr FROM " + kunde() + " WHERE Nr IN (SELECT KundeNr FROM " + auftrag() + " WHERE Betrag > 300)", 6},
      {"SELECT Nr FROM " + kunde() + " k WHERE NOT EXISTS (SELECT * FROM " + auftrag() + " a WHERE a.KundeNr = k.Nr)",
       14},
  };
  for (const row& r : rows) {
    for (const bool live : {false, true}) {
      SCOPED_TRACE(r.sql);
      TVDRQuery& q = query(r.sql, live);
      q.Open();
      EXPECT_EQ(q.RecordCount(), r.rows);
      // Even when a live result is asked for, a query with a subquery in its condition gives a
      // read-only one.
      EXPECT_TRUE(q.ReadOnly()) << "the table alone would show every row";
    }
  }
}

TEST_P(QueryOnTables, TableOfANamedDatabaseFile) {
  if (!on_file()) GTEST_SKIP() << "only a database file has a folder";
  // The quoted file name stands before the table name as its qualifier and carries no folder; the
  // alias after it works as usual.
  TVDRQuery& q = query("SELECT COUNT(*) AS N FROM \"firma.vdr\"." + kunde() + " k WHERE k.Ort = 'Bonn'");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), kCustomers / 2);
}

// The middle table's columns, its key and the WHERE column pass through the
// inner join to the outer one, whose key repeats a name of the first table.
TEST_P(QueryOnTables, JoinOfThreeTables) {
  // Both joined tables are Auftrag, linked by order number, so b finds the very row a stands on.
  // Amounts below 30 are 10, 20 and 21, the orders 1, 2 and 3.
  TVDRQuery& q = query("SELECT k.Name, a.Nr, b.Betrag FROM " + kunde() + " k JOIN " + auftrag() +
                       " a ON a.KundeNr = k.Nr JOIN " + auftrag() + " b ON b.Nr = a.Nr WHERE a.Betrag < 30" +
                       " ORDER BY a.Nr");
  q.Open();
  std::vector<std::string> rows;
  for (q.First(); !q.Eof(); q.Next())
    rows.push_back(q.FieldByName("Name").AsString() + ":" + q.FieldByName("Nr").AsString() + ":" +
                   q.FieldByName("Betrag").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"Kunde 1:1:10", "Kunde 2:2:20", "Kunde 2:3:21"}));
}

// The few rows of the first join look their keys up in the last table,
// whose own condition still holds for the rows found.
TEST_P(QueryOnTables, KeysLookedUpInAFilteredTable) {
  // Customers below 6 have the amounts 10, 20, 21, 40, 50 and 51. The condition on b takes out 21,
  // and it would come back if the lookup by key skipped that condition.
  TVDRQuery& q = query("SELECT b.Betrag FROM " + kunde() + " k JOIN " + auftrag() + " a ON a.KundeNr = k.Nr JOIN " +
                       auftrag() + " b ON b.Nr = a.Nr WHERE k.Nr < 6 AND b.Betrag <> 21 ORDER BY b.Betrag");
  q.Open();
  EXPECT_EQ(column(q, "Betrag"), (std::vector<std::string>{"10", "20", "40", "50", "51"}));
}

// Customers 0 and 3 have no orders and so form no group, not one with a sum of zero. Customer 2
// sums 20 and 21 to 41. std::to_string writes six decimals for a double, hence "41.000000".
TEST_P(QueryOnTables, GroupByWithSum) {
  TVDRQuery& q = query("SELECT KundeNr, SUM(Betrag) AS Summe, COUNT(*) AS Anzahl FROM " + auftrag() +
                       " WHERE KundeNr < 6 GROUP BY KundeNr ORDER BY KundeNr");
  q.Open();
  std::vector<std::string> rows;
  for (q.First(); !q.Eof(); q.Next())
    rows.push_back(q.FieldByName("KundeNr").AsString() + ":" + std::to_string(q.FieldByName("Summe").AsFloat()) +
                   ":" + q.FieldByName("Anzahl").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1:10.000000:1", "2:41.000000:2", "4:40.000000:1", "5:101.000000:2"}));
}

TEST_P(QueryOnTables, ParametersByName) {
  TVDRQuery& q = query("SELECT Name FROM " + kunde() + " WHERE Nr = :Nr OR Name = :Name");
  ASSERT_EQ(q.ParamCount(), 2);
  // The text for the engine has each named parameter replaced by a question mark, and ends with
  // the line break that the list of lines puts after its last line.
  EXPECT_EQ(q.Text(), "SELECT Name FROM " + kunde() + " WHERE Nr = ? OR Name = ?\r\n");
  q.ParamByName("Nr").SetAsInteger(3);
  // Written in lower case on purpose: parameters are found without regard to case.
  q.ParamByName("name").SetAsString("Kunde 30");
  q.Open();
  EXPECT_EQ(column(q, "Name"), (std::vector<std::string>{"Kunde 3", "Kunde 30"}));
  q.Close();
  // Only this value is set again. The other parameter keeps 'Kunde 30' over the Close, so that row
  // is found a second time.
  q.ParamByName("Nr").SetAsInteger(4);
  q.Open();
  EXPECT_EQ(column(q, "Name"), (std::vector<std::string>{"Kunde 4", "Kunde 30"}));
}

// A text without a colon has no parameters: those of the text before go,
// and the text reaches the engine as written, quotes and all.
TEST_P(QueryOnTables, ATextWithoutColonDropsTheParametersBefore) {
  TVDRQuery& q = query("SELECT Name FROM " + kunde() + " WHERE Nr = :Nr");
  ASSERT_EQ(q.ParamCount(), 1);
  // The literal holds a doubled quote and double quotes to show that they pass unchanged. No
  // customer has that name, so the one row found comes from Nr = 3.
  const std::string plain = "SELECT Name FROM " + kunde() + " WHERE Name = 'Kunde''s \"3\"' OR Nr = 3";
  q.SQL().SetText(plain);
  EXPECT_EQ(q.ParamCount(), 0);
  EXPECT_EQ(q.Text(), plain + "\r\n");
  q.Open();
  EXPECT_EQ(column(q, "Name"), (std::vector<std::string>{"Kunde 3"}));
}

// Rows before a refused row of one INSERT stay, the refused row and those
// after it do not, and the table's index still finds every row.
TEST_P(QueryOnTables, ValuesRowsBeforeARefusedRowStay) {
  // The third row repeats the key of customer 3, which the primary index refuses. Rows 100 and 101
  // are in by then and 102 has not been reached.
  TVDRQuery& q = query("INSERT INTO " + kunde() +
                       " (Nr, Kopie, Name) VALUES (100, 100, 'neu 100'), (101, 101, 'neu 101'), (3, 3, 'doppelt'), "
                       "(102, 102, 'neu 102')");
  try {
    q.ExecSQL();
    ADD_FAILURE() << "a key stored twice";
  } catch (const EVDREngineError& e) {
    EXPECT_EQ(e.ErrorCode(), -8);
  }
  TVDRQuery& check = query("SELECT Nr, Name FROM " + kunde() + " WHERE Nr >= 100 OR Name = 'doppelt' ORDER BY Nr");
  check.Open();
  EXPECT_EQ(column(check, "Name"), (std::vector<std::string>{"neu 100", "neu 101"}));
  TVDRQuery& count = query("SELECT COUNT(*) AS N FROM " + kunde());
  count.Open();
  // Exactly two rows came in, so the refused row left none behind that the condition before might
  // have missed.
  EXPECT_EQ(count.FieldByName("N").AsInteger(), kCustomers + 2);
  // Number 102 can be stored now, which shows that the broken-off INSERT left no key for it in the
  // primary index.
  TVDRQuery& more = query("INSERT INTO " + kunde() + " (Nr, Name) VALUES (102, 'neu 102'), (103, 'neu 103')");
  more.ExecSQL();
  EXPECT_EQ(more.RowsAffected(), 2);
  // Both conditions are on the indexed column, one row from before the failure and one from after
  // it.
  TVDRQuery& indexed = query("SELECT Name FROM " + kunde() + " WHERE Nr = 101 OR Nr = 103");
  indexed.Open();
  EXPECT_EQ(column(indexed, "Name"), (std::vector<std::string>{"neu 101", "neu 103"}));
}

// Parameters and result columns by the thousand: each one is found by its
// name, a name written again in another case is the same parameter.
TEST_P(QueryOnTables, TenThousandParametersEachTakeTheirValue) {
  constexpr int kCount = 10000;
  std::string sql = "SELECT ";
  for (int k = 0; k < kCount; ++k) sql += (k ? ", :p" : ":p") + std::to_string(k);
  // The parameter in WHERE repeats :p3 in another case, so the count stays at 10000 instead of
  // growing by one. The single value 3 then serves both the fourth result column and the
  // condition, which finds one customer.
  TVDRQuery& q = query(sql + " FROM " + kunde() + " WHERE Nr = :P3");
  ASSERT_EQ(q.ParamCount(), kCount);
  for (int k = 0; k < kCount; ++k) q.ParamByName("P" + std::to_string(k)).SetAsInteger(k);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  ASSERT_EQ(q.FieldCount(), kCount);
  for (const int k : {0, 1, 4711, kCount - 1}) EXPECT_EQ(q.Fields()[k].AsInteger(), k) << k;
}

TEST_P(QueryOnTables, ParameterValuesByDataType) {
  struct row {
    const char* condition;
    std::function<void(TParam&)> set;
    int rows;
  };
  // Each entry hands over its value by another setter or data type, and the comparison has to
  // convert it to the column's type. As currency, 2.5 keeps its fraction: 0, 1 and 2 lie below it,
  // while cut down to 2 it would leave two rows. The last entry sets a type but no value, and a
  // comparison with null finds nothing.
  const std::vector<row> rows = {
      {"Nr = :P", [](TParam& p) { p.SetAsInteger(3); }, 1},
      {"Nr = :P", [](TParam& p) { p.SetAsLargeInt(3); }, 1},
      {"Nr = :P", [](TParam& p) { p.SetAsFloat(3.0); }, 1},
      {"Nr < :P", [](TParam& p) { p.SetAsCurrency(2.5); }, 3},
      {"Name = :P", [](TParam& p) { p.SetAsString("Kunde 3"); }, 1},
      {"Name = :P", [](TParam& p) { p.SetAsMemo("Kunde 3"); }, 1},
      {"Ort = :P", [](TParam& p) { p.SetDataType(ftWideMemo), p.SetValue(TVariant("Köln")); }, kCustomers / 2},
      {"Nr = :P", [](TParam& p) { p.SetDataType(ftInteger); }, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.condition);
    TVDRQuery& q = query("SELECT Nr FROM " + kunde() + " WHERE " + r.condition);
    r.set(q.ParamByName("P"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), r.rows);
  }
}

TEST_P(QueryOnTables, WithoutParamCheckTheTextStaysAndParametersStay) {
  TVDRQuery& q = query("SELECT Nr FROM " + kunde() + " WHERE Nr = :A");
  ASSERT_EQ(q.ParamCount(), 1);
  // Must come before the new text, since parameters are read when the text is set. From here on :B
  // stays in the text as written and the list still holds only A.
  q.SetParamCheck(false);
  q.SQL().SetText("SELECT Nr FROM " + kunde() + " WHERE Nr = :B");
  EXPECT_EQ(q.Text(), q.SQL().Text());
  ASSERT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.Params()[0].Name(), "A");
}

TEST_P(QueryOnTables, LiveResultEditReachesTheTable) {
  // The result field carries the alias Kunde, so posting has to find its way back to the column
  // Name. The change is then read through the table component, after the query is closed.
  TVDRQuery& q = query("SELECT Nr, Name AS Kunde FROM " + kunde() + " WHERE Nr = 7", true);
  q.Open();
  ASSERT_FALSE(q.ReadOnly());
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("Kunde").AsString(), "Kunde 7");
  q.Edit();
  q.FieldByName("Kunde").SetAsString("Geändert");
  q.Post();
  q.Close();

  kunde_.Open();
  ASSERT_TRUE(kunde_.Locate("Nr", TVariant(7), {}));
  EXPECT_EQ(kunde_.FieldByName("Name").AsString(), "Geändert");
  // The count is unchanged: the edit altered the row in place and added none.
  EXPECT_EQ(kunde_.RecordCount(), kCustomers);
}

TEST_P(QueryOnTables, LiveOrderAndDistinctStayOnTheTable) {
  struct row {
    const char* sql;
    std::string field;
    std::vector<std::string> values;
  };
  // DISTINCT has to bring forty rows down to two, and the record count must say two as well, not
  // the number of rows in the table below. Asked for as live, even the sorted and distinct results
  // can be edited.
  const std::vector<row> rows = {
      {"SELECT Nr, Name FROM %T WHERE Nr < 4 ORDER BY Name DESC", "Name",
       {"Kunde 3", "Kunde 2", "Kunde 1", "Kunde 0"}},
      {"SELECT DISTINCT Ort FROM %T", "Ort", {"Bonn", "Köln"}},
      {"SELECT DISTINCT Ort FROM %T WHERE Nr > 10 ORDER BY Ort DESC", "Ort", {"Köln", "Bonn"}},
  };
  for (const row& r : rows) {
    for (const bool live : {true, false}) {
      std::string sql = r.sql;
      sql.replace(sql.find("%T"), 2, kunde());
      SCOPED_TRACE(sql + (live ? " live" : " read-only"));
      TVDRQuery& q = query(sql, live);
      q.Open();
      EXPECT_EQ(column(q, r.field), r.values);
      EXPECT_EQ(q.RecordCount(), static_cast<int64_t>(r.values.size()));
      EXPECT_EQ(q.ReadOnly(), !live);
    }
  }
}

TEST_P(QueryOnTables, RefreshRunsAReadOnlyQueryAgain) {
  TVDRQuery& q = query("SELECT Nr FROM " + kunde() + " WHERE Nr >= 38");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  // The row is added through another component while the query is open, so only running the
  // statement again can bring it into the result.
  kunde_.Open();
  kunde_.Append();
  kunde_.FieldByName("Nr").SetAsInteger(100);
  kunde_.Post();
  kunde_.Close();
  q.Refresh();
  EXPECT_EQ(column(q, "Nr"), (std::vector<std::string>{"38", "39", "100"}));
}

TEST_P(QueryOnTables, SelectIntoMakesATableALaterStatementReads) {
  const std::string target = "Liste" + suffix_;
  // Open runs both statements in order and shows the result of the second. Customers 0 to 4 are
  // copied, so the count is 5 and the greatest name is "Kunde 4".
  TVDRQuery& q = query("SELECT Nr, Name AS Kunde INTO " + target + " FROM " + kunde() + " WHERE Nr < 5; SELECT COUNT(*) AS N, MAX(Kunde) AS M FROM " + target);
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 5);
  EXPECT_EQ(q.FieldByName("M").AsString(), "Kunde 4");
  q.Close();
  // As the table component creates tables, a second INTO replaces the table.
  q.SQL().SetText("SELECT Nr INTO " + target + " FROM " + kunde() + " WHERE Nr >= 30");
  q.ExecSQL();
  TVDRTable made;
  made.SetDatabaseName(database_name());
  made.SetTableName(target);
  made.Open();
  EXPECT_EQ(made.RecordCount(), 10);
  // Ten rows, 30 to 39, and a single field: neither the rows nor the second column of the first
  // table survived.
  EXPECT_EQ(made.FieldCount(), 1);
  // TearDown deletes only the two tables of the fixture, so a table made by a test has to be
  // deleted by the test.
  made.DeleteTable();
}

TEST_P(QueryOnTables, SelectIntoMemory) {
  const std::string target = "Speicher" + suffix_;
  query("SELECT Ort, COUNT(*) AS Anzahl INTO MEMORY " + target + " FROM " + kunde() + " GROUP BY Ort").ExecSQL();
  // Looked up in MEMORY whatever the engine: when the source lies in a file, the result still
  // crosses over into the in-memory database.
  TVDRTable made;
  made.SetDatabaseName("MEMORY");
  made.SetTableName(target);
  made.Open();
  EXPECT_EQ(made.RecordCount(), 2);
  made.DeleteTable();
}

TEST_P(QueryOnTables, ReadOnlyResultRefusesEdits) {
  for (const std::string& sql : {"SELECT Nr, Name FROM " + kunde() + " WHERE Nr = 7",
                                "SELECT Nr, UPPER(Name) AS Gross FROM " + kunde() + " WHERE Nr = 7"}) {
    for (const bool live : {false, true}) {
      // A plain SELECT asked for as live can be edited, so that pairing is left out. With a
      // computed column the result stays read-only even when live is requested.
      if (live && sql.find("UPPER") == std::string::npos) continue;
      SCOPED_TRACE(sql);
      TVDRQuery& q = query(sql, live);
      q.Open();
      EXPECT_TRUE(q.ReadOnly());
      EXPECT_FALSE(q.CanModify());
      ASSERT_EQ(q.RecordCount(), 1);
      EXPECT_THROW(q.Edit(), EDatabaseError);
      EXPECT_THROW(q.Append(), EDatabaseError);
    }
  }
  kunde_.Open();
  ASSERT_TRUE(kunde_.Locate("Nr", TVariant(7), {}));
  EXPECT_EQ(kunde_.FieldByName("Name").AsString(), "Kunde 7");
}

TEST_P(QueryOnTables, DetailQueryFollowsItsMaster) {
  // The index puts the master in the order of Nr, so that it steps through customers 0, 1 and 2.
  // The detail takes :Nr from the master's field of that name and runs again at each step, without
  // being reopened here.
  kunde_.SetIndexName("ByNr");
  kunde_.Open();
  TDataSource source;
  source.SetDataSet(&kunde_);
  TVDRQuery& detail = query("SELECT Betrag FROM " + auftrag() + " WHERE KundeNr = :Nr ORDER BY Betrag");
  detail.SetDataSource(&source);
  detail.Open();
  EXPECT_TRUE(detail.IsEmpty()) << "customer 0 has no orders";
  std::vector<TField*> master_fields, detail_fields;
  detail.GetDetailLinkFields(master_fields, detail_fields);
  ASSERT_EQ(master_fields.size(), 1u);
  EXPECT_EQ(master_fields[0], &kunde_.FieldByName("Nr"));
  EXPECT_TRUE(detail_fields.empty()) << "the detail shows no field Nr";
  kunde_.Next();
  EXPECT_EQ(column(detail, "Betrag"), (std::vector<std::string>{"10"}));
  kunde_.Next();
  EXPECT_EQ(column(detail, "Betrag"), (std::vector<std::string>{"20", "21"}));
  // While the master sets a key the detail stays.
  kunde_.SetKey();
  EXPECT_EQ(detail.RecordCount(), 2);
  kunde_.Cancel();
  // The query belongs to the fixture and outlives this local data source, so the link is cut
  // before the source goes out of scope.
  detail.SetDataSource(nullptr);
}

TEST_P(QueryOnTables, StatementsOfOneTextSumTheirRows) {
  TVDRQuery& q = query("UPDATE " + kunde() + " SET Ort = 'Trier' WHERE Nr < 5; DELETE FROM " + auftrag() +
                       " WHERE KundeNr >= 38; INSERT INTO " + kunde() + " (Nr, Name) VALUES (100, 'Neu')");
  // Before the first run there is no count, which shows as -1 and is distinct from a run that
  // changed nothing.
  EXPECT_EQ(q.RowsAffected(), -1);
  q.ExecSQL();
  // 5 customers changed, the 2 orders of customer 38 deleted, 1 added.
  EXPECT_EQ(q.RowsAffected(), 8);
  EXPECT_FALSE(q.Prepared());
  kunde_.Open();
  EXPECT_EQ(kunde_.RecordCount(), kCustomers + 1);
}

// The same text run again is read from its first statement on: each of its
// statements runs again, and one that failed to parse fails again after
// the ones before it ran.
TEST_P(QueryOnTables, TheSameTextRunAgainRunsEachOfItsStatementsAgain) {
  // Auftrag has no unique key, so each run can add another row 900. The first run gives 1 added
  // and 1 changed, the second 1 and 2, the third 1 and 3.
  TVDRQuery& q = query("INSERT INTO " + auftrag() + " (Nr, KundeNr) VALUES (900, 1); UPDATE " + auftrag() +
                       " SET Betrag = 1 WHERE Nr = 900");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    q.ExecSQL();
    // One row added, then every row added so far changed.
    EXPECT_EQ(q.RowsAffected(), 1 + run);
  }
  // The second statement fails to parse, yet only after the first one has run. Two failing runs
  // therefore leave two rows 901, which the count at the end finds beside the three rows 900.
  q.SQL().SetText("INSERT INTO " + auftrag() + " (Nr) VALUES (901); SELEKT Nr FROM " + auftrag());
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(native_error_of([&] { q.ExecSQL(); }), 30154);
  }
  TVDRQuery count;
  count.SetDatabaseName(database_name());
  count.SQL().SetText("SELECT Nr, COUNT(*) AS Anzahl FROM " + auftrag() + " WHERE Nr >= 900 GROUP BY Nr");
  count.Open();
  EXPECT_EQ(column(count, "Anzahl"), (std::vector<std::string>{"3", "2"}));
}

TEST_P(QueryOnTables, OpenOfAStatementWithoutResultRunsItAndFails) {
  TVDRQuery& q = query("UPDATE " + kunde() + " SET Ort = 'Trier' WHERE Nr = 1");
  // The failure comes after the statement has done its work: the row is changed and counted
  // although no result opens.
  EXPECT_EQ(native_error_of([&] { q.Open(); }), 20001);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.RowsAffected(), 1);
  kunde_.Open();
  ASSERT_TRUE(kunde_.Locate("Nr", TVariant(1), {}));
  EXPECT_EQ(kunde_.FieldByName("Ort").AsString(), "Trier");
}

TEST_P(QueryOnTables, ExplicitPreparationKeepsTheCountUntilTheNextRun) {
  TVDRQuery& q = query("DELETE FROM " + auftrag() + " WHERE KundeNr = :Nr");
  // With Prepare called by hand the statement stays prepared after ExecSQL and can run again with
  // a new value. Customer 2 loses two orders; customer 0 has none, and that zero replaces the
  // earlier 2.
  q.Prepare();
  q.ParamByName("Nr").SetAsInteger(2);
  q.ExecSQL();
  EXPECT_TRUE(q.Prepared());
  EXPECT_EQ(q.RowsAffected(), 2);
  q.ParamByName("Nr").SetAsInteger(0);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 0);
  q.UnPrepare();
  EXPECT_EQ(q.RowsAffected(), 0);
}

TEST_P(QueryOnTables, ChangingTheTextClosesAndUnprepares) {
  TVDRQuery& q = query("SELECT Nr FROM " + kunde());
  q.Prepare();
  EXPECT_TRUE(q.Prepared());
  q.Open();
  // Preparing while the result is open is refused and leaves the result as it was, still with all
  // forty rows.
  EXPECT_EQ(native_error_of([&] { q.Prepare(); }), 30141);
  EXPECT_EQ(q.RecordCount(), kCustomers);
  q.SQL().SetText("SELECT Nr FROM " + kunde() + " WHERE Nr < 3");
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  // Unpreparing an open query lets go of the processor's cursor.
  q.UnPrepare();
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
}

// One query runs statement after statement on the processor it keeps: each
// runs with the settings and text the query has now, never with those of
// the statement before.
TEST_P(QueryOnTables, EachStatementRunsWithTheQuerysSettingsNow) {
  struct step {
    std::string sql;
    bool live;
    bool exec;
    // Looked at only for steps that open a result; those that execute go on to the next step
    // before it.
    bool read_only;
    int32_t count;  // rows of the result, or rows affected
  };
  const std::string first = "SELECT Nr, Name FROM " + kunde() + " WHERE Nr < 3";
  // The first two steps share one text and differ only in live, so a setting kept from the run
  // before would show as a wrong ReadOnly. The statements in between change rows, but none that
  // the later counts depend on.
  const std::vector<step> steps = {
      {first, true, false, false, 3},
      {first, false, false, true, 3},
      {"UPDATE " + kunde() + " SET Ort = 'Trier' WHERE Nr < 5", false, true, true, 5},
      {"SELECT Nr FROM " + kunde() + " WHERE Nr < 2", true, false, false, 2},
      {"DELETE FROM " + auftrag() + " WHERE KundeNr = 2", false, true, true, 2},
  };
  TVDRQuery& q = query(steps[0].sql);
  for (const step& s : steps) {
    SCOPED_TRACE(s.sql + (s.live ? " (live)" : ""));
    q.Close();
    q.SetRequestLive(s.live);
    q.SQL().SetText(s.sql);
    if (s.exec) {
      q.ExecSQL();
      EXPECT_EQ(q.RowsAffected(), s.count);
      continue;
    }
    q.Open();
    EXPECT_EQ(q.ReadOnly(), s.read_only);
    EXPECT_EQ(q.RecordCount(), s.count);
  }
  q.Close();
  EXPECT_EQ(q.StmtHandle(), nullptr) << "an unprepared query shows no processor";
}

TEST_P(QueryOnTables, TheTextRunIsTheTextOfTheLinesNow) {
  TVDRQuery& q = query("SELECT Nr FROM " + kunde());
  q.SQL().Add("WHERE Nr < 3");
  q.Open();
  EXPECT_EQ(column(q, "Nr"), (std::vector<std::string>{"0", "1", "2"}));
  q.Close();
  // Lines changed within an update have told the query nothing yet: the
  // text it runs is still theirs.
  q.SQL().BeginUpdate();
  // Index 1 is the second line, counting from zero, so this replaces "WHERE Nr < 3".
  q.SQL().Put(1, "WHERE Nr = 7");
  q.Open();
  EXPECT_EQ(column(q, "Nr"), (std::vector<std::string>{"7"}));
  q.Close();
  q.UnPrepare();
  q.SQL().Add("OR Nr = 9");
  q.Open();
  EXPECT_EQ(column(q, "Nr"), (std::vector<std::string>{"7", "9"}));
  // The change notice held back since BeginUpdate arrives now. It closes the open result and
  // brings Text up to date with all three lines.
  q.SQL().EndUpdate();
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.Text(), "SELECT Nr FROM " + kunde() + "\r\nWHERE Nr = 7\r\nOR Nr = 9\r\n");
  q.SQL().Delete(2);
  q.Open();
  EXPECT_EQ(column(q, "Nr"), (std::vector<std::string>{"7"}));
}

TEST_P(QueryOnTables, RefusedTexts) {
  TVDRQuery& q = query("");
  EXPECT_EQ(native_error_of([&] { q.Open(); }), 20034);
  // The list's text ends with a line break, so one letter is long enough
  // to reach the parser.
  q.SQL().SetText("S");
  EXPECT_EQ(native_error_of([&] { q.Open(); }), 30154);
  q.SQL().SetText("SELECT Nr INTO X FROM " + kunde() + " UNION SELECT Nr FROM " + kunde());
  EXPECT_EQ(native_error_of([&] { q.Open(); }), 20272);
  // Database files named in the text stay in the database's folder.
  if (on_file()) {
    q.SQL().SetText("SELECT Nr FROM \"../firma.vdr\"." + kunde());
    EXPECT_EQ(native_error_of([&] { q.Open(); }), 30610);
  }
  q.SQL().SetText("SELECT Nr FROM Fehlt" + suffix_);
  // Only the presence of a native error is checked here, not its number.
  EXPECT_NE(native_error_of([&] { q.Open(); }), 0);
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
}

// The data source shows the query itself, which would make it its own master. The link is refused
// as it is set, before anything is opened.
TEST_P(QueryOnTables, CircularDataLinkIsRefused) {
  TVDRQuery& q = query("SELECT Nr FROM " + kunde());
  TDataSource own;
  own.SetDataSet(&q);
  EXPECT_THROW(q.SetDataSource(&own), EDatabaseError);
}

TEST_P(QueryOnTables, ColonLiteralIsNoParameter) {
  // The colon in quotes is a value and stays in the text, while :Bis is found. No customer is
  // named ":", so only Nr < 2 limits the result, to customers 0 and 1.
  TVDRQuery& q = query("SELECT Nr FROM " + kunde() + " WHERE Name <> \":\" AND Nr < :Bis");
  ASSERT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.Params()[0].Name(), "Bis");
  EXPECT_NE(q.Text().find("\":\""), std::string::npos);
  q.ParamByName("Bis").SetAsInteger(2);
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
}

// Sizes around the BLOB block and page boundaries; every byte comes back.
TEST_P(QueryOnTables, BlobParameterReadsBackWhole) {
  const std::string table = "Dokument" + suffix_;
  query("CREATE TABLE " + table + " (Nr INTEGER NOT NULL, Inhalt BLOB, PRIMARY KEY (Nr))").ExecSQL();
  const std::vector<size_t> sizes = {1, 2, 511, 512, 513, 4095, 4096, 4097, 100 * 1024 + 7};
  for (size_t k = 0; k < sizes.size(); ++k) {
    TVariant::Bytes content(sizes[k]);
    // The pattern shifts with k, so bytes that came from another row's BLOB would not match.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + k);
    TVDRQuery& insert = query("INSERT INTO " + table + " (Nr, Inhalt) VALUES (" + std::to_string(k) + ", :Inhalt)");
    insert.ParamByName("Inhalt").SetAsBlob(content);
    insert.ExecSQL();
    TVDRQuery& select = query("SELECT Inhalt FROM " + table + " WHERE Nr = " + std::to_string(k));
    select.Open();
    const TVariant::Bytes read = select.FieldByName("Inhalt").AsBytes();
    EXPECT_EQ(read.size(), content.size());
    // Compared as a truth value so that a failure does not print up to a hundred thousand bytes;
    // the length is checked on its own just before.
    EXPECT_TRUE(read == content) << "size " << sizes[k];
  }
  // One statement run again with new bytes bound stores the new ones; the
  // row stored before keeps its own.
  const auto bytes_of = [](size_t size, uint8_t seed) {
    TVariant::Bytes content(size);
    // Seeds 0 and 1 make every byte of the two contents differ, so stale bytes from the first run
    // cannot pass for those of the second.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(i * 13 + seed);
    return content;
  };
  {
    TVDRQuery again;
    again.SetDatabaseName(database_name());
    again.SQL().SetText("INSERT INTO " + table + " (Nr, Inhalt) VALUES (:Nr, :Inhalt)");
    for (int run = 0; run < 2; ++run) {
      again.ParamByName("Nr").SetAsInteger(100 + run);
      again.ParamByName("Inhalt").SetAsBlob(bytes_of(300 * 1024, static_cast<uint8_t>(run)));
      again.ExecSQL();
    }
  }
  for (int run = 0; run < 2; ++run) {
    TVDRQuery& select = query("SELECT Inhalt FROM " + table + " WHERE Nr = " + std::to_string(100 + run));
    select.Open();
    EXPECT_TRUE(select.FieldByName("Inhalt").AsBytes() == bytes_of(300 * 1024, static_cast<uint8_t>(run)))
        << "run " << run;
  }
  // query() destroys the last SELECT before the statement runs, so no result is open on the table
  // when it is dropped.
  query("DROP TABLE " + table).ExecSQL();
}

// The names end up in the test names and, through SetUp, in the folder and table names, so they
// must stay unique and plain. A TEST_P further down in the file is covered too, since the
// instances are formed only when the test program starts.
INSTANTIATE_TEST_SUITE_P(Engines, QueryOnTables, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

}  // namespace

// Null keys sort at one end of an index: a range open on that side must not
// reach them, whether or not the column has an index.
TEST_P(QueryOnTables, RangesOnAColumnWithNullsLeaveTheNullsOut) {
  TVDRTable werte;
  make_table(werte, "Werte", [](TVDRTable& t) {
    t.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    t.AdvFieldDefs().Add("B", aftInteger, 0, false);  // indexed
    t.AdvFieldDefs().Add("C", aftInteger, 0, false);  // the same values, no index
    // Without options the index is neither primary nor unique, which suits a column where two rows
    // hold null.
    t.AdvIndexDefs().Add("ByB", "B", TIndexOptions{});
  });
  werte.Open();
  const std::optional<int> values[] = {std::nullopt, 5, 15, 20, std::nullopt};
  for (int nr = 0; nr < 5; ++nr) {
    werte.Append();
    werte.FieldByName("Nr").SetAsInteger(nr);
    // Rows 0 and 4 leave both fields unset, and so null.
    if (values[nr]) {
      werte.FieldByName("B").SetAsInteger(*values[nr]);
      werte.FieldByName("C").SetAsInteger(*values[nr]);
    }
    werte.Post();
  }
  werte.Close();
  // Nulls would add two rows to a count: "< 15" takes only the 5, but a range starting at the low
  // end of an index that holds nulls there would give three.
  const struct {
    const char* Condition;
    int64_t Rows;
  } cases[] = {{"%F < 15", 1}, {"%F <= 15", 2}, {"%F > 5", 2}, {"%F >= 0", 3}, {"%F <= 15 AND %F >= 5", 2}};
  for (const auto& c : cases) {
    for (const std::string field : {"B", "C"}) {
      std::string condition = c.Condition;
      // Replaces every place holder, as the last condition has two. The loop ends because neither
      // field name contains "%F".
      for (size_t at; (at = condition.find("%F")) != std::string::npos;) condition.replace(at, 2, field);
      SCOPED_TRACE(condition);
      TVDRQuery& rows = query("SELECT Nr FROM " + werte.TableName() + " WHERE " + condition, true);
      rows.Open();
      EXPECT_EQ(rows.RecordCount(), c.Rows);
      // The same condition through a read-only, grouped query. Nr is different in each row, so
      // there is one group per row and the count has to agree with the live result.
      TVDRQuery& grouped = query("SELECT Nr, COUNT(*) FROM " + werte.TableName() + " WHERE " + condition +
                                 " GROUP BY Nr");
      grouped.Open();
      EXPECT_EQ(grouped.RecordCount(), c.Rows);
    }
  }
  // The last grouped query is still open on this table, and TearDown would let it go only after
  // the table has been deleted here.
  query_.reset();
  werte.DeleteTable();
}
