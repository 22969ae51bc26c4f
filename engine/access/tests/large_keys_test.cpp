// Index keys against the page size: a key too large for a tree whose pages
// must take several entries is refused before anything is written, by
// CREATE INDEX and by the temporary index of a GROUP BY; the widest key that
// is taken keeps its tree in order through splits and merges.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"
#include "engine/foundation/VDRError.h"

namespace {

using Lines = std::vector<std::string>;

int native_code(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVDRException& E) {
    return E.NativeError();
  }
  return 0;
}

// "c0, c1, …" for Count columns, each followed by Suffix.
std::string columns(int Count, const std::string& Suffix = "") {
  std::string text;
  for (int k = 0; k < Count; ++k) text += (k ? ", c" : "c") + std::to_string(k) + Suffix;
  return text;
}

std::string repeated(const std::string& Term, int Count) {
  std::string text = Term;
  for (int k = 1; k < Count; ++k) text += "," + Term;
  return text;
}

class LargeKeys : public SqlDatabase {
 protected:
  // A table of Width INTEGER columns; row k holds k in c0 and -k in c1.
  std::string WideTable(int Width, int Rows) {
    const std::string name = Name("W");
    Run("CREATE TABLE " + name + " (" + columns(Width, " INTEGER") + ")");
    for (int k = 0; k < Rows; ++k)
      Run("INSERT INTO " + name + " (c0, c1) VALUES (" + std::to_string(k) + ", " + std::to_string(-k) + ")");
    return name;
  }
  Lines IndexNames(const std::string& Table) {
    TVDRTable T;
    T.SetDatabaseName(database_name());
    T.SetTableName(Table);
    T.UpdateIndexDefs();
    Lines names;
    for (int k = 0; k < T.IndexDefs().Count(); ++k) names.push_back(T.IndexDefs()[k].Name());
    return names;
  }
  // Field of every row in the order of the index.
  Lines InIndexOrder(const std::string& Table, const std::string& Index, const std::string& Field = "c0") {
    TVDRTable T;
    T.SetDatabaseName(database_name());
    T.SetTableName(Table);
    T.SetIndexName(Index);
    T.Open();
    Lines values;
    for (T.First(); !T.Eof(); T.Next()) values.push_back(T.FieldByName(Field).AsString());
    return values;
  }
  // The most columns an index of Table takes (searched downwards from
  // Start); the index is dropped again.
  int WidestIndex(const std::string& Table, int Start) {
    for (int width = Start; width > 0; --width)
      if (native_code([&] { Run("CREATE INDEX probe ON " + Table + " (" + columns(width) + ")"); }) == 0) {
        Run("DROP INDEX " + Table + ".probe");
        return width;
      }
    return 0;
  }
};

TEST_P(LargeKeys, KeysNoPageTakesAreRefusedBeforeAnythingIsWritten) {
  const std::string wide = WideTable(450, 40);
  const std::string t = Name("T");
  Run("CREATE TABLE " + t + " (a INTEGER, s VARCHAR(250))");
  for (int k = 0; k < 51; ++k) Run("INSERT INTO " + t + " VALUES (" + std::to_string(k % 7) + ", 'x')");
  Run("CREATE INDEX ta ON " + t + " (a)");
  // A statement either is refused (20174) or, needing no index, gives its
  // rows.
  const struct {
    const char* what;
    std::string sql;
    size_t rows;  // 0: refused
  } cases[] = {
      {"index on 450 columns", "CREATE INDEX widex ON " + wide + " (" + columns(450) + ")", 0},
      {"index on 350 columns", "CREATE INDEX widex ON " + wide + " (" + columns(350) + ")", 0},
      {"GROUP BY of 600 terms", "SELECT a FROM " + t + " GROUP BY " + repeated("a", 600), 0},
      {"DISTINCT of 600 columns", "SELECT DISTINCT " + repeated("a", 600) + " FROM " + t, 7},
      {"ORDER BY of 600 terms", "SELECT a FROM " + t + " ORDER BY " + repeated("a", 600), 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rows > 0) {
      EXPECT_EQ(Select(c.sql).size(), c.rows);
    } else {
      const bool query = c.sql.rfind("SELECT", 0) == 0;
      EXPECT_EQ(native_code([&] { query ? (void)Select(c.sql) : (void)Run(c.sql); }), 20174);
    }
    EXPECT_EQ(IndexNames(wide), Lines{});
    EXPECT_EQ(IndexNames(t), Lines{"ta"});
    EXPECT_EQ(Select("SELECT COUNT(*) FROM " + wide).front(), "40");
    EXPECT_EQ(Select("SELECT COUNT(*), SUM(a) FROM " + t).front(), "51|148");
  }
  // Both tables still take rows, and their indexes them.
  Run("INSERT INTO " + wide + " (c0) VALUES (99)");
  Run("INSERT INTO " + t + " VALUES (9, 'y')");
  EXPECT_EQ(InIndexOrder(t, "ta", "a").size(), 52u);
  EXPECT_EQ(Select("SELECT a FROM " + t + " GROUP BY a").size(), 8u);
}

TEST_P(LargeKeys, TheWidestKeyTakenKeepsItsTreeInOrder) {
  const std::string wide = WideTable(240, 0);
  const int width = WidestIndex(wide, 240);
  ASSERT_GT(width, 2);
  ASSERT_LT(width, 240) << "some width must be refused";
  Run("CREATE INDEX widex ON " + wide + " (" + columns(width) + ")");
  EXPECT_EQ(native_code([&] { Run("CREATE INDEX wider ON " + wide + " (" + columns(width + 1) + ")"); }), 20174);
  // Inserts in shuffled order split pages at every level; deletes merge them.
  std::vector<int> keys(400);
  for (int k = 0; k < 400; ++k) keys[k] = k;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(45));
  for (int k : keys) Run("INSERT INTO " + wide + " (c0, c1) VALUES (" + std::to_string(k) + ", 0)");
  Run("DELETE FROM " + wide + " WHERE c0 >= 100 AND c0 < 300");
  Lines expected;
  for (int k = 0; k < 400; ++k)
    if (k < 100 || k >= 300) expected.push_back(std::to_string(k));
  Lines found = InIndexOrder(wide, "widex");
  EXPECT_EQ(found, expected);
}

// The unique check and the entry of a key work alike for a short key and
// for one wider than the keys most indexes have (60 numbers, 300 bytes): a
// second row with the key is refused, the key is free again once its row is
// gone.
TEST_P(LargeKeys, AUniqueKeyShortOrWideIsRefusedTwiceAndFreedByADelete) {
  for (const int width : {1, 60}) {
    SCOPED_TRACE(width);
    const std::string t = Name("U" + std::to_string(width));
    Run("CREATE TABLE " + t + " (" + columns(width, " INTEGER") + ", n INTEGER)");
    Run("CREATE UNIQUE INDEX " + t + "K ON " + t + " (" + columns(width) + ")");
    const auto insert = [&](int Key, int N) {
      Run("INSERT INTO " + t + " (" + columns(width) + ", n) VALUES (" + repeated(std::to_string(Key), width) + ", " +
          std::to_string(N) + ")");
    };
    for (int k = 9; k >= 0; --k) insert(k, k);
    // The row's post reports the engine's error in the data set's own.
    try {
      insert(4, 40);
      ADD_FAILURE() << "a second row with the key was taken";
    } catch (const std::exception& E) {
      EXPECT_NE(std::string(E.what()).find("30320"), std::string::npos) << E.what();
    }
    Run("DELETE FROM " + t + " WHERE n = 4");
    insert(4, 41);
    EXPECT_EQ(InIndexOrder(t, t + "K", "n"), (Lines{"0", "1", "2", "3", "41", "5", "6", "7", "8", "9"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, LargeKeys, testing::Bool(), engine_name);

}  // namespace
