/*
 * Evaluates SQL expressions and checks the value, type, size or error that comes out. A text is
 * parsed against the current record of a test_table, or with its fields unbound, and the tree is
 * then asked for its result; some tests build nodes by hand and skip the parser. Condition answers
 * a truth value that can also be null, value_of keeps the lexer and expression next to the value,
 * and ErrorOf turns a thrown error into a pair of code and message, with code 0 when nothing is
 * thrown. Columns are set before the result is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/tests/sql_test_support.h"

namespace {

using sqltest::Condition;

// One record with a null in every column that the text does not set.
class NullLogic : public testing::Test {
 protected:
  // The tests on this fixture give a value to X at most, so N, B, S and D stand for a null
  // integer, boolean, text and date in the conditions below.
  sqltest::test_table Table{
      {{"N", aftInteger}, {"X", aftInteger}, {"B", aftBoolean}, {"S", aftString, 10}, {"D", aftDate}}};
};

struct condition_case {
  std::string Sql;
  int X;  // -1: null
  // An empty optional means that the condition itself is null, which is a different outcome from
  // false.
  std::optional<bool> Expected;
};

class ThreeValuedConditions : public NullLogic, public testing::WithParamInterface<condition_case> {};

TEST_P(ThreeValuedConditions, GiveTrueFalseOrNull) {
  // Zero counts as a value here, so a case that passes 0 runs with X = 0; those cases do not name
  // X in their text. The fixture is built anew for each case, so X does not carry over.
  if (GetParam().X >= 0) Table.SetInt("X", GetParam().X);
  EXPECT_EQ(Condition(GetParam().Sql, &Table), GetParam().Expected) << GetParam().Sql;
}

// A null item in an IN list is passed over: with X = 2, X IN (1, NULL) is false and NOT IN is
// true, where standard SQL gives null for both; a null X makes both null. LIKE treats a null text
// as an empty one, so it matches '%' but not '_%', while a null pattern gives null. Since N = 1 is
// false for a null N, (N = 1) IS UNKNOWN is false too, but the plain boolean B stays null and IS
// UNKNOWN finds it.
INSTANTIATE_TEST_SUITE_P(
    Records, ThreeValuedConditions,
    testing::Values(
        // Comparisons with three-valued logic are never null: a null side is False.
        condition_case{"N = 5", 0, false}, condition_case{"N <> 5", 0, false}, condition_case{"N < 5", 0, false},
        condition_case{"N <> 2.5", 0, false}, condition_case{"5 > N", 0, false},
        // Against a text or date-time constant null sorts first; a text
        // switches it off for a computed operand too.
        condition_case{"S <> 'abc'", 0, true}, condition_case{"S < 'abc'", 0, true},
        condition_case{"S <= 'abc'", 0, true}, condition_case{"S = 'abc'", 0, false},
        condition_case{"S >= 'abc'", 0, false}, condition_case{"'abc' > S", 0, true},
        condition_case{"UPPER(S) < 'B'", 0, true}, condition_case{"D < DATE '2024-06-01'", 0, true},
        condition_case{"D <> '2024-06-01'", 0, true}, condition_case{"D > DATE '2024-06-01'", 0, false},
        condition_case{"NOT (D >= '2030-01-01')", 0, true},
        // A field against the word NULL compares without it: null equals null.
        condition_case{"N = NULL", 0, true}, condition_case{"X = NULL", 3, false},
        condition_case{"NOT B", 0, std::nullopt}, condition_case{"B AND 1 = 0", 0, false},
        condition_case{"B OR 1 = 1", 0, true}, condition_case{"1 = 1 AND B", 0, std::nullopt},
        condition_case{"1 = 0 OR B", 0, std::nullopt}, condition_case{"X IN (1, NULL)", 2, false},
        condition_case{"X NOT IN (1, NULL)", 2, true}, condition_case{"X IN (1, 2)", 2, true},
        condition_case{"X IN (1, NULL)", -1, std::nullopt}, condition_case{"X NOT IN (1, NULL)", -1, std::nullopt},
        condition_case{"X BETWEEN 1 AND 3", 3, true}, condition_case{"X NOT BETWEEN 1 AND 3", 4, true},
        condition_case{"X BETWEEN 1 AND N", 2, std::nullopt}, condition_case{"S LIKE '%'", 0, true},
        condition_case{"S LIKE NULL", 0, std::nullopt}, condition_case{"S NOT LIKE '_%'", 0, true},
        condition_case{"S IS NULL AND X IS NOT NULL", 1, true}, condition_case{"(N = 1) IS UNKNOWN", 0, false},
        condition_case{"B IS UNKNOWN", 0, true}, condition_case{"B IS NOT TRUE", 0, std::nullopt}));

// The record-match condition compares without three-valued logic, so the null N is less than 5 and
// different from 5. The same two comparisons are false when they are parsed as a statement
// condition in the table above.
TEST_F(NullLogic, WithoutThreeValuedLogicNullSortsFirst) {
  TVDRVariant Five;
  Five.SetAsInteger(5);
  TVDRExpression E;
  E.ParseForIsAnyRecordMatchCondition(&Table, "N", doLT, Five);
  EXPECT_TRUE(E.GetResult());
  // Parsing again on the same expression replaces its tree, so one object serves for both
  // operators.
  E.ParseForIsAnyRecordMatchCondition(&Table, "N", doNE, Five);
  EXPECT_TRUE(E.GetResult());
}

TEST_F(NullLogic, ANullResultReadsAsFalseUnlessAsked) {
  TVDRExpression E;
  // B is null, so NOT B is null as well. GetValue hands out that null value, whereas GetResult has
  // to answer a bool and turns it into false.
  E.ParseForFilter(&Table, "NOT B", false, false);
  EXPECT_TRUE(E.GetValue(true)->IsNull());
  EXPECT_FALSE(E.GetResult());
  // An expression that was not parsed has no tree. GetValue answers a null pointer for it, but
  // GetResult throws, so a missing expression is not mistaken for a false one.
  TVDRExpression Empty;
  EXPECT_EQ(Empty.GetValue(true), nullptr);
  EXPECT_EQ(sqltest::ErrorOf([&] { Empty.GetResult(); }), std::make_pair(30110, std::string("Value is Null")));
}

struct compare_case {
  std::string Sql;
  bool Expected;
};

class Comparisons : public testing::TestWithParam<compare_case> {};

// Condition gives an optional, so a null result fails the comparison even where false is expected.
TEST_P(Comparisons, FollowTheValueOrder) { EXPECT_EQ(Condition(GetParam().Sql), GetParam().Expected); }

// BETWEEN ignores case while = and LIKE respect it. Operators of one rank run from the left: 10 -
// 2 - 3 is 5, and 8 / 2 % 3 is 4 % 3 = 1. The bit operators bind tighter than =, with 6 & 3 = 2
// and 6 | 3 = 7. In 'a!%%' the escaped first % is a plain character and the second a wildcard, so
// 'a%b' matches and 'axb' does not. The underscore stands for one character, which holds for the ü
// as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, Comparisons,
    testing::Values(compare_case{"'abc' BETWEEN 'ABA' AND 'ABD'", true}, compare_case{"'abc' = 'ABC'", false},
                    compare_case{"2 + 3 * 4 = 14", true}, compare_case{"10 - 2 - 3 = 5", true},
                    compare_case{"8 / 2 % 3 = 1", true}, compare_case{"1.5 > 1", true},
                    compare_case{"DATE '2023-04-05' < DATE '2023-04-06'", true},
                    compare_case{"'Müller' LIKE 'M_ll%'", true}, compare_case{"'a%b' LIKE 'a!%%' ESCAPE '!'", true},
                    compare_case{"'axb' LIKE 'a!%%' ESCAPE '!'", false}, compare_case{"'abc' LIKE 'AB%'", false},
                    compare_case{"'abc' NOT LIKE 'ab%'", false}, compare_case{"TRUE", true},
                    compare_case{"FALSE OR 1 <= 1", true}, compare_case{"(1 = 1) IS TRUE", true},
                    compare_case{"6 & 3 = 2 AND 6 | 3 = 7", true}));

// IN goes with BETWEEN here: both find 'abc' equal to 'ABC', while the = operator tells them
// apart.
TEST(ExpressionEval, StatementConditionsCompareWithCaseExceptBetween) {
  EXPECT_EQ(Condition("'abc' BETWEEN 'ABC' AND 'ABC'"), true);
  EXPECT_EQ(Condition("'abc' IN ('ABC')"), true);
  EXPECT_EQ(Condition("'abc' = 'ABC'"), false);
}

// The left side is a number and the right side a date, so there is no text to match, and
// evaluation ends with an error instead of a silent conversion.
TEST(ExpressionEval, LikeOnNumbersIsRefused) {
  EXPECT_EQ(sqltest::ErrorOf([] { Condition("1 LIKE DATE '2023-01-01'"); }).first, 30120);
}

TEST(ExpressionEval, CaseAndCoalesce) {
  sqltest::test_table Table({{"N", aftInteger}, {"X", aftInteger}});
  Table.SetInt("X", 2);
  struct row {
    const char* Sql;
    const char* Expected;
  };
  // N is null and X is 2. A simple CASE lets WHEN NULL match a null input, and without a matching
  // branch or an ELSE the result is null. In the searched form X > 5 fails and X > 1 holds, which
  // gives 'mid'; a comparison with the null N is not true, so ELSE is taken. COALESCE passes over
  // N and NULL to X, and it accepts arguments without a comma between them.
  for (const row& R : {row{"CASE N WHEN NULL THEN 'null' WHEN 1 THEN 'one' END", "null"},
                       row{"CASE X WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END", "two"},
                       row{"CASE X WHEN 1 THEN 'one' END", "<null>"},
                       row{"CASE WHEN X > 5 THEN 'big' WHEN X > 1 THEN 'mid' ELSE 'small' END", "mid"},
                       row{"CASE WHEN N > 5 THEN 'big' ELSE 'else' END", "else"},
                       row{"COALESCE(N, NULL, X, 7)", "2"}, row{"COALESCE(N NULL)", "<null>"}}) {
    sqltest::value_of V(R.Sql, &Table);
    EXPECT_EQ(sqltest::Text(*V), R.Expected) << R.Sql;
  }
}

TEST(ExpressionEval, CaseBranchesBecomeOneTypeWhenTheSizeIsAsked) {
  sqltest::value_of V("CASE WHEN 1 = 1 THEN 'abc' ELSE 12 END");
  // Type and size are asked before the value is read. The integer branch decides the size, because
  // the longest 32-bit integer, -2147483648, has 11 characters and 'abc' just 3; the chosen branch
  // then still reads as 'abc'.
  EXPECT_EQ(V.Expression.GetDataType(), aftString);
  EXPECT_EQ(V.Expression.GetDataSize(), 11) << "an integer as text takes 11 characters";
  EXPECT_EQ(V->DataType(), bftVarchar);
  EXPECT_EQ(sqltest::Text(*V), "abc");
}

TEST(ExpressionEval, CastConvertsAndCutsText) {
  struct row {
    const char* Sql;
    // A null pointer leaves the text of this row unchecked; its type and size are compared all the
    // same.
    const char* Text;
    TVDRAdvancedFieldType Type;
    int32_t Size;
  };
  // Without a length, the size is the room that the source type needs as text: 11 for an integer,
  // 26 for a double. The length may be computed, so VARCHAR(2 + 1) has size 3, and a comma may
  // stand in place of AS. A null keeps the type it was cast to. The expected '1,5' shows that
  // numbers become text with a decimal comma.
  for (const row& R : {row{"CAST('abcdef' AS VARCHAR(3))", "abc", aftString, 3},
                       row{"CAST(12 AS VARCHAR)", "12", aftString, 11}, row{"CAST(1.5, VARCHAR)", "1,5", aftString, 26},
                       row{"CAST('42' AS INTEGER)", "42", aftInteger, 0}, row{"CAST(NULL AS DATE)", "<null>", aftDate, 0},
                       row{"CAST(TRUE AS VARCHAR(2 + 1))", nullptr, aftString, 3}}) {
    sqltest::value_of V(R.Sql);
    if (R.Text) {
      EXPECT_EQ(sqltest::Text(*V), R.Text) << R.Sql;
    }
    EXPECT_EQ(V.Expression.GetDataType(), R.Type) << R.Sql;
    EXPECT_EQ(V.Expression.GetDataSize(), R.Size) << R.Sql;
  }
  // Code 0 means that nothing was thrown: the one digit fits into two characters.
  EXPECT_EQ(sqltest::ErrorOf([] { *sqltest::value_of("CAST(1 AS VARCHAR(2))"); }).first, 0);
}

TEST(ExpressionEval, FieldsReadTheirRecordBuffer) {
  sqltest::test_table Table({{"ID", aftInteger}, {"NAME", aftString, 20}, {"WIDE", aftWideString, 10},
                             {"NOTE", aftMemo}, {"DAY", aftDate}});
  Table.SetInt("ID", 12);
  Table.SetText("NAME", "Größe");
  Table.SetText("WIDE", "Ωmega");
  Table.SetText("NOTE", "a long text");
  // One text is joined from an integer product, an 8-bit field and a wide field, so the Greek
  // letter must survive next to the 8-bit parts. The product is 12 * 2 = 24.
  sqltest::value_of V("(ID * 2) || ' ' || NAME || ' ' || WIDE", &Table);
  EXPECT_EQ(sqltest::Text(*V), "24 Größe Ωmega");
  sqltest::value_of Note("UPPER(NOTE)", &Table);
  EXPECT_EQ(sqltest::Text(*Note), "A LONG TEXT");
  EXPECT_EQ(Note.Expression.GetDataType(), aftString);
  // The brackets make DAY a column name, and the column was not set, so it reads as null.
  EXPECT_EQ(sqltest::Text(*sqltest::value_of("[DAY]", &Table)), "<null>");
  // The size of a text field is one more than its declared 20 characters.
  EXPECT_EQ(sqltest::value_of("NAME", &Table).Expression.GetDataSize(), 21);

  // Another record buffer of the same layout.
  sqltest::test_table Other({{"ID", aftInteger}, {"NAME", aftString, 20}, {"WIDE", aftWideString, 10},
                             {"NOTE", aftMemo}, {"DAY", aftDate}});
  Other.SetInt("ID", 5);
  sqltest::value_of W("ID", &Table);
  // W was parsed for Table, where ID is 12. After the switch it reads 5 from the buffer of Other
  // without being parsed again.
  W.Expression.AssignCursorBuffer(Other.CurrentRecordBuffer(), false);
  EXPECT_EQ(W->AsInteger(), 5);
}

// A quoted text is 8-bit when the code page holds all of its characters,
// wide otherwise; an empty one is a null 8-bit text.
TEST(ExpressionEval, QuotedTextsTakeTheNarrowestTypeThatHoldsThem) {
  struct row {
    const char* Sql;
    TVDRBaseFieldType Type;
    bool Null;
    const char* Text;
  };
  // A doubled quote stands for one quote, so 'a''b' has three characters. The euro sign fits the
  // code page and stays 8-bit, but a single Ω makes the whole text wide, even behind an x.
  for (const row& R : {row{"''", bftVarchar, true, "<null>"}, row{"'abc'", bftVarchar, false, "abc"},
                       row{"'a''b'", bftVarchar, false, "a'b"}, row{"'tab\there~'", bftVarchar, false, "tab\there~"},
                       row{"'Größe'", bftVarchar, false, "Größe"}, row{"'5 €'", bftVarchar, false, "5 €"},
                       row{"'Ωmega'", bftWideVarchar, false, "Ωmega"}, row{"'x Ω'", bftWideVarchar, false, "x Ω"}}) {
    SCOPED_TRACE(R.Sql);
    sqltest::value_of V(R.Sql);
    EXPECT_EQ(V->DataType(), R.Type);
    EXPECT_EQ(V->IsNull(), R.Null);
    EXPECT_EQ(sqltest::Text(*V), R.Text);
    // A null has no text to measure. For the others the size counts one byte more than the text,
    // so 'abc' has size 4.
    if (!R.Null && R.Type == bftVarchar) {
      EXPECT_EQ(V->DataSize(), static_cast<int32_t>(V->AsAnsiString().size() + 1));
    }
  }
}

TEST(ExpressionEval, AWideConstantComparedWithAn8BitFieldBecomes8Bit) {
  sqltest::test_table Table({{"NAME", aftString, 20}});
  Table.SetText("NAME", "?mega");
  TVDRExpression E;
  E.ParseForFilter(&Table, "NAME = 'Ωmega'", false, false);
  // Child 1 is the constant on the right. It is already 8-bit after the parse, before a record is
  // compared, so the conversion is not repeated for each record.
  EXPECT_EQ(E.Root()->Child(1).Value.DataType(), bftVarchar);
  EXPECT_TRUE(E.GetResult()) << "a character the code page lacks is stored as '?'";
}

TEST(ExpressionEval, UnboundFieldsAndUnknownOperatorsAreErrors) {
  // The parse accepts a field without knowing where it comes from; the error follows when its
  // value or its type is asked for.
  sqltest::value_of V("ID");
  EXPECT_EQ(sqltest::ErrorOf([&] { V.Expression.GetValue(true); }),
            std::make_pair(30196, std::string("Dataset and AO not assigned")));
  EXPECT_EQ(sqltest::ErrorOf([&] { V.Expression.GetDataType(); }).first, 30284);
  EXPECT_EQ(sqltest::ErrorOf([&] { V.Expression.AssignCursor(nullptr, nullptr, nullptr); }).first, 30202);

  // The constructors take an operator that the node cannot evaluate, and the mistake shows when
  // the value is asked for. The node classes use different codes, so the code tells which one
  // refused.
  TVDRExprNodeBoolean B(doADD);
  EXPECT_EQ(sqltest::ErrorOf([&] { B.GetDataValue(); }), std::make_pair(30116, std::string("Unknown operator: '+'")));
  TVDRExprNodeComparison C(doLIKE, std::make_unique<TVDRExprNodeConst>(), std::make_unique<TVDRExprNodeConst>(), true,
                           true, false);
  EXPECT_EQ(sqltest::ErrorOf([&] { C.GetDataValue(); }),
            std::make_pair(30117, std::string("Unknown operator: 'LIKE'")));
  TVDRExprNodeArithmetic A(doNOT);
  A.AddChild(std::make_unique<TVDRExprNodeConst>());
  EXPECT_EQ(sqltest::ErrorOf([&] { A.GetDataValue(); }), std::make_pair(30121, std::string("Unknown operator: 'NOT'")));
  // The type of an arithmetic node comes from its operands, so a node without children has none to
  // give.
  TVDRExprNodeArithmetic Empty(doADD);
  EXPECT_EQ(sqltest::ErrorOf([&] { Empty.GetDataType(); }).first, 30283);
}

// Sums, differences and products give exactly what the value arithmetic
// gives for the same operands: type, size and bytes.
class ArithmeticOnValues : public testing::Test {
 protected:
  // Runs one operation twice, through a node with two constant children and through the arithmetic
  // of TVDRVariant, and expects the same outcome. With two children a doSUB node is A - B; with
  // one child it negates, as a later test shows.
  static void ExpectAsValueArithmetic(TVDRDataOperator Op, const TVDRVariant& A, const TVDRVariant& B) {
    TVDRExprNodeArithmetic Node(Op);
    for (const TVDRVariant* Operand : {&A, &B}) {
      auto Const = std::make_unique<TVDRExprNodeConst>();
      Const->Value.Assign(*Operand, true);
      Node.AddChild(std::move(Const));
    }
    TVDRVariant Expected;
    Expected.Assign(A, true);
    if (Op == doADD) Expected.Add(B);
    else if (Op == doSUB) Expected.Sub(B);
    else Expected.Mul(B);
    const std::string What = GetOperatorName(Op) + " of " + A.AsAnsiString() + " and " + B.AsAnsiString();
    ExpectSame(Node.GetDataValue(), Expected, What);
    // A running sum adds into its own value.
    TVDRVariant Running;
    Running.Assign(A, true);
    // The result is the same object as the left operand, so both operands have to be read before
    // it is written. A false answer means that this pair was not taken, and then there is nothing
    // to compare.
    if (vdr::CombineNumbers(Op, Running, B, Running)) ExpectSame(Running, Expected, What + " into the first");
  }
  // Compares bytes without a tolerance, so a double that differs in its last bit fails. Two nulls
  // count as equal whatever their types. The size is checked before memcmp so that it does not
  // read past the shorter value. A failed ASSERT leaves this function but not the test that called
  // it.
  static void ExpectSame(const TVDRVariant& Got, const TVDRVariant& Expected, const std::string& What) {
    ASSERT_EQ(Got.IsNull(), Expected.IsNull()) << What;
    if (Expected.IsNull()) return;
    ASSERT_EQ(Got.DataType(), Expected.DataType()) << What;
    ASSERT_EQ(Got.DataSize(), Expected.DataSize()) << What;
    ASSERT_EQ(std::memcmp(Got.pData(), Expected.pData(), static_cast<size_t>(Got.DataSize())), 0)
        << What << ": " << Got.AsAnsiString() << " against " << Expected.AsAnsiString();
  }
  static TVDRVariant Integer(int32_t X) {
    TVDRVariant V;
    V.SetAsInteger(X);
    return V;
  }
  static TVDRVariant Real(double X) {
    TVDRVariant V;
    V.SetAsDouble(X);
    return V;
  }
};

TEST_F(ArithmeticOnValues, EdgeOperandsOfEveryTypePair) {
  std::vector<TVDRVariant> Values;
  // The integers reach the 32-bit limits: the largest plus 7 does not fit, nor does 65536 * 65536
  // = 4294967296.
  for (const int32_t X : {0, 7, -3, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 65536})
    Values.push_back(Integer(X));
  // Adding 1e308 to itself exceeds the range of a double, and 3.0000000000000004 is the double
  // next to 3, where a lost bit shows.
  for (const double X : {0.1, -2.5, 1e308, 3.0000000000000004}) Values.push_back(Real(X));
  // These two have a type but no value set, which brings operands without a value into the pairs.
  Values.emplace_back(bftSignedInt32);
  Values.emplace_back(bftDouble);
  Values.emplace_back().SetAsSmallint(-300);
  Values.emplace_back().SetAsInt64(int64_t{1} << 40);
  // The 14 values are paired in both orders and with themselves, which makes 196 pairs for each of
  // the three operators.
  for (const TVDRDataOperator Op : {doADD, doSUB, doMUL})
    for (const TVDRVariant& A : Values)
      for (const TVDRVariant& B : Values) ExpectAsValueArithmetic(Op, A, B);
}

// Products rounded twice (long double, then double) differ now and then
// from one rounding: many pairs find such a case.
TEST_F(ArithmeticOnValues, ManyRandomNumbers) {
  // The seed is fixed, so a failing pair comes up again in the next run.
  std::mt19937_64 Random(41);
  std::uniform_real_distribution<double> Reals(-1e6, 1e6);
  std::uniform_int_distribution<int32_t> Integers(std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
  for (int k = 0; k < 20000; ++k) {
    // The choices depend on k modulo 3, 2 and 5, which share no factor, so 30 steps in a row cover
    // every mix of operator and operand types. For k = 5 it is a product of two integers, for k =
    // 6 the sum of a real and an integer.
    const TVDRDataOperator Op = k % 3 == 0 ? doADD : k % 3 == 1 ? doSUB : doMUL;
    const TVDRVariant A = k % 2 ? Integer(Integers(Random)) : Real(Reals(Random));
    const TVDRVariant B = k % 5 < 2 ? Integer(Integers(Random)) : Real(Reals(Random));
    ExpectAsValueArithmetic(Op, A, B);
  }
}

TEST_F(ArithmeticOnValues, SumsOfMoreThanTwoAndNegation) {
  TVDRExprNodeArithmetic Sum(doADD);
  // These numbers and their sum 7.75 are exact in binary, so the test can ask for equality.
  for (const double X : {1.5, 2.25, 4.0}) {
    auto Const = std::make_unique<TVDRExprNodeConst>();
    Const->Value.SetAsDouble(X);
    Sum.AddChild(std::move(Const));
  }
  EXPECT_EQ(Sum.GetDataValue().AsDouble(), 7.75);
  TVDRExprNodeArithmetic Minus(doSUB);
  auto Const = std::make_unique<TVDRExprNodeConst>();
  Const->Value.SetAsInteger(5);
  Minus.AddChild(std::move(Const));
  EXPECT_EQ(Minus.GetDataValue().AsInteger(), -5);
}

// The columns of a query operator, for fields bound to one.
class test_operator : public vdr::column_source {
 public:
  test_operator(std::string Table, std::string Column, int32_t Value)
      : FTable(std::move(Table)), FColumn(std::move(Column)), FValue(Value) {}
  bool FindColumn(const std::string& TableName, const std::string& FieldName, bool,
                  vdr::field_info& Column) const override {
    if (!SameText(FieldName, FColumn) || (!TableName.empty() && !SameText(TableName, FTable))) return false;
    Column.FieldNo = 0;
    Column.NameInSource = FColumn;
    Column.FieldType = aftInteger;
    Column.BaseFieldType = bftSignedInt32;
    Column.Size = 4;
    return true;
  }
  // The column number is ignored because there is one column to read.
  void GetColumnValue(int32_t, TVDRVariant& Value) override { Value.SetAsInteger(FValue); }

 private:
  std::string FTable, FColumn;
  int32_t FValue;
};

TEST(ExpressionEval, FieldsBindToTheirOwnQueryBeforeTheEnclosingOne) {
  test_operator Own("A", "ID", 1);
  test_operator Parent("B", "ID", 2);
  sqltest::value_of V("ID + B.ID * 10");
  // Both sources have an ID. The bare name takes the own query's 1, and B.ID, which the own query
  // does not know, takes 2 from the enclosing one: 1 + 2 * 10 = 21. Asking the enclosing query
  // first would give 22.
  V.Expression.AssignAO(&Own, &Parent, nullptr);
  EXPECT_EQ(V->AsInteger(), 21);
  sqltest::value_of Missing("C.ID");
  // A field that neither source knows is refused while binding, before a value is read.
  EXPECT_EQ(sqltest::ErrorOf([&] { Missing.Expression.AssignAO(&Own, &Parent, nullptr); }),
            std::make_pair(30197, std::string("Field 'C.ID' not found")));
}

}  // namespace
