// The definition statements fill the table component's definitions and
// call its operations; the in-test component keeps what it was given.

#include <gtest/gtest.h>

#include "engine/sql/tests/statement_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Names a null, so that a field with only an upper bound of 9 would read range=null..9.
std::string Text(const TVDRVariant& V) { return V.IsNull() ? "null" : sqltest::Text(V); }

// "NAME TYPE(size) [required] [default=..] [min..max] [autoinc +inc from init]"
Lines Describe(const stmttest::stored_table& T) {
  // Fields come first and indexes after them, each in definition order. Attributes that are not
  // set are left out, so an expected line shows just what the statement gave.
  Lines Result;
  for (int32_t k = 0; k < T.Fields.GetCount(); ++k) {
    const TVDRAdvFieldDef& D = T.Fields.GetDef(k);
    std::string Line = D.FName + " " + AftToStr(D.FDataType) + "(" + std::to_string(D.FSize) + ")";
    if (D.FRequired) Line += " required";
    // An absent default is told by its unknown type. The type is printed because it need not be
    // the field's: DEFAULT 5 on an INTEGER is held as LARGEINT:5. DEFAULT NULL leaves no default
    // at all.
    if (D.FDefaultValue.DataType() != bftUnknown) Line += " default=" + BftToStr(D.FDefaultValue.DataType()) + ":" + Text(D.FDefaultValue);
    if (!D.FMinValue.IsNull() || !D.FMaxValue.IsNull()) Line += " range=" + Text(D.FMinValue) + ".." + Text(D.FMaxValue);
    if (IsAutoincFieldType(D.FDataType))
      Line += " +" + std::to_string(D.FAutoincIncrement) + " from " + std::to_string(D.FAutoincInitialValue);
    Result.push_back(Line);
  }
  for (int32_t k = 0; k < T.Indexes.GetCount(); ++k) {
    const TVDRAdvIndexDef& I = T.Indexes.GetDef(k);
    // The options are printed as a number; the expected lines have 1 for a primary key, 2 for a
    // unique index and 0 for a plain one.
    Result.push_back("index " + I.FName + " (" + I.FFields + ") desc(" + I.FDescFields + ") nocase(" +
                     I.FCaseInsFields + ") options " + std::to_string(I.FOptions));
  }
  return Result;
}

// Each test starts with a table T of two fields and one index. Creating it goes through the same
// component, so tests that compare the log clear it first.
class Definitions : public ::testing::Test {
 protected:
  void SetUp() override { Db.Run("CREATE TABLE t (a INTEGER, c VARCHAR(10), INDEX i (a))"); }
  stmttest::test_components Db;
};

TEST_F(Definitions, CreateTableDefinesFieldsAndIndexes) {
  struct row {
    const char* Sql;
    Lines Definition;
  };
  // The rows also fix the names given to unnamed indexes, such as C_PK$id, C_Unique$a and i$a$b.
  // Of several directions the last one counts, so DESC ASC is ascending. A constant default is
  // worked out when the table is made, 2 * 3 becoming the text 6, while NOW and CURRENT_DATE are
  // kept as words to be evaluated later. The float default prints with a decimal comma.
  const row Rows[] = {
      {"CREATE TABLE x (id AUTOINC, name VARCHAR(40) NOT NULL DEFAULT 'x', PRIMARY KEY pk (id))",
       {"id AUTOINC(0) +1 from 0", "name STRING(40) required default=WIDESTRING:x",
        "index pk (id) desc() nocase() options 1"}},
      {"CREATE TABLE x (id AUTOINC, PRIMARY KEY (id))",
       {"id AUTOINC(0) +1 from 0", "index C_PK$id (id) desc() nocase() options 1"}},
      {"CREATE TABLE x (a INTEGER UNIQUE, b INTEGER, INDEX (a, b DESC NOCASE))",
       {"a INTEGER(0)", "b INTEGER(0)", "index C_Unique$a (a) desc() nocase() options 2",
        "index i$a$b (a,b) desc(b) nocase(b) options 0"}},
      {"CREATE TABLE x (a INTEGER, UNIQUE INDEX u (a DESC ASC CASE))",
       {"a INTEGER(0)", "index u (a) desc() nocase() options 2"}},
      {"CREATE TABLE x (g GUID, v VARCHAR(3) NULL)", {"g GUID(0)", "v STRING(3)"}},
      {"CREATE TABLE x (c AUTOINC(SMALLINT, INCREMENT 2, INITIALVALUE 10))", {"c AUTOINCSMALLINT(0) +2 from 10"}},
      {"CREATE TABLE x (c AUTOINC(LARGEINT STARTVALUE 5 NOMINVALUE CYCLED))", {"c AUTOINCLARGEINT(0) +1 from 5"}},
      {"CREATE TABLE x (a INTEGER DEFAULT 5, b INTEGER DEFAULT NULL, c TIMESTAMP DEFAULT NOW)",
       {"a INTEGER(0) default=LARGEINT:5", "b INTEGER(0)",
        "c TIMESTAMP(0) default=WIDESTRING:NOW"}},
      {"CREATE TABLE x (a VARCHAR(9) DEFAULT 'O''Neil', b VARCHAR(9) DEFAULT \"a b\")",
       {"a STRING(9) default=WIDESTRING:O'Neil", "b STRING(9) default=WIDESTRING:a b"}},
      {"CREATE TABLE x (a FLOAT DEFAULT 1.5, b VARCHAR(9) DEFAULT 'current_date', c INTEGER DEFAULT 2 * 3)",
       {"a FLOAT(0) default=FLOAT:1,5", "b STRING(9) default=WIDESTRING:CURRENT_DATE",
        "c INTEGER(0) default=WIDESTRING:6"}},
      {"CREATE TABLE x (a INTEGER MINVALUE 1 MAXVALUE 9 NOT NULL)", {"a INTEGER(0) required range=1..9"}},
      {"CREATE TABLE IF NOT EXISTS MEMORY x PASSWORD 'p' ([order] INTEGER, \"von bis\" INTEGER)",
       {"order INTEGER(0)", "von bis INTEGER(0)"}},
  };
  for (const row& R : Rows) {
    // Without this the second row would find the table of the first and fail as existing.
    Db.Tables.erase("X");
    Db.Run(R.Sql);
    // Has to stop the test, since looking up a missing name in the map would add an empty entry
    // that the next line dereferences.
    ASSERT_EQ(Db.Tables.count("X"), 1u) << R.Sql;
    EXPECT_EQ(Describe(*Db.Tables["X"]), R.Definition) << R.Sql;
  }
}

TEST_F(Definitions, ExistingAndMissingTables) {
  // Code 0 means that no error is raised. The log shows how far a statement came: a lone component
  // line means that it asked for the table and then changed nothing.
  struct row {
    const char* Sql;
    int32_t Code;
    Lines Log;
  };
  const row Rows[] = {
      {"CREATE TABLE t (b INTEGER)", 30247, {"component T"}},
      {"CREATE TABLE IF NOT EXISTS t (b INTEGER)", 0, {"component T"}},
      {"DROP TABLE nix", 0, {"component NIX"}},
      {"DROP TABLE IF EXISTS nix", 0, {"component NIX"}},
      {"TRUNCATE TABLE nix", 30491, {"component NIX"}},
      {"TRUNCATE t", 0, {"component T", "empty T"}},
      // Nothing to add: the table is not rebuilt.
      {"ALTER TABLE t ADD (IF NOT EXISTS c INTEGER)", 0, {"component T"}},
      {"ALTER TABLE t ADD (c INTEGER)", 30265, {"component T"}},
      {"ALTER TABLE t MODIFY (nix INTEGER)", 30265, {"component T"}},
      {"ALTER TABLE t DROP COLUMN nix", 30265, {"component T"}},
  };
  for (const row& R : Rows) {
    Db.Log.clear();
    EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run(R.Sql); }).first, R.Code) << R.Sql;
    EXPECT_EQ(Db.Log, R.Log) << R.Sql;
    // Holds after each row, whether it failed or not; TRUNCATE empties the table but keeps its
    // definition.
    EXPECT_EQ(Describe(*Db.Tables["T"]), (Lines{"a INTEGER(0)", "c STRING(10)", "index i (a) desc() nocase() options 0"}))
        << R.Sql;
  }
  // The inner error appears only in the text, with its own number, while the exception carries the
  // code of the statement: 30351 inside 30265 here, and 20133 inside 30491 for TRUNCATE.
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("ALTER TABLE t ADD (c INTEGER)"); }).second,
            "Error altering table: 'A field with the name 'c' already exists - Native error: 30351'");
  EXPECT_EQ(sqltest::ErrorOf([&] { Db.Run("TRUNCATE nix"); }).second,
            "Error truncating table: 'Table 'NIX' not found - Native error: 20133'");
  Db.Run("DROP TABLE t");
  EXPECT_EQ(Db.Tables.count("T"), 0u);
}

TEST_F(Definitions, AlterTableRestructuresWithTheGivenAttributesOnly) {
  // No type is given, so c must keep STRING(10) and gain only the required flag.
  Db.Run("ALTER TABLE t MODIFY (c NOT NULL)");
  Db.Run("ALTER TABLE t ADD (b INTEGER DEFAULT 1, INDEX idxKundeNr (a, b))");
  EXPECT_EQ(Describe(*Db.Tables["T"]),
            (Lines{"a INTEGER(0)", "c STRING(10) required", "b INTEGER(0) default=LARGEINT:1",
                   "index i (a) desc() nocase() options 0", "index idxKundeNr (a,b) desc() nocase() options 0"}));
  // Only the fields go; the index definitions stay as they were.
  Db.Run("ALTER TABLE t DROP (a, c)");
  EXPECT_EQ(Describe(*Db.Tables["T"]),
            (Lines{"b INTEGER(0) default=LARGEINT:1", "index i (a) desc() nocase() options 0",
                   "index idxKundeNr (a,b) desc() nocase() options 0"}));
}

TEST_F(Definitions, RenamesOfColumnsAndTables) {
  // The word COLUMN is optional, and both spellings must lead to the same call.
  for (const char* Sql : {"ALTER TABLE t RENAME a TO b", "ALTER TABLE t RENAME COLUMN a TO b"}) {
    Db.Log.clear();
    Db.Run(Sql);
    EXPECT_EQ(Db.Log, (Lines{"component T", "rename field a to b"})) << Sql;
  }
  // A table of another database file is registered under file and name, apart from a V in the
  // query's own database.
  Db.Add("w.vdr:V", {"A"});
  Db.Log.clear();
  // Each statement builds on the one before: T becomes U, then U becomes V. The last one must
  // rename the V of the other file and leave the new V alone.
  Db.Run("ALTER TABLE t RENAME TO u; RENAME TABLE u TO v; RENAME \"w.vdr\".v TO x");
  EXPECT_EQ(Db.Log, (Lines{"component T", "rename T to u", "component U", "rename U to v", "component W.VDR:V",
                           "rename W.VDR:V to x"}));
}

TEST_F(Definitions, CreateAndDropIndex) {
  Db.Log.clear();
  // The unknown word after a column is skipped, and PASSWORD inside the parentheses is read as the
  // table's password and not as a third column. The fields are joined with semicolons here, where
  // CREATE TABLE joins them with commas.
  Db.Run("CREATE UNIQUE INDEX ix ON t (a DESC, c NOCASE ASC whatever, PASSWORD 'p')");
  Db.Run("CREATE INDEX iy ON MEMORY t (c)");
  // The index is named through its table, so i is gone from the description below and ix and iy
  // remain.
  Db.Run("DROP INDEX t.i");
  EXPECT_EQ(Describe(*Db.Tables["T"]),
            (Lines{"a INTEGER(0)", "c STRING(10)", "index ix (a;c) desc(a) nocase(c) options 2",
                   "index iy (c) desc() nocase() options 0"}));
  EXPECT_EQ(Db.Log, (Lines{"component T password p", "add index ix", "component T memory",
                           "add index iy", "component T", "delete index i"}));
}

TEST(Transactions, StatementsReachTheQuerysDatabase) {
  stmttest::test_components Db;
  // WORK makes no difference, while FLUSH must reach the database's Commit.
  Db.Run("START TRANSACTION; COMMIT; START TRANSACTION; COMMIT WORK FLUSH; START TRANSACTION; ROLLBACK WORK");
  EXPECT_EQ(Db.Log, (Lines{"start", "commit", "start", "commit flush", "start", "rollback"}));
}

}  // namespace
