// Expressions over the records of a storage cursor, and the computed
// defaults of fields.

#include <gtest/gtest.h>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/tests/sql_test_support.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/rtl/DateTime.h"

namespace {

// Each test gets a new ARTIKEL with three records. The empty PREIS of record 2 reads as null.
class CursorExpressions : public testing::Test {
 protected:
  void SetUp() override {
    Cursor.CreateTable(
        storage_test::field_defs().add("NR", aftInteger).add("NAME", aftString, 20).add("PREIS", aftDouble),
        TVDRIndexDefs(), TVDRConstraintDefs());
    Cursor.Open();
    Cursor.Insert({"1", "Schraube", "0.5"});
    Cursor.Insert({"2", "Mutter", ""});
    Cursor.Insert({"3", "Scheibe", "0.25"});
  }
  // Record numbers (from 1) whose record satisfies the expression.
  std::vector<int64_t> Matching(TVDRExpression& E) {
    std::vector<int64_t> Found;
    for (int64_t RecNo = 1; RecNo <= Cursor.GetRecordCount(); ++RecNo) {
      // Moving to a record is not enough: it has to be fetched as the current one before the
      // expression reads its fields.
      Cursor.SetRecNo(RecNo);
      Cursor.GetRecordBuffer(grmCurrent);
      if (E.GetResult()) Found.push_back(RecNo);
    }
    return Found;
  }

  // The cursor uses the session and the database, so it is declared after them, to be made last
  // and destroyed first.
  test_engine::Session Session;
  test_engine::DatabaseData Database;
  test_engine::Cursor Cursor{Database, Session, "ARTIKEL"};
};

TEST_F(CursorExpressions, FiltersReadTheCurrentRecord) {
  struct row {
    const char* Filter;
    std::vector<int64_t> Records;
  };
  // In the fourth filter record 3 matches by 0.25 * 4 = 1, and record 2 by its name although its
  // null PREIS decides nothing. LIKE finds Schraube and Scheibe despite the lower-case pattern.
  for (const row& R : {row{"NR > 1", {2, 3}}, row{"NAME LIKE 'sch%'", {1, 3}}, row{"PREIS IS NULL", {2}},
                       row{"PREIS * 4 = 1 OR NAME = 'Mutter'", {2, 3}}, row{"LENGTH(NAME) = 6", {2}},
                       row{"UPPER(SUBSTRING(NAME, 2, 2)) = 'CH'", {1, 3}}}) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, true, false);
    EXPECT_EQ(Matching(E), R.Records) << R.Filter;
  }
}

TEST_F(CursorExpressions, LocateAndSingleFieldConditions) {
  TVDRExpression E;
  // The names are split at the semicolon and paired with the values in order, and both must match.
  // One object serves for several parses, each replacing the last.
  E.ParseForLocate(Cursor, "NAME;NR", TVariant::ArrayOf({"mutter", 2}), true, false);
  EXPECT_EQ(Matching(E), std::vector<int64_t>{2});
  // With the flags the other way round, a value matches the beginning of a field: Sch finds
  // Schraube and Scheibe.
  E.ParseForLocate(Cursor, "name", TVariant("Sch"), false, true);
  EXPECT_EQ(Matching(E), (std::vector<int64_t>{1, 3}));
  TVDRVariant Two;
  Two.SetAsInteger(2);
  E.ParseForIsAnyRecordMatchCondition(Cursor, "NR", doGE, Two);
  EXPECT_EQ(Matching(E), (std::vector<int64_t>{2, 3}));
  // An unknown field is refused while parsing, before a record is read.
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForFilter(Cursor, "GEWICHT > 1", false, false); }),
            std::make_pair(30115, std::string("Field 'GEWICHT' not found")));
}

TEST(DefaultValues, OnlyExpressionsThatChangeTheirTextAreKept) {
  // The parser is installed globally, so the end of the test takes it out again.
  vdr::install_default_value_parser();
  rtl::scoped_clock Clock(EncodeDate(2024, 5, 17) + 0.5);
  struct row {
    const char* Default;
    bool Computed;
  };
  // An expression is kept when it can be evaluated without a record and its result reads
  // differently from what was written: 2 * 3 gives 6 and 'abc' loses its quotes, while 12 stays
  // 12. The texts that do not parse or that name a field remain plain defaults.
  for (const row& R : {row{"CURRENT_DATE", true}, row{"SYSDATE", true}, row{"12", false}, row{"abc", false},
                       row{"'abc'", true}, row{"1 +", false}, row{"NAME || 'x'", false}, row{"2 * 3", true}}) {
    TVDRFieldDef Def;
    Def.SetFieldDefDataType(aftString, 20);
    Def.FDefaultValue.SetAsAnsiString(R.Default);
    Def.CreateDefaultValueExprIfNeeded();
    EXPECT_EQ(Def.FDefaultValueExpr != nullptr, R.Computed) << R.Default;
  }
  TVDRFieldDef Day;
  Day.SetFieldDefDataType(aftDate, 0);
  Day.FDefaultValue.SetAsAnsiString("CURRENT_DATE");
  Day.CreateDefaultValueExprIfNeeded();
  ASSERT_NE(Day.FDefaultValueExpr, nullptr);
  TVDRVariant Value;
  Day.FDefaultValueExpr->Evaluate(nullptr, Value);
  // The clock stands at noon, but the value of a date field has no time of day.
  EXPECT_EQ(Value.AsTDate(), EncodeDate(2024, 5, 17));
  vdr::set_default_value_parser(nullptr);
}

}  // namespace
