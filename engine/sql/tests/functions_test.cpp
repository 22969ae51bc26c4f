/*
 * Checks the SQL expression functions by parsing short expressions, evaluating them and comparing
 * the outcome with literal expectations. The fixture supplies one record, so an expression can
 * name text, wide text, number and date columns, null or filled. Parameterised suites list pairs
 * of SQL and result, split by how the result is read: as text, as an integer, as a double or as
 * the declared type and size. Single tests cover what a table of pairs can't hold, namely a
 * controlled clock, row counting, random numbers, range errors and the table behind LASTAUTOINC.
 * Reading through value_of evaluates the expression again, so functions with state depend on the
 * number and order of reads.
 */
#include <gtest/gtest.h>

#include "engine/sql/expr/VDRExprFunctions.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/tests/sql_test_support.h"
#include "platform/rtl/DateTime.h"

namespace {

using sqltest::Text;
using sqltest::value_of;

// A record whose columns are null unless a case sets them: NULLTEXT and
// NULLDATE stay null.
class Functions : public testing::Test {
 protected:
  // The declared lengths matter to FunctionTypes: the 20 characters of NAME are reported as size
  // 21, those of WIDE as 42.
  sqltest::test_table Table{{{"NULLTEXT", aftString, 10},
                             {"NULLNUM", aftDouble},
                             {"NULLDATE", aftDate},
                             {"WIDE", aftWideString, 20},
                             {"NAME", aftString, 20}}};
  // WIDE starts and ends with a space so that trimming shows, and both texts hold letters outside
  // ASCII so that lengths and positions must count characters, not bytes. WIDE has 14 characters,
  // with ß as the twelfth.
  void SetUp() override {
    Table.SetText("WIDE", " Ωmega Straße ");
    Table.SetText("NAME", "Größe");
  }
  // Evaluates against the fixture's record, so column names resolve. A null comes back as the text
  // "<null>", which lets null cases share the string comparison.
  std::string Result(const std::string& Sql) { return Text(*value_of(Sql, &Table)); }
};

struct text_case {
  std::string Sql;
  std::string Expected;
};

class StringFunctions : public Functions, public testing::WithParamInterface<text_case> {};

TEST_P(StringFunctions, Compute) { EXPECT_EQ(Result(GetParam().Sql), GetParam().Expected) << GetParam().Sql; }

// A SUBSTRING start below 1 counts as 1 without shortening the length: start -5 with length 2
// still gives "ab". A length past the end is cut off, while a start past the end or a length of
// zero or less gives null. Trimming a text of blanks also gives null. UPPER leaves ß alone,
// numbers turn into text with a decimal comma, and + joins as soon as one side is text.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringFunctions,
    testing::Values(
        text_case{"UPPER('abc')", "ABC"}, text_case{"UPPER(NAME)", "GRÖßE"}, text_case{"LOWER(NAME)", "größe"},
        text_case{"UPPER(WIDE)", " ΩMEGA STRAßE "}, text_case{"UPPER(12.5)", "12,5"},
        text_case{"UPPER(NULLTEXT)", "<null>"}, text_case{"UPPER('')", "<null>"},
        text_case{"TRIM('  a b  ')", "a b"}, text_case{"LTRIM('  a b  ')", "a b  "},
        text_case{"RTRIM('  a b  ')", "  a b"}, text_case{"TRIM(WIDE)", "Ωmega Straße"},
        text_case{"TRIM('   ')", "<null>"}, text_case{"TRIM(NULLTEXT)", "<null>"},
        text_case{"'a' || 'b' || 'c'", "abc"}, text_case{"'a' + 1", "a1"}, text_case{"1 || 'a'", "1a"},
        text_case{"NAME || WIDE", "Größe Ωmega Straße "},
        text_case{"SUBSTRING('abcdef' FROM 3)", "cdef"}, text_case{"SUBSTRING('abcdef', 3, 2)", "cd"},
        text_case{"SUBSTRING('abcdef' FROM 3 FOR 2)", "cd"}, text_case{"SUBSTRING('abc', 0, 2)", "ab"},
        text_case{"SUBSTRING('abc', -5, 2)", "ab"}, text_case{"SUBSTRING('abc', 2, 100)", "bc"},
        text_case{"SUBSTRING('abc', 4)", "<null>"}, text_case{"SUBSTRING('abc', 2, 0)", "<null>"},
        text_case{"SUBSTRING('abc', 2, -1)", "<null>"}, text_case{"SUBSTRING(NULLTEXT, 1, 2)", "<null>"},
        text_case{"SUBSTRING('abc', NULLNUM)", "<null>"}, text_case{"SUBSTRING(12345, 2, 2)", "23"},
        text_case{"SUBSTRING(WIDE, 2, 5)", "Ωmega"}, text_case{"SUBSTRING(NAME, 3)", "öße"}));

TEST(FunctionsState, MimeToBinDecodesBase64IntoABlob) {
  value_of Blob("MIMETOBIN('QUJD')");
  ASSERT_EQ(Blob->DataType(), bftBlob);
  // The size counts the decoded bytes only, without a terminator, which is why the next check
  // passes the length 3 explicitly.
  ASSERT_EQ(Blob->DataSize(), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(Blob->pData()), 3), "ABC");
  EXPECT_TRUE(value_of("MIMETOBIN('')")->IsNull());
}

struct number_case {
  std::string Sql;
  int64_t Expected;  // INT64_MIN: null
};

// Marks an expected null inside the integer column of the cases, so no case can expect this number
// itself as a result.
constexpr int64_t Null = INT64_MIN;

class IntegerFunctions : public Functions, public testing::WithParamInterface<number_case> {};

TEST_P(IntegerFunctions, Compute) {
  value_of V(GetParam().Sql, &Table);
  if (GetParam().Expected == Null)
    EXPECT_TRUE(V->IsNull()) << GetParam().Sql;
  else
    EXPECT_EQ(V->AsInt64(), GetParam().Expected) << GetParam().Sql;
}

// Nulls behave in two ways here: LENGTH and POS turn them into 0, whereas ABS, ROUND, SQR and
// EXTRACT pass them on. ROUND without a mode takes ties to the even neighbour, so 2.5 gives 2 and
// 3.5 gives 4. RAND(1) can be listed because 0 is the only integer from 0 to below 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerFunctions,
    testing::Values(
        number_case{"LENGTH('abc')", 3}, number_case{"LENGTH(NULLTEXT)", 0}, number_case{"LENGTH('')", 0},
        number_case{"LENGTH(12345)", 5}, number_case{"LENGTH(NAME)", 5}, number_case{"LENGTH(WIDE)", 14},
        number_case{"POSITION('b' IN 'abc')", 2}, number_case{"POS('c', 'abcabc')", 3},
        number_case{"POS('x', 'abc')", 0}, number_case{"POS(NULLTEXT, 'abc')", 0},
        number_case{"POS('a', NULLTEXT)", 0}, number_case{"POS('', 'abc')", 0}, number_case{"POS(2, 123)", 2},
        number_case{"POS('ß', WIDE)", 12}, number_case{"POS('ö', NAME)", 3}, number_case{"ABS(-3)", 3},
        number_case{"ABS(3)", 3}, number_case{"ABS(NULLNUM)", Null}, number_case{"ROUND(2.5)", 2},
        number_case{"ROUND(3.5)", 4}, number_case{"ROUND(-2.5)", -2}, number_case{"ROUND(NULLNUM)", Null},
        number_case{"CEIL(-1.5)", -1}, number_case{"CEIL(1.2)", 2}, number_case{"FLOOR(-1.5)", -2},
        number_case{"FLOOR(1.8)", 1}, number_case{"SIGN(-3)", -1}, number_case{"SIGN(0)", 0},
        number_case{"SIGN(0.1)", 1}, number_case{"SQR(3)", 9}, number_case{"SQR(NULLNUM)", Null},
        number_case{"RAND(1)", 0}, number_case{"EXTRACT(MONTH FROM DATE '2023-04-05')", 4},
        number_case{"EXTRACT(YEAR FROM DATE '2023-04-05')", 2023},
        number_case{"EXTRACT(DAY FROM DATE '2023-04-05')", 5},
        number_case{"EXTRACT(HOUR FROM TIME '13:45:07')", 13},
        number_case{"EXTRACT(MINUTE FROM TIME '13:45:07')", 45},
        number_case{"EXTRACT(SECOND FROM TIMESTAMP '2023-04-05 13:45:07')", 7},
        number_case{"EXTRACT(DAY FROM TIMESTAMP '2023-04-05 13:45:07')", 5},
        number_case{"EXTRACT(YEAR FROM NULLDATE)", Null}));

struct real_case {
  std::string Sql;
  double Expected;
};

class RealFunctions : public Functions, public testing::WithParamInterface<real_case> {};

TEST_P(RealFunctions, Compute) {
  value_of V(GetParam().Sql, &Table);
  EXPECT_NEAR(V->AsDouble(), GetParam().Expected, 1e-12) << GetParam().Sql;
}

// The HALF modes differ only on ties. HALFPOS takes 2.345 to 2.35 and HALFNEG takes it to 2.34,
// which is possible only if the value counts as an exact decimal tie although a double can't hold
// it exactly. For -2.345, HALFDOWN goes towards zero and HALFUP away from it. The RND modes ignore
// the distance: RNDNEG turns -1.231 into -1.24. A negative digit count rounds before the decimal
// point, so 1234.5 with -2 gives 1200.
INSTANTIATE_TEST_SUITE_P(
    Texts, RealFunctions,
    testing::Values(real_case{"ROUND(1.2345, 2)", 1.23}, real_case{"ROUND(1234.5, -2)", 1200},
                    real_case{"ROUND(2.345, 2, HALFEVEN)", 2.34}, real_case{"ROUND(2.355, 2, HALFEVEN)", 2.36},
                    real_case{"ROUND(-2.345, 2, HALFPOS)", -2.34}, real_case{"ROUND(2.345, 2, HALFPOS)", 2.35},
                    real_case{"ROUND(-2.345, 2, HALFNEG)", -2.35}, real_case{"ROUND(2.345, 2, HALFNEG)", 2.34},
                    real_case{"ROUND(-2.345, 2, HALFDOWN)", -2.34}, real_case{"ROUND(-2.345, 2, HALFUP)", -2.35},
                    real_case{"ROUND(1.239, 2, RNDNEG)", 1.23}, real_case{"ROUND(-1.231, 2, RNDNEG)", -1.24},
                    real_case{"ROUND(1.231, 2, RNDPOS)", 1.24}, real_case{"ROUND(-1.239, 2, RNDDOWN)", -1.23},
                    real_case{"ROUND(-1.231, 2, RNDUP)", -1.24}, real_case{"ABS(-2.5)", 2.5},
                    real_case{"SQRT(16)", 4}, real_case{"POWER(2, 10)", 1024}, real_case{"EXP(0)", 1},
                    real_case{"LOG(1)", 0}, real_case{"COS(0)", 1}, real_case{"SIN(0)", 0},
                    real_case{"ATAN(0)", 0}, real_case{"ACOS(1)", 0}, real_case{"ASIN(0)", 0},
                    real_case{"SQR(1.5)", 2.25}));

struct type_case {
  std::string Sql;
  TVDRAdvancedFieldType Type;
  // Zero for results without a declared length, such as numbers and dates.
  int32_t Size;
};

class FunctionTypes : public Functions, public testing::WithParamInterface<type_case> {};

TEST_P(FunctionTypes, AreDeclared) {
  value_of V(GetParam().Sql, &Table);
  // Asks the expression, not its value, because the two can differ: MIMETOBIN is declared as
  // aftString but delivers a bftBlob value.
  EXPECT_EQ(V.Expression.GetDataType(), GetParam().Type) << GetParam().Sql;
  EXPECT_EQ(V.Expression.GetDataSize(), GetParam().Size) << GetParam().Sql;
}

// Joining adds sizes: NAME with 21 and 'abc' with 3 make 24, and the integer 12 adds 11. SUBSTRING
// keeps the size of its source, so asking for 7 characters of a two-character text still declares
// 2. The type of TODATE follows from its picture: the same text '1' is declared as a date or as a
// time.
INSTANTIATE_TEST_SUITE_P(
    Texts, FunctionTypes,
    testing::Values(type_case{"UPPER(NAME)", aftString, 21}, type_case{"TRIM(WIDE)", aftWideString, 42},
                    type_case{"UPPER(12)", aftInteger, 0}, type_case{"LENGTH(NAME)", aftInteger, 0},
                    type_case{"POS('a', NAME)", aftInteger, 0}, type_case{"SUBSTRING(NAME, 2)", aftString, 21},
                    type_case{"SUBSTRING(UPPER('ab'), 1, 7)", aftString, 2},
                    type_case{"NAME || 'abc'", aftString, 24}, type_case{"NAME || 12", aftString, 32},
                    type_case{"ABS(-3)", aftInteger, 0}, type_case{"ABS(-3.5)", aftDouble, 0},
                    type_case{"ROUND(2.5)", aftInteger, 0}, type_case{"ROUND(2.5, 1)", aftDouble, 0},
                    type_case{"CEIL(2.5)", aftInteger, 0}, type_case{"SQRT(2)", aftDouble, 0},
                    type_case{"EXTRACT(DAY FROM NULLDATE)", aftWord, 0}, type_case{"SYSDATE", aftDateTime, 0},
                    type_case{"CURRENT_DATE", aftDate, 0}, type_case{"CURRENT_TIME", aftTime, 0},
                    type_case{"TOSTRING(NULLDATE, 'DD.MM.YYYY')", aftString, 10},
                    type_case{"TODATE('1', 'DD.MM.YYYY')", aftDate, 0},
                    type_case{"TODATE('1', 'HH24:NN')", aftTime, 0}, type_case{"ROWNUM", aftInteger, 0},
                    type_case{"MIMETOBIN('QQ==')", aftString, 0}));

TEST_F(Functions, DatePicturesReadAndWriteText) {
  EXPECT_EQ(Result("TOSTRING(DATE '2023-04-05', 'DD.MM.YYYY')"), "05.04.2023");
  EXPECT_EQ(Result("TOSTRING(TIMESTAMP '2023-04-05 13:45:07' FROM 'YYYY-MM-DD HH24:NN:SS')"), "2023-04-05 13:45:07");
  EXPECT_EQ(Result("TOSTRING(NULLDATE, 'DD.MM.YYYY')"), "<null>");

  // The parts present in the picture decide the value's type: day parts alone give a date, clock
  // parts alone a time, both together a date with time.
  value_of Day("TODATE('05.04.2023', 'DD.MM.YYYY')");
  EXPECT_EQ(Day->DataType(), bftDate);
  EXPECT_EQ(Day->AsTDate(), EncodeDate(2023, 4, 5));
  value_of Clock("TODATE('13:45', 'HH24:NN')");
  EXPECT_EQ(Clock->DataType(), bftTime);
  // A time is a fraction of a day, so it is compared with a tolerance, while whole days compare
  // exactly.
  EXPECT_NEAR(Clock->AsTTime(), EncodeTime(13, 45, 0, 0), 1e-9);
  value_of Both("TODATE('05.04.2023 13:45', 'DD.MM.YYYY HH24:NN')");
  EXPECT_EQ(Both->DataType(), bftDateTime);
  EXPECT_TRUE(value_of("TODATE(NULLTEXT, 'DD.MM.YYYY')", &Table)->IsNull());
  EXPECT_EQ(Result("TOSTRING(TODATE('05.04.2023', 'DD.MM.YYYY'), 'YYYY/MM/DD')"), "2023/04/05");
  // RM writes the month as a Roman numeral. The first and last days of the years 1 to 9999 must
  // both format, and one day before the first is error 30513.
  EXPECT_EQ(Result("TOSTRING(DATE '9999-12-31', 'DD RM YYYY')"), "31 XII 9999");
  EXPECT_EQ(Result("TOSTRING(DATE '0001-01-01', 'DD RM YYYY')"), "01 I 0001");
  EXPECT_EQ(sqltest::ErrorOf([&] { Result("TOSTRING(TODATE('01.01.0001', 'DD.MM.YYYY') - 1, 'DD RM YYYY')"); }).first, 30513);
}

TEST_F(Functions, ClockFunctionsReadTheClockAtEveryEvaluation) {
  TDateTime Now = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0);
  // Captures Now by reference, so assigning to Now later moves the clock for expressions that are
  // already parsed.
  rtl::scoped_clock Clock([&] { return Now; });
  value_of Stamp("SYSDATE");
  value_of Today("CURRENT_DATE");
  value_of Time("CURRENT_TIME");
  EXPECT_NEAR(Stamp->AsTDateTime(), Now, 1e-9);
  EXPECT_EQ(Today->AsTDate(), EncodeDate(2024, 2, 29));
  EXPECT_NEAR(Time->AsTTime(), EncodeTime(23, 59, 58, 0), 1e-9);
  Now = EncodeDate(2024, 3, 1);
  // Today was parsed before the clock moved and isn't parsed again, so a date fixed at parse time
  // would still be 29 February here.
  EXPECT_EQ(Today->AsTDate(), EncodeDate(2024, 3, 1));
  EXPECT_NEAR(value_of("NOW")->AsTDateTime(), Now, 1e-9);
  EXPECT_NEAR(value_of("CURRENT_TIMESTAMP")->AsTDateTime(), Now, 1e-9);
  EXPECT_EQ(value_of("SYSDATE + 1")->AsTDate(), EncodeDate(2024, 3, 2));
}

TEST(FunctionsState, RownumCountsEveryEvaluation) {
  value_of Row("ROWNUM");
  EXPECT_EQ(Row->AsInteger(), 1);
  EXPECT_EQ(Row->AsInteger(), 2);
  EXPECT_EQ(Row->AsInteger(), 3);

  // Functions and CASE evaluate their arguments once per evaluation.
  struct row {
    const char* Sql;
    const char* First;
    const char* Second;
  };
  // An argument evaluated twice would advance ROWNUM twice. In the CASE row the first pass must
  // compare the same 1 with 5 and then with 1; a fresh count for each WHEN would compare 1 with 5,
  // 2 with 1 and 3 with 2, and match nothing.
  for (const row& R : {row{"ABS(ROWNUM)", "1", "2"}, row{"ROUND(ROWNUM, 0, HALFUP)", "1", "2"},
                       row{"SUBSTRING('abc', 1, ROWNUM)", "a", "ab"},
                       row{"CASE ROWNUM WHEN 5 THEN 'x' WHEN 1 THEN 'one' WHEN 2 THEN 'two' END", "one", "two"}}) {
    value_of Counted(R.Sql);
    // Both results are stored before any check, which fixes the count at two evaluations in a
    // known order.
    const std::string First = Text(*Counted);
    const std::string Second = Text(*Counted);
    EXPECT_EQ(First, R.First) << R.Sql;
    EXPECT_EQ(Second, R.Second) << R.Sql;
  }
}

TEST(FunctionsState, RandStaysBelowItsArgument) {
  value_of Dice("RAND(6)");
  for (int k = 0; k < 50; ++k) {
    // Kept in a variable so that both bounds are tested on the same draw; reading Dice again would
    // roll again.
    const int32_t Roll = Dice->AsInteger();
    EXPECT_GE(Roll, 0);
    EXPECT_LT(Roll, 6);
  }
}

TEST(FunctionsState, OutOfRangeIntegerResultsAreErrors) {
  EXPECT_EQ(sqltest::ErrorOf([] { *value_of("CEIL(1E20)"); }).first, 30511);
  // -3E9 would fit into 64 bits, so this case pins the limit to the 32-bit range.
  EXPECT_EQ(sqltest::ErrorOf([] { *value_of("ROUND(-3E9)"); }).first, 30511);
}

// A table that LAST_AUTOINC opens.
class autoinc_table : public vdr::autoinc_table {
 public:
  // Knows a single field and ignores case, so the nr in the SQL below finds it. Returning false
  // leads to the "not found" parse error.
  bool FindField(const std::string& FieldName, vdr::field_info& Field) const override {
    if (!SameText(FieldName, "NR")) return false;
    Field.FieldNo = 3;
    Field.FieldType = aftAutoIncLargeint;
    Field.BaseFieldType = bftSignedInt64;
    return true;
  }
  // Any other field number gives -1, so a wrong number passed on from FindField would make the sum
  // below 0 instead of 42.
  int64_t LastAutoincValue(int32_t FieldNo) override { return FieldNo == 3 ? 41 : -1; }
};

TEST(FunctionsState, LastAutoincReadsTheTableOpenedWhileParsing) {
  std::string Opened;
  // The opener stays installed beyond this statement and refers to the local Opened, so it has to
  // be cleared before the test returns.
  vdr::set_autoinc_table_opener([&](const std::string& Session, const std::string& Database,
                                    const std::string& Table, bool InMemory) {
    Opened = Session + "|" + Database + "|" + Table + "|" + (InMemory ? "MEMORY" : "disk");
    return std::make_unique<autoinc_table>();
  });
  struct owner : vdr::query_owner {
    std::string DatabaseName() const override { return "db"; }
    std::string SessionName() const override { return "s"; }
  } Owner;
  {
    TVDRLexer L("LASTAUTOINC(RECHNUNG MEMORY, nr) + 1", nullptr, false);
    L.GetNextCommand();
    TVDRExpression E;
    E.ParseForValueExpression(&Owner, L);
    // Checked before GetValue, which shows that parsing alone opens the table, with the session
    // and database names taken from the owner.
    EXPECT_EQ(Opened, "s|db|RECHNUNG|MEMORY");
    EXPECT_EQ(E.GetValue(true)->AsInt64(), 42);
    // The root is the addition, so its first child is the LASTAUTOINC call, which keeps the
    // field's own type.
    EXPECT_EQ(E.Root()->Child(0).GetDataType(), aftAutoIncLargeint);
  }
  EXPECT_EQ(sqltest::ValueParseError("LASTAUTOINC(RECHNUNG, NOSUCH)"),
            std::make_pair(30337, std::string("Field 'NOSUCH' not found")));
  vdr::set_autoinc_table_opener(nullptr);
  // With no opener installed, the same call fails at parsing with its own error, 30512, rather
  // than the one for an unknown field.
  EXPECT_EQ(sqltest::ValueParseError("LASTAUTOINC(RECHNUNG, NR)").first, 30512);
}

}  // namespace
