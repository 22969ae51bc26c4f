// Three and more tables in one FROM list: the join of the first two is an
// operand of the next join, whose conditions, columns and order may name
// any column of it, also one the inner join does not show.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"

namespace {

class NestedJoin : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* sql : {"CREATE TABLE nj1(a1 INTEGER, b1 INTEGER)", "CREATE TABLE nj2(a2 INTEGER, b2 INTEGER)",
                            "CREATE TABLE nj3(a3 INTEGER, b3 INTEGER)", "CREATE TABLE nj4(a4 INTEGER, b4 INTEGER)",
                            "INSERT INTO nj1 VALUES(1, 10), (2, 20)", "INSERT INTO nj2 VALUES(3, 30), (4, 40)",
                            "INSERT INTO nj3 VALUES(5, 50), (6, 60)", "INSERT INTO nj4 VALUES(7, 70)"})
      exec(sql);
  }
  void TearDown() override {
    for (const char* name :
         {"nj1", "nj2", "nj3", "nj4", "njc", "njd", "njf", "njk", "njl", "njm", "njn", "njo", "njp", "njs"}) {
      TVDRTable table;
      table.SetDatabaseName("MEMORY");
      table.SetTableName(name);
      if (table.Exists()) table.DeleteTable();
    }
  }
  static void exec(const std::string& sql) {
    TVDRQuery query;
    query.SetDatabaseName("MEMORY");
    query.SQL().SetText(sql);
    query.ExecSQL();
  }
  // Orders (njd: key, date, text) and their marks (njm: key, text, number),
  // indexed on the date and on the mark's key.
  static void make_pair_tables() {
    for (const char* sql : {"CREATE TABLE njd(k INTEGER, d INTEGER, v VARCHAR(4))", "CREATE INDEX njdd ON njd (d)",
                            "CREATE TABLE njm(k INTEGER, w VARCHAR(4), n INTEGER)", "CREATE INDEX njmk ON njm (k)",
                            "INSERT INTO njd VALUES(5, 1, 'e'), (2, 6, 'b'), (9, 4, 'i'), (1, 8, 'a'), (7, 5, 'g'), "
                            "(3, 3, 'c'), (8, 7, 'h'), (4, 9, 'd'), (6, 2, 'f')",
                            "INSERT INTO njm VALUES(7, 's', 1), (2, 'p', 2), (3, 'r', 3), (7, 't', 4), (2, 'q', 5), "
                            "(7, 'u', 6), (5, 'z', 7)"})
      exec(sql);
  }
  // Every row as its values joined by ",".
  static std::vector<std::string> rows(const std::string& sql) {
    TVDRQuery query;
    query.SetDatabaseName("MEMORY");
    query.SQL().SetText(sql);
    query.Open();
    std::vector<std::string> result;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int c = 0; c < query.FieldCount(); ++c) row += (c ? "," : "") + query.Fields()[c].AsString();
      result.push_back(row);
    }
    return result;
  }
};

TEST_F(NestedJoin, OuterOperatorReadsColumnsTheInnerJoinDoesNotShow) {
  struct Case {
    const char* sql;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"SELECT b1, b2, b3 FROM nj1, nj2, nj3 WHERE a1 = 1 AND a2 = 3 AND a3 = 5", {"10,30,50"}},
      {"SELECT b3 FROM nj1, nj2, nj3 WHERE a1 = 2 AND a2 = 4 ORDER BY b3", {"50", "60"}},
      {"SELECT b1, a3 FROM nj1, nj2, nj3 WHERE a2 = 3 ORDER BY b1 DESC, a3", {"20,5", "20,6", "10,5", "10,6"}},
      {"SELECT b4, b1 FROM nj1, nj2, nj3, nj4 WHERE a1 + 2 = a2 AND a3 = a2 + 2 AND a4 = 7", {"70,10", "70,20"}},
      {"SELECT b2 FROM nj1, nj2, nj3 WHERE b1 * 3 = b2 AND b3 = b1 * 5", {"30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> got;
    ASSERT_NO_THROW(got = rows(c.sql));
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

// A join reads a table that an index other than the one of its join key
// filters in the order of its join key, as a step through the filtered
// table would give its rows, whichever order the filter's index or the
// insertion have: so the join's rows come without ORDER BY.
TEST_F(NestedJoin, FilteredOperandIsReadInItsJoinKeyOrder) {
  for (const char* sql : {"CREATE TABLE njd(k INTEGER, d INTEGER, v VARCHAR(4))", "CREATE INDEX njdk ON njd (k)",
                          "CREATE INDEX njdd ON njd (d)", "CREATE TABLE njk(k INTEGER, w VARCHAR(4))",
                          "INSERT INTO njd VALUES(5, 1, 'e'), (2, 6, 'b'), (9, 4, 'i'), (1, 8, 'a'), (7, 5, 'g'), "
                          "(3, 3, 'c'), (8, 7, 'h'), (4, 9, 'd'), (6, 2, 'f')",
                          "INSERT INTO njk VALUES(1, 'x'), (2, 'x'), (3, 'x'), (4, 'x'), (5, 'x'), (6, 'x'), (7, 'x'), "
                          "(8, 'x'), (9, 'x')"})
    exec(sql);
  const struct {
    const char* where;
    std::vector<std::string> expected;
  } cases[] = {
      {"d BETWEEN 3 AND 7", {"b", "c", "g", "h", "i"}},
      {"d >= 1", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"d = 8", {"a"}},
      {"d > 9", {}},
      {"d BETWEEN 2 AND 6 AND v <> 'g'", {"b", "c", "f", "i"}},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("SELECT njd.v FROM njd JOIN njk ON njd.k = njk.k WHERE ") + c.where;
    SCOPED_TRACE(sql);
    EXPECT_EQ(rows(sql), c.expected);
  }
  // Without a join the filtered rows keep the order they were stored in;
  // sorted, the order asked for.
  EXPECT_EQ(rows("SELECT v FROM njd WHERE d BETWEEN 3 AND 7"), (std::vector<std::string>{"b", "i", "g", "c", "h"}));
  EXPECT_EQ(rows("SELECT v, d FROM njd WHERE d BETWEEN 3 AND 7 ORDER BY d, k"),
            (std::vector<std::string>{"c,3", "i,4", "g,5", "b,6", "h,7"}));
}

// Rows of equal join keys stand in the join key's index in the order of
// their records, not in the order the filter's index finds them: the rows
// are inserted with that order falling, and rows of one key interleaved.
TEST_F(NestedJoin, FilteredRowsOfEqualKeysComeInTheirIndexOrder) {
  for (const char* sql : {"CREATE TABLE njo(k INTEGER, d INTEGER, v VARCHAR(4))", "CREATE INDEX njok ON njo (k)",
                          "CREATE INDEX njod ON njo (d)", "CREATE TABLE njp(k INTEGER, w VARCHAR(4))",
                          "INSERT INTO njo VALUES(2, 9, 'a'), (1, 8, 'b'), (2, 7, 'c'), (1, 6, 'd'), (2, 5, 'e'), "
                          "(3, 4, 'f'), (1, 3, 'g'), (3, 2, 'h')",
                          "INSERT INTO njp VALUES(1, 'x'), (2, 'y'), (3, 'z')"})
    exec(sql);
  const struct {
    const char* where;
    std::vector<std::string> expected;
  } cases[] = {
      {"d BETWEEN 3 AND 8", {"b,x", "d,x", "g,x", "c,y", "e,y", "f,z"}},
      {"d <= 4", {"g,x", "f,z", "h,z"}},
      {"d >= 1 AND v <> 'c'", {"b,x", "d,x", "g,x", "a,y", "e,y", "f,z", "h,z"}},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("SELECT njo.v, njp.w FROM njo JOIN njp ON njo.k = njp.k WHERE ") + c.where;
    SCOPED_TRACE(sql);
    EXPECT_EQ(rows(sql), c.expected);
  }
}

// A join that reads the filtered table and looks up each of its keys in the
// other one hands the read rows' columns from that read: each of them must
// go with its own pairs, also where a row has several, none (kept by an
// outer join) or some a condition rejects.
TEST_F(NestedJoin, ReadRowsOfALookUpGoWithTheirOwnPairs) {
  for (const char* sql : {"CREATE TABLE njd(k INTEGER, d INTEGER, v VARCHAR(4))", "CREATE INDEX njdd ON njd (d)",
                          "CREATE TABLE njm(k INTEGER, w VARCHAR(4))", "CREATE INDEX njmk ON njm (k)",
                          "INSERT INTO njd VALUES(5, 1, 'e'), (2, 6, 'b'), (9, 4, 'i'), (1, 8, 'a'), (7, 5, 'g'), "
                          "(3, 3, 'c'), (8, 7, 'h'), (4, 9, 'd'), (6, 2, 'f')",
                          "INSERT INTO njm VALUES(7, 's'), (2, 'p'), (3, 'r'), (7, 't'), (2, 'q'), (7, 'u'), (5, 'z')"})
    exec(sql);
  // Enough rows that look nothing up: the join looks the few keys up here
  // instead of reading this table whole.
  for (int k = 100; k < 140; ++k) exec("INSERT INTO njm VALUES(" + std::to_string(k) + ", 'n')");
  const struct {
    const char* sql;
    std::vector<std::string> expected;
  } cases[] = {
      {"SELECT njd.v, njd.d, njm.w FROM njd JOIN njm ON njd.k = njm.k WHERE njd.d BETWEEN 3 AND 7",
       {"b,6,p", "b,6,q", "c,3,r", "g,5,s", "g,5,t", "g,5,u"}},
      {"SELECT njm.w, njd.d, njd.v FROM njd LEFT JOIN njm ON njd.k = njm.k WHERE njd.d BETWEEN 3 AND 7",
       {"p,6,b", "q,6,b", "r,3,c", "s,5,g", "t,5,g", "u,5,g", ",7,h", ",4,i"}},
      {"SELECT njd.v, njm.w, njd.k FROM njd LEFT JOIN njm ON njd.k = njm.k AND njm.w <> 't' AND njm.w <> 'r' "
       "WHERE njd.d BETWEEN 3 AND 7",
       {"b,p,2", "b,q,2", "c,,3", "g,s,7", "g,u,7", "h,,8", "i,,9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(rows(c.sql), c.expected);
  }
}

// The rows a look-up finds hand their columns from the key search itself:
// each found row's values must go with its own pair, also where the found
// table's own filter drops some of the rows the key finds, where a column
// is computed from both sides, and where a read row finds none.
TEST_F(NestedJoin, FoundRowsOfALookUpGoWithTheirOwnPairs) {
  make_pair_tables();
  for (int k = 100; k < 140; ++k) exec("INSERT INTO njm VALUES(" + std::to_string(k) + ", 'n', 0)");
  const struct {
    const char* sql;
    std::vector<std::string> expected;
  } cases[] = {
      {"SELECT njd.v, njm.w, njm.n * njd.d FROM njd JOIN njm ON njd.k = njm.k "
       "WHERE njd.d BETWEEN 3 AND 7 AND njm.n > 1",
       {"b,p,12", "b,q,30", "c,r,9", "g,t,20", "g,u,30"}},
      {"SELECT njd.v, njm.n * 2, njm.w FROM njd LEFT JOIN njm ON njd.k = njm.k WHERE njd.d BETWEEN 3 AND 7",
       {"b,4,p", "b,10,q", "c,6,r", "g,2,s", "g,8,t", "g,12,u", "h,,", "i,,"}},
      {"SELECT njm.w, njm.n FROM njd JOIN njm ON njd.k = njm.k WHERE njd.d BETWEEN 1 AND 5 AND njm.w <> 'u'",
       {"r,3", "z,7", "s,1", "t,4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(rows(c.sql), c.expected);
  }
}

// Where the read rows are too many for a look-up of each, both tables are
// read whole and merged, and each scan keeps the columns the pairs copy:
// the kept values must go with their own pairs, also on the padded side of
// an outer join and where the operands change places by their counts.
TEST_F(NestedJoin, MergedRowsOfBothScansGoWithTheirOwnPairs) {
  make_pair_tables();
  exec("CREATE INDEX njdk ON njd (k)");
  exec("INSERT INTO njm VALUES(42, 'x', 0)");
  const struct {
    const char* sql;
    std::vector<std::string> expected;
  } cases[] = {
      {"SELECT njd.v, njm.w, njm.n * njd.d FROM njd JOIN njm ON njd.k = njm.k "
       "WHERE njd.d BETWEEN 3 AND 7 AND njm.n > 1",
       {"b,p,12", "b,q,30", "c,r,9", "g,t,20", "g,u,30"}},
      {"SELECT njd.v, njm.n * 2, njm.w FROM njd LEFT JOIN njm ON njd.k = njm.k WHERE njd.d BETWEEN 3 AND 7",
       {"b,10,q", "b,4,p", "c,6,r", "g,12,u", "g,2,s", "g,8,t", "h,,", "i,,"}},
      {"SELECT njm.w, njd.v, njd.d + njm.n FROM njd RIGHT JOIN njm ON njd.k = njm.k WHERE njm.n < 7",
       {"p,b,8", "q,b,11", "r,c,6", "s,g,6", "t,g,9", "u,g,11", "x,,"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> found = rows(c.sql);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected);
  }
}

// A join of a join and a table that looks the inner join's keys up reads
// the inner join's rows as they come, not from a result of their own: the
// rows must still come in the order of that join key, rows of equal keys in
// the inner join's order, with the values of their own pairs; where the
// table is read whole or has no index for its key, too.
TEST_F(NestedJoin, InnerJoinReadAsItGoesKeepsItsRowsAndTheirOrder) {
  for (const char* sql :
       {"CREATE TABLE njc(c INTEGER NOT NULL, nm VARCHAR(4), PRIMARY KEY (c))",
        "CREATE TABLE njo(o INTEGER NOT NULL, c INTEGER, d INTEGER, g INTEGER, PRIMARY KEY (o))",
        "CREATE INDEX njod ON njo (d)", "CREATE INDEX njoc ON njo (c)",
        "CREATE TABLE njl(l INTEGER NOT NULL, o INTEGER, g INTEGER, q INTEGER, PRIMARY KEY (l))",
        "CREATE INDEX njlo ON njl (o)", "CREATE INDEX njlg ON njl (g)",
        "CREATE TABLE njs(g INTEGER NOT NULL, t VARCHAR(4), PRIMARY KEY (g))",
        "CREATE TABLE njn(o INTEGER, t VARCHAR(4))", "CREATE TABLE njf(o DOUBLE, t VARCHAR(4))",
        "INSERT INTO njc VALUES(1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')",
        "INSERT INTO njo VALUES(10, 3, 1, 2), (11, 1, 2, NULL), (12, 2, 3, 1), (13, 4, 4, 2), (14, 1, 5, 1), "
        "(15, 3, 6, NULL), (16, 2, 7, 2), (17, 9, 8, 1)",
        "INSERT INTO njl VALUES(100, 12, 1, 5), (101, 10, 2, 1), (102, 14, 1, 2), (103, 12, 1, 3), (104, 16, 2, 4), "
        "(105, 13, 2, 6), (106, 99, 1, 7)",
        "INSERT INTO njs VALUES(2, 'y'), (1, 'x')",
        "INSERT INTO njn VALUES(16, 'p'), (12, 'q'), (10, 'r'), (12, 's')",
        "INSERT INTO njf VALUES(16, 'p'), (12, 'q'), (10, 'r'), (12, 's')"})
    exec(sql);
  // Enough lines that look nothing up: the inner join's keys are looked up
  // in them, they are not read whole (as the few of njs are).
  for (int k = 0; k < 40; ++k)
    exec("INSERT INTO njl VALUES(" + std::to_string(200 + k) + ", " + std::to_string(300 + k) + ", " +
         std::to_string(50 + k) + ", 0)");
  const struct {
    const char* sql;
    std::vector<std::string> expected;
  } cases[] = {
      {"SELECT njc.nm, njo.o, njl.l FROM njc JOIN njo ON njo.c = njc.c JOIN njl ON njl.o = njo.o "
       "WHERE njo.d BETWEEN 1 AND 7",
       {"c,10,101", "b,12,100", "b,12,103", "d,13,105", "a,14,102", "b,16,104"}},
      {"SELECT njc.nm, njo.o, njl.l FROM njc JOIN njo ON njo.c = njc.c JOIN njl ON njl.g = njo.g "
       "WHERE njo.d BETWEEN 1 AND 8",
       {"a,14,100", "a,14,102", "a,14,103", "a,14,106", "b,12,100", "b,12,102", "b,12,103", "b,12,106", "b,16,101",
        "b,16,104", "b,16,105", "c,10,101", "c,10,104", "c,10,105", "d,13,101", "d,13,104", "d,13,105"}},
      {"SELECT njc.nm, njl.l FROM njc JOIN njo ON njo.c = njc.c JOIN njl ON njl.o = njo.o "
       "WHERE njo.d BETWEEN 1 AND 7 AND njc.nm <> 'b'",
       {"c,101", "d,105", "a,102"}},
      {"SELECT njl.q * njo.d, njc.nm FROM njc JOIN njo ON njo.c = njc.c JOIN njl ON njl.o = njo.o "
       "WHERE njo.d >= 1 AND njl.q + njc.c > 5",
       {"15,b", "24,d", "28,b"}},
      {"SELECT njl.l FROM njc JOIN njo ON njo.c = njc.c JOIN njl ON njl.o = njo.o WHERE njo.d BETWEEN 2 AND 6",
       {"100", "103", "105", "102"}},
      {"SELECT njs.t, njc.nm, njo.o FROM njc JOIN njo ON njo.c = njc.c JOIN njs ON njs.g = njo.g",
       {"x,a,14", "x,b,12", "y,b,16", "y,c,10", "y,d,13"}},
      {"SELECT njn.t, njc.nm, njo.o FROM njc JOIN njo ON njo.c = njc.c JOIN njn ON njn.o = njo.o "
       "WHERE njo.d BETWEEN 1 AND 7",
       {"r,c,10", "q,b,12", "s,b,12", "p,b,16"}},
      {"SELECT njf.t, njc.nm, njo.o FROM njc JOIN njo ON njo.c = njc.c JOIN njf ON njf.o = njo.o "
       "WHERE njo.d BETWEEN 1 AND 7 AND njf.t <> 's'",
       {"q,b,12", "p,b,16", "r,c,10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(rows(c.sql), c.expected);
  }
}

}  // namespace
