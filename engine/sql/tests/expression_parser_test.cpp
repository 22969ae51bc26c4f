/*
 * Checks how SQL text becomes an expression tree: its shape, the types of its constants, the token
 * at which the parser stops, and the code and position of its errors. A test makes a TVDRLexer,
 * moves it to a command with GetNextCommand and passes it to a parse method of TVDRExpression, or
 * gives text and table to ParseForFilter, which also binds the fields. Shape and ValueNode turn
 * the tree into text for comparison. Later tests compare the short ways of reading simple values
 * with the full grammar, replace the query layer by a recording builder, and probe the limits on
 * nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expr/VDRExprFunctions.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/tests/sql_test_support.h"

namespace {

using sqltest::BooleanParseError;
using sqltest::ValueParseError;

// A compact picture of a tree: operator names or field names and constants.
std::string Shape(const TVDRExprNode& N) {
  std::string Head;
  if (auto* F = dynamic_cast<const TVDRExprNodeField*>(&N)) return F->FieldName();
  if (dynamic_cast<const TVDRExprNodeConst*>(&N)) return sqltest::Text(N.Value);
  // The operator's number is the index into this table, so the names have to stay in the order of
  // the operator enumeration; a value inserted there shifts the names behind it. Operators past
  // the end are written as F and their number.
  static const char* Names[] = {"UNDEFINED", "EQ",  "NE",  "GT",    "LT",     "GE",      "LE",    "NOT",
                                "AND",       "OR",  "IN",  "NOTIN", "EXISTS", "BETWEEN", "NOTBETWEEN", "LIKE",
                                "NOTLIKE",   "ISNULL", "ISNOTNULL", "TRUE", "FALSE", "BAND", "BOR", "MOD",
                                "IDIV",      "ADD", "SUB", "MUL",   "DIV",    "CONCAT"};
  Head = N.Operator < std::size(Names) ? Names[N.Operator] : "F" + std::to_string(N.Operator);
  Head += "(";
  for (int32_t k = 0; k < N.ChildCount(); ++k) Head += (k ? "," : "") + Shape(N.Child(k));
  return Head + ")";
}

// With a table the text is parsed as a filter, which binds its columns and must use up the whole
// text. Without one it is parsed from a lexer with the fields unbound, and Partial has no effect.
std::string BooleanShape(const std::string& Sql, bool Partial = false, sqltest::test_table* Table = nullptr) {
  TVDRExpression E;
  if (Table) {
    E.ParseForFilter(Table, Sql, false, Partial);
  } else {
    TVDRLexer L(Sql, nullptr, false);
    // The lexer has to be moved to its first command before a parse can read tokens from it.
    L.GetNextCommand();
    E.ParseForBooleanExpression(nullptr, L);
  }
  return Shape(*E.Root());
}

struct shape_case {
  std::string Sql;
  std::string Shape;
};

class ConditionShapes : public testing::TestWithParam<shape_case> {};

TEST_P(ConditionShapes, FollowTheGrammar) { EXPECT_EQ(BooleanShape(GetParam().Sql), GetParam().Shape); }

// A chain of AND becomes one flat node, even through parentheses, while OR nests to the left in
// pairs. A difference is a sum with negated parts: 10 - 2 - 3 is ADD(10,SUB(2),SUB(3)). LIKE with
// plain text before one closing % becomes an equality on that text; an underscore, a % elsewhere
// or an ESCAPE clause keeps it a LIKE. Comparing with '' turns into a null test, but comparing
// with the word NULL stays an equality. IS NOT FALSE leaves the condition itself, so a null stays
// null.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionShapes,
    testing::Values(
        shape_case{"a = 1 OR b = 2 OR c = 3", "OR(OR(EQ(a,1),EQ(b,2)),EQ(c,3))"},
        shape_case{"a = 1 AND b = 2 AND c = 3", "AND(EQ(a,1),EQ(b,2),EQ(c,3))"},
        shape_case{"NOT a = 1 AND b = 2", "AND(NOT(EQ(a,1)),EQ(b,2))"},
        shape_case{"a = 1 AND (b = 2 AND (c = 3 AND d = 4))", "AND(EQ(a,1),EQ(b,2),EQ(c,3),EQ(d,4))"},
        shape_case{"-a < 2 + 3 * 4", "LT(SUB(a),ADD(2,MUL(3,4)))"},
        shape_case{"x = 10 - 2 - 3", "EQ(x,ADD(10,SUB(2),SUB(3)))"},
        shape_case{"x = 8 / 2 % 3", "EQ(x,MOD(DIV(8,2),3))"},
        shape_case{"x = a & 3 | 4", "EQ(x,BOR(BAND(a,3),4))"},
        shape_case{"name = ''", "ISNULL(name)"},
        shape_case{"'' <> name", "ISNOTNULL(name)"},
        shape_case{"name = NULL", "EQ(name,<null>)"},
        shape_case{"name LIKE 'ab%'", "EQ(name,ab)"},
        shape_case{"name NOT LIKE 'ab%'", "NE(name,ab)"},
        shape_case{"name LIKE 'a_%'", "LIKE(name,a_%)"},
        shape_case{"name LIKE '%ab'", "LIKE(name,%ab)"},
        shape_case{"name LIKE 'a%b%'", "LIKE(name,a%b%)"},
        shape_case{"name LIKE 'ab%' ESCAPE '!'", "LIKE(name,ab%)"},
        shape_case{"x IN (1, 2, 3)", "IN(x,1,2,3)"},
        shape_case{"x NOT IN (1 2)", "NOTIN(x,1,2)"},
        shape_case{"x BETWEEN 1 AND 5 AND y IS NOT NULL", "AND(BETWEEN(x,1,5),ISNOTNULL(y))"},
        shape_case{"x NOT BETWEEN 1 AND 5", "NOTBETWEEN(x,1,5)"},
        shape_case{"(a = 1) IS NOT UNKNOWN", "ISNOTNULL(EQ(a,1))"},
        shape_case{"(a = 1) IS UNKNOWN", "ISNULL(EQ(a,1))"},
        shape_case{"(a = 1) IS FALSE", "NOT(EQ(a,1))"},
        shape_case{"(a = 1) IS NOT FALSE", "EQ(a,1)"},
        shape_case{"flag", "flag"},
        shape_case{"t.a >= [b c]", "GE(a,b c)"},
        shape_case{"a || 'x' = 'yx'", "EQ(CONCAT(a,x),yx)"},
        shape_case{"a + 'x' = 'yx'", "EQ(CONCAT(a,x),yx)"},
        shape_case{"((((a = 1))))", "EQ(a,1)"}));

// The largest 32-bit value would still fit, yet it is read as 64-bit: narrowing stops one below
// it, at 2147483646. A number with a decimal point is a double.
TEST(ExpressionParser, IntegerLiteralsNarrowBelowTheLargest32BitValue) {
  EXPECT_EQ(sqltest::value_of("2147483646")->DataType(), bftSignedInt32);
  EXPECT_EQ(sqltest::value_of("2147483647")->DataType(), bftSignedInt64);
  EXPECT_EQ(sqltest::value_of("9000000000")->AsInt64(), 9000000000LL);
  EXPECT_EQ(sqltest::value_of("1.5")->DataType(), bftDouble);
}

TEST(ExpressionParser, AValueExpressionStopsAtTheFirstTokenItCannotUse) {
  sqltest::value_of V("1 + 2 FROM t");
  TToken Rest;
  // The unused token stays the current one, so whoever parses the rest of the statement goes on
  // from FROM. What was read before it is complete: 1 + 2 = 3.
  V.Lexer.GetCurrentToken(Rest);
  EXPECT_EQ(Rest.ReservedWord, rwFROM);
  EXPECT_EQ(V->AsInteger(), 3);
}

// The parser puts the value of a parameter into the tree as a constant, so the parameters get
// their values before the text is parsed.
TEST(ExpressionParser, ParametersBecomeConstants) {
  TVDRSQLParams Params;
  Params.AddCreated().Name = "n";
  Params.Items(0).SetAsInteger(5);
  TVDRSQLParam& Flag = Params.AddCreated();
  Flag.Name = "f";
  Flag.SetAsBoolean(true);
  // This parameter gets a name but no value, so it is null and :z IS NULL holds. The other two
  // parts hold as well, since 5 * 2 = 10 and :f is true.
  TVDRSQLParam& Nothing = Params.AddCreated();
  Nothing.Name = "z";
  TVDRLexer L(":n * 2 = 10 AND :f AND :z IS NULL", &Params, false);
  L.GetNextCommand();
  TVDRExpression E;
  E.ParseForBooleanExpression(nullptr, L);
  EXPECT_TRUE(E.GetResult());
}

TEST(ExpressionParser, RoundModesAreReadAsTheirWords) {
  EXPECT_DOUBLE_EQ(sqltest::value_of("ROUND(2.345, 2, HALFUP)")->AsDouble(), 2.35);
  // A word that is not a rounding mode is named in the error, whereas a number in that place gets
  // the code for a missing argument.
  EXPECT_EQ(ValueParseError("ROUND(2.345, 2, SELECT)"),
            std::make_pair(30508, std::string("Unknown rounding mode 'SELECT' at line 1, column 17")));
  EXPECT_EQ(ValueParseError("ROUND(2.345, 2, 5)").first, 30505);
}

// What a value expression became: a field as table.name, a constant as
// its text and type, anything else by its shape; and the token it left.
std::string ValueNode(const std::string& Sql, const TVDRSQLParams* Params = nullptr) {
  TVDRLexer L(Sql, Params, false);
  L.GetNextCommand();
  TVDRExpression E;
  E.ParseForValueExpression(nullptr, L);
  // The parse does not throw when the text begins with something that cannot start a value; it
  // leaves no tree.
  if (!E.Root()) return "none";
  TToken Rest;
  L.GetCurrentToken(Rest);
  std::string Node;
  if (auto* F = dynamic_cast<const TVDRExprNodeField*>(E.Root()))
    Node = "field " + F->TableName() + "." + F->FieldName();
  else if (dynamic_cast<const TVDRExprNodeConst*>(E.Root()))
    Node = sqltest::Text(E.Root()->Value) + " " + BftToStr(E.Root()->Value.DataType());
  else
    Node = Shape(*E.Root());
  // At the end of the text the token is empty, so the result then ends with the bar and a blank.
  return Node + " | " + std::string(Rest.Text);
}

struct value_case {
  std::string Sql;
  std::string Node;
};

class SimpleValues : public testing::TestWithParam<value_case> {};

// Literals, names and parameters with no operator after them are taken at
// once; with one, the whole grammar reads them. Either way the node, its
// type and the token left behind are those of the grammar.
TEST_P(SimpleValues, BecomeTheNodeOfTheGrammar) {
  // The cases find these four by name: an integer, a text, a date and a boolean, so that the type
  // of the constant can be seen to follow the parameter.
  TVDRSQLParams Params;
  Params.AddCreated().Name = "n";
  Params.Items(0).SetAsInteger(7);
  Params.AddCreated().Name = "s";
  Params.Items(1).SetAsAnsiString("abc");
  Params.AddCreated().Name = "d";
  Params.Items(2).Clear(bftDate);
  Params.Items(2).SetAsTDate(EncodeDate(2021, 2, 3));
  Params.AddCreated().Name = "b";
  Params.Items(3).SetAsBoolean(true);
  EXPECT_EQ(ValueNode(GetParam().Sql, &Params), GetParam().Node);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SimpleValues,
    testing::Values(
        value_case{"17 FROM t", "17 INTEGER | FROM"},
        value_case{"2147483647, 1", "2147483647 LARGEINT | ,"},
        value_case{"99999999999999999999 x", "1E20 FLOAT | x"},
        value_case{"1.5 AS x", "1,5 FLOAT | AS"},
        value_case{"2e3 = 1", "2000 FLOAT | ="},
        value_case{"'Meier' x", "Meier STRING | x"},
        value_case{"''", "<null> STRING | "},
        value_case{"'it''s', 'x'", "it's STRING | ,"},
        value_case{"DATE '2021-02-03' AND", "03.02.2021 DATE | AND"},
        value_case{"TIME '10:11:12' x", "10:11:12 TIME | x"},
        value_case{"TIMESTAMP '2021-02-03 10:11:12' <", "03.02.2021 10:11:12 DATETIME | <"},
        value_case{"Nr = 5", "field .Nr | ="},
        value_case{"k.Name, a", "field k.Name | ,"},
        value_case{"[SELECT] FROM t", "field .SELECT | FROM"},
        value_case{"t.KEY IS NULL", "field t.KEY | IS"},
        value_case{"t.[FROM] x", "field t.FROM | x"},
        value_case{":n WHERE", "7 INTEGER | WHERE"},
        value_case{":s <>", "abc STRING | <>"},
        value_case{":d,", "03.02.2021 DATE | ,"},
        value_case{":b AND", "True LOGICAL | AND"},
        value_case{"NULL,", "<null> INTEGER | ,"},
        value_case{"-5,", "SUB(5) | ,"},
        value_case{"+5,", "5 INTEGER | ,"},
        value_case{"5 + 1 FROM", "ADD(5,1) | FROM"},
        value_case{"5 - 1", "ADD(5,SUB(1)) | "},
        value_case{"2 * a", "MUL(2,a) | "},
        value_case{"7 % 4", "MOD(7,4) | "},
        value_case{"a & 3", "BAND(a,3) | "},
        value_case{"'a' || 'b'", "CONCAT(a,b) | "},
        value_case{"'a' + b", "CONCAT(a,b) | "},
        value_case{"a || 'b'", "CONCAT(a,b) | "},
        value_case{"(1) x", "1 INTEGER | x"},
        value_case{"((k.Name))", "field k.Name | "},
        value_case{"a.b.c", "field a.b | ."},
        value_case{"Menge * Preis FROM", "MUL(Menge,Preis) | FROM"},
        value_case{"a * b - 1, c", "ADD(MUL(a,b),SUB(1)) | ,"},
        value_case{"a * b.c.d", "MUL(a,c) | ."},
        value_case{"1 + :n", "ADD(1,7) | "}));

// A chain of column names and numbers joined by arithmetic operators gets
// the tree, the errors and the bounds of the full grammar. A filter binds
// its columns to a cursor, which the grammar reads in full: both ways must
// agree, on every text where a chain ends early as well.
TEST(ExpressionParser, ArithmeticChainsReadAsTheFullGrammar) {
  // The filter refuses unknown columns, so the table has each column that the texts below use.
  sqltest::test_table Table({{"A", aftInteger}, {"B", aftInteger}, {"C", aftInteger}, {"X", aftInteger}});
  // Gives the error of the same text when it is read as a filter, in the form that
  // BooleanParseError gives, so the two can be compared directly.
  const auto FilterError = [&](const std::string& Sql) {
    return sqltest::ErrorOf([&] {
      TVDRExpression E;
      E.ParseForFilter(&Table, Sql, false, false);
    });
  };
  for (const char* Sql :
       {"x = a * b", "x = a * b * c * 2", "x = a + b * c - 2", "x = a - b * c", "x = 2 * a + 1.5 / b % 3",
        "x = a & b | c", "a * b + c = x", "x = t.a * b", "x = a * -b", "x = a * (b + c)", "x = a * ABS(b)",
        "x = a + b || 'z'", "a * b BETWEEN 1 AND c * 2", "x IN (a * 2, b + 1)", "x = - a * b", "x = a * + b"}) {
    SCOPED_TRACE(Sql);
    // Compares the two ways of reading with each other and not with a fixed tree: a change that
    // alters both alike passes here.
    EXPECT_EQ(BooleanShape(Sql), BooleanShape(Sql, false, &Table));
  }
  // This fixes the tree itself. The minus goes to the first factor of the product, so a - b * c +
  // 1 is a + (-b) * c + 1; with a = 10, b = 2 and c = 3 both give 5.
  EXPECT_EQ(BooleanShape("x = a - b * c + 1"), "EQ(x,ADD(a,MUL(SUB(b),c),1))");
  // The chains break off at the end of the text, at a sign, in a malformed number, at a stray
  // parenthesis and at a call of an unknown name. Code, message and position have to be the same
  // in both ways.
  for (const char* Sql : {"x = a *", "x = a * -", "x = a + 1e", "x = a / )", "x = a * b(1)"}) {
    SCOPED_TRACE(Sql);
    const auto Error = BooleanParseError(Sql);
    EXPECT_EQ(Error, FilterError(Sql));
  }
  // The end of the text is reported as an empty token at the position of the last token read, here
  // the asterisk in column 7.
  EXPECT_EQ(BooleanParseError("x = a *"),
            std::make_pair(30064, std::string("Unexpected token '' found at line 1, column 7")));
}

struct error_case {
  std::string Sql;
  int32_t Code;
  std::string Message;
};

class ConditionErrors : public testing::TestWithParam<error_case> {};

TEST_P(ConditionErrors, NameTheTokenAndItsPosition) {
  // The code is compared as well as the message, because different places in the grammar share one
  // wording.
  EXPECT_EQ(BooleanParseError(GetParam().Sql), std::make_pair(GetParam().Code, GetParam().Message));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionErrors,
    testing::Values(
        error_case{"", 30118, "Unexpected end of SQL command found at line 0, column 0"},
        error_case{"FROM", 30066, "Boolean expression expected, but 'FROM' found at line 1, column 1"},
        error_case{"a = 1 AND\n  FROM", 30069, "Boolean expression expected, but 'FROM' found at line 2, column 3"},
        error_case{"a = 1 OR WHERE", 30070, "Boolean expression expected, but 'WHERE' found at line 1, column 10"},
        error_case{"(a = 1) IS MAYBE", 30067,
                   "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 12"},
        error_case{"a LIKE 'x' ESCAPE 'ab'", 20294,
                   "Invalid escape character length (should be a single character) at line 1, column 19"},
        error_case{"d = DATE 5", 20283, "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 10"},
        error_case{"d = DATE '2023-02-30'", 20284,
                   "Token 'YYYY-MM-DD' expected, but '2023-02-30' found at line 1, column 10"},
        error_case{"d = TIME x", 20285, "Time string expected \"HH:MM:SS\", but found \"x\" at line 1, column 10"},
        error_case{"d = TIME '25:00:00'", 20286,
                   "Token 'HH:MM:SS' expected, but '25:00:00' found at line 1, column 10"},
        error_case{"d = TIMESTAMP 1", 20287,
                   "Time string expected \"HH:MM:SS\", but found \"1\" at line 1, column 15"},
        error_case{"d = TIMESTAMP 'x'", 20288, "Token 'YYYY-MM-DD' expected, but 'x' found at line 1, column 15"},
        error_case{"x = CAST(a AS NOTHING)", 30077, "Cannot convert an expression to specified type: 'Unknown'"},
        error_case{"x = CAST(a AS VARCHAR(10 x))", 30465, "Token ')' expected, but 'x' found at line 1, column 26"},
        error_case{"x = CAST(a AS INTEGER x)", 30076, "Token ')' expected, but 'x' found at line 1, column 23"},
        error_case{"x = COALESCE a", 20275, "Token '(' expected, but 'a' found at line 1, column 14"},
        error_case{"x = COALESCE()", 20276, "COALESCE arguments are missing at line 1, column 14"},
        error_case{"x = CASE WHEN FROM", 30474,
                   "Search Condition for CASE function expected, but 'FROM' found at line 1, column 15"},
        error_case{"x = CASE WHEN 1 END", 30475, "Token 'THEN' expected, but 'END' found at line 1, column 17"},
        error_case{"x = CASE FROM", 30467,
                   "Input expression for CASE function expected, but 'FROM' found at line 1, column 10"},
        error_case{"x = CASE a THEN", 30468, "Token 'WHEN' expected, but 'THEN' found at line 1, column 12"},
        error_case{"x = CASE a WHEN FROM", 30469,
                   "When Expression for CASE function expected, but 'FROM' found at line 1, column 17"},
        error_case{"x = CASE a WHEN 1 ELSE", 30470, "Token 'THEN' expected, but 'ELSE' found at line 1, column 19"},
        error_case{"x = CASE a WHEN 1 THEN 2 ELSE FROM", 30471,
                   "'Else Result Expression' for CASE function expected, but 'FROM' found at line 1, column 31"},
        error_case{"x = CASE a WHEN 1 THEN 2 x", 30472, "Token 'END' expected, but 'x' found at line 1, column 26"},
        error_case{"x = CASE WHEN a = 1 2", 30475, "Token 'THEN' expected, but '2' found at line 1, column 21"},
        error_case{"x = CASE WHEN a = 1 THEN FROM", 30476,
                   "When Expression for CASE function expected, but 'FROM' found at line 1, column 26"},
        error_case{"x = CASE WHEN a = 1 THEN 1 ELSE", 30477,
                   "'Else Result Expression' for CASE function expected, but '' found at line 1, column 28"},
        error_case{"x = CASE WHEN a = 1 THEN 1 ELSE 2", 30478,
                   "Token 'END' expected, but '' found at line 1, column 33"},
        error_case{"x = a *", 30064, "Unexpected token '' found at line 1, column 7"},
        error_case{"x IN (SELECT a FROM t)", 30510,
                   "Subquery not available in this expression at line 1, column 7"},
        error_case{std::string(300, '(') + "1" + std::string(300, ')'), 30509,
                   "Expression nested too deeply at line 1, column 100"}));

// Has the same fields as error_case, but its texts are read as value expressions instead of
// conditions.
struct function_error_case {
  std::string Sql;
  int32_t Code;
  std::string Message;
};

class FunctionErrors : public testing::TestWithParam<function_error_case> {};

TEST_P(FunctionErrors, NameTheTokenAndItsPosition) {
  EXPECT_EQ(ValueParseError(GetParam().Sql), std::make_pair(GetParam().Code, GetParam().Message));
}

// For most functions a missing parenthesis, a missing argument, a wrong separator and a leftover
// token have codes of their own. The position is that of the token found instead: in LENGTH() the
// closing parenthesis in column 8. POS and POSITION share their errors, which name POS for both.
// The format of TOSTRING and TODATE and the argument of MIMETOBIN must be quoted constants, so a
// column name or a number is refused there.
INSTANTIATE_TEST_SUITE_P(
    Texts, FunctionErrors,
    testing::Values(
        function_error_case{"UPPER 'a'", 30090, "Token '(' expected, but 'a' found at line 1, column 7"},
        function_error_case{"lower('a' x)", 30091, "Token ')' expected, but 'x' found at line 1, column 11"},
        function_error_case{"TRIM(,)", 30092,
                            "String argument expected for function 'TRIM', but ',' found at line 1, column 6"},
        function_error_case{"TOSTRING x", 30093, "Token '(' expected, but 'x' found at line 1, column 10"},
        function_error_case{"TOSTRING(,)", 30094, "Argument expected for function 'TOSTRING' at line 1, column 10"},
        function_error_case{"TOSTRING(d 'x')", 30095, "Token ',' expected, but 'x' found at line 1, column 12"},
        function_error_case{"TOSTRING(d, x)", 30096,
                            "Const DateFormat string expected, but 'x' found at line 1, column 13"},
        function_error_case{"TOSTRING(d FROM 'YYYY' x)", 30097,
                            "Token ')' expected, but 'x' found at line 1, column 24"},
        function_error_case{"SUBSTRING x", 30098, "Token '(' expected, but 'x' found at line 1, column 11"},
        function_error_case{"SUBSTRING(,)", 30099, "Argument expected for function 'SUBSTRING' at line 1, column 11"},
        function_error_case{"SUBSTRING('a' 1)", 30100,
                            "Token ',' or 'from' expected, but '1' found at line 1, column 15"},
        function_error_case{"SUBSTRING('a' FROM )", 30101,
                            "Argument expected for function 'SUBSTRING' at line 1, column 20"},
        function_error_case{"SUBSTRING('a', 1 x)", 30103,
                            "Token ')' or ',' or 'FOR' expected, but 'x' found at line 1, column 18"},
        function_error_case{"SUBSTRING('a' FROM 1 FOR 2 x)", 30104,
                            "Token ')' expected, but 'x' found at line 1, column 28"},
        function_error_case{"POS 'a'", 30078, "Token '(' expected, but 'a' found at line 1, column 5"},
        function_error_case{"POSITION(,)", 30079, "Argument expected for function 'POS' at line 1, column 10"},
        function_error_case{"POSITION('a' 'b')", 30080,
                            "Token ',' or 'IN' expected, but 'b' found at line 1, column 14"},
        function_error_case{"POS('a', )", 30081, "Argument expected for function 'POS' at line 1, column 10"},
        function_error_case{"POS('a' IN 'b' x)", 30082, "Token ')' expected, but 'x' found at line 1, column 16"},
        function_error_case{"LENGTH 'a'", 30083, "Token '(' expected, but 'a' found at line 1, column 8"},
        function_error_case{"LENGTH()", 30085, "Argument expected for function 'LENGTH' at line 1, column 8"},
        function_error_case{"LENGTH('a' 'b')", 30084, "Token ')' expected, but 'b' found at line 1, column 12"},
        function_error_case{"EXTRACT YEAR", 20277, "Token '(' expected, but 'YEAR' found at line 1, column 9"},
        function_error_case{"EXTRACT(week FROM d)", 20278,
                            "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'week' found at "
                            "line 1, column 9"},
        function_error_case{"EXTRACT(ZONE FROM d)", 20279,
                            "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'ZONE' found at "
                            "line 1, column 9"},
        function_error_case{"EXTRACT(YEAR d)", 20280, "Token 'FROM' expected, but 'd' found at line 1, column 14"},
        function_error_case{"EXTRACT(YEAR FROM )", 20281,
                            "Argument expected for function 'EXTRACT (... FROM ...)' at line 1, column 19"},
        function_error_case{"EXTRACT(YEAR FROM d x)", 20282,
                            "Token ')' expected, but 'x' found at line 1, column 21"},
        function_error_case{"LASTAUTOINC t", 30086, "Token '(' expected, but 't' found at line 1, column 13"},
        function_error_case{"LASTAUTOINC(t c)", 30334, "Token ',' expected, but 'c' found at line 1, column 15"},
        function_error_case{"LASTAUTOINC(t MEMORY, c x)", 30089,
                            "Token ')' expected, but 'x' found at line 1, column 25"},
        function_error_case{"ABS 1", 20261, "Token '(' expected, but '1' found at line 1, column 5"},
        function_error_case{"SQRT()", 20262, "Argument expected for function 'SQRT' at line 1, column 6"},
        function_error_case{"CEIL(1 2)", 20263, "Token ')' expected, but '2' found at line 1, column 8"},
        function_error_case{"POWER 2", 20264, "Token '(' expected, but '2' found at line 1, column 7"},
        function_error_case{"POWER(,2)", 20265, "Argument expected for function 'POWER' at line 1, column 7"},
        function_error_case{"POWER(2 3)", 20267, "comma (\",\") expected but not found at line 1, column 9"},
        function_error_case{"POWER(2,)", 20268, "Argument expected for function 'POWER' at line 1, column 9"},
        function_error_case{"POWER(2,3 4)", 20266, "Token ')' expected, but '4' found at line 1, column 11"},
        function_error_case{"ROUND 1", 30502, "Token '(' expected, but '1' found at line 1, column 7"},
        function_error_case{"ROUND()", 30503, "Argument expected for function 'ROUND' at line 1, column 7"},
        function_error_case{"ROUND(1,)", 30504, "Argument expected for function 'ROUND' at line 1, column 9"},
        function_error_case{"ROUND(1, 2, 'x')", 30505, "Argument expected for function 'ROUND' at line 1, column 13"},
        function_error_case{"ROUND(1, 2 3)", 30506, "Token ')' expected, but '3' found at line 1, column 12"},
        function_error_case{"TODATE '1'", 30105, "Token '(' expected, but '1' found at line 1, column 8"},
        function_error_case{"TODATE()", 30107, "Argument expected for function 'ToDate' at line 1, column 8"},
        function_error_case{"TODATE('1' 'x')", 30108, "Token ',' expected, but 'x' found at line 1, column 12"},
        function_error_case{"TODATE('1', 2)", 30109,
                            "Const DateFormat string expected, but '2' found at line 1, column 13"},
        function_error_case{"TODATE('1', 'DD' x)", 30106, "Token ')' expected, but 'x' found at line 1, column 18"},
        function_error_case{"MIMETOBIN 'QQ=='", 30479, "Token '(' expected, but 'QQ==' found at line 1, column 11"},
        function_error_case{"MIMETOBIN(x)", 30480,
                            "String argument expected for function 'MimeToBin()', but 'x' found at line 1, column 11"},
        function_error_case{"MIMETOBIN('QQ==' x)", 30481, "Token ')' expected, but 'x' found at line 1, column 18"}));

TEST(ExpressionParser, FilterWithASubqueryIsRefused) {
  sqltest::test_table Table({{"ID", aftInteger}, {"NAME", aftString, 20}});
  // The subquery is refused wherever it stands: in IN, EXISTS, a comparison, behind ALL, and
  // within double parentheses in the second half of an OR.
  for (const char* Filter : {"ID IN (SELECT ID FROM OTHER)", "EXISTS (SELECT * FROM OTHER)",
                             "ID = (SELECT MAX(ID) FROM OTHER)", "ID > ALL (SELECT ID FROM OTHER)",
                             "NAME = 'x' OR ID = ((SELECT 1))"}) {
    TVDRExpression E;
    const auto [Code, Message] = sqltest::ErrorOf([&] { E.ParseForFilter(&Table, Filter, false, false); });
    EXPECT_EQ(Code, 30507) << Filter;
    // Only this part of the message is compared; the rest of its text is left open.
    EXPECT_NE(Message.find("Subqueries are not allowed in a filter"), std::string::npos) << Message;
    // A refused filter leaves no tree, so a caller that catches the error does not hold half an
    // expression.
    EXPECT_EQ(E.Root(), nullptr);
  }
}

TEST(ExpressionParser, FilterRefusesBlankTextAndLeftoverTokens) {
  sqltest::test_table Table({{"ID", aftInteger}});
  TVDRExpression E;
  // A comment gives no token, so this text counts as blank.
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForFilter(&Table, " -- nothing", false, false); }).first, 30119);
  // A condition read from a lexer may leave tokens for its caller, but a filter has no caller to
  // read on. The second ID, in column 8, is therefore an error, although ID = 1 before it is
  // complete.
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForFilter(&Table, "ID = 1 ID = 2", false, false); }),
            std::make_pair(30064, std::string("Unexpected token 'ID' found at line 1, column 8")));
  // A filter binds its fields during the parse, so an unknown column fails here and not at the
  // first record.
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForFilter(&Table, "NOSUCH = 1", false, false); }),
            std::make_pair(30115, std::string("Field 'NOSUCH' not found")));
}

TEST(ExpressionParser, PartialFilterComparesThePrefixBeforeTheAsterisk) {
  sqltest::test_table Table({{"NAME", aftString, 20}});
  Table.SetText("NAME", "Meier");
  TVDRExpression E;
  // With the partial flag the asterisk ends the part that is compared: 'Mei' equals the first
  // three characters of 'Meier', and 'Mai' in the next filter does not.
  E.ParseForFilter(&Table, "NAME = 'Mei*'", false, true);
  EXPECT_TRUE(E.GetResult());
  E.ParseForFilter(&Table, "NAME = 'Mai*'", false, true);
  EXPECT_FALSE(E.GetResult());
  E.ParseForFilter(&Table, "NAME = 'Mei*'", false, false);
  EXPECT_FALSE(E.GetResult()) << "without the partial flag the asterisk is a character";
}

// The parse answers false for a text it cannot use, where the other parse methods in these tests
// throw.
TEST(ExpressionParser, DefaultValuesMustBeExactlyOneValueExpression) {
  struct row {
    const char* Text;
    bool One;
  };
  // A second value or a second command behind a semicolon is refused even though the first one is
  // complete. A parameter counts as a value expression although no parameters were supplied.
  for (const row& R : {row{"'abc'", true}, row{"CURRENT_DATE", true}, row{"1 + 2", true}, row{"1 +", false},
                       row{"1; 2", false}, row{"", false}, row{"'a' 'b'", false}, row{"(", false},
                       row{":p", true}}) {
    TVDRExpression E;
    EXPECT_EQ(E.ParseForDefaultValueExpression(R.Text), R.One) << R.Text;
  }
}

TEST(ExpressionParser, LocateBuildsEqualitiesPerField) {
  sqltest::test_table Table({{"ID", aftInteger}, {"NAME", aftString, 20}, {"DAY", aftDate}});
  Table.SetInt("ID", 7);
  Table.SetText("NAME", "Meier");
  TVDRExpression E;
  // The field names are separated by semicolons, may have blanks around them and are found
  // whatever their case. The values come as an array in the same order. The two flags ask for a
  // comparison without case and for a partial match.
  E.ParseForLocate(&Table, "id ; name", TVariant::ArrayOf({7, "meier"}), true, false);
  EXPECT_EQ(Shape(*E.Root()), "AND(EQ(ID,7),EQ(NAME,meier))");
  EXPECT_TRUE(E.GetResult());
  E.ParseForLocate(&Table, "id;name", TVariant::ArrayOf({7, "meier"}), false, false);
  EXPECT_FALSE(E.GetResult()) << "case-sensitive";
  // One field takes a plain value instead of an array. The partial flag makes 'Mei' match the
  // start of 'Meier' without an asterisk, which a filter would need; the tree looks like a plain
  // equality because Shape does not show the flag.
  E.ParseForLocate(&Table, "name", TVariant("Mei"), false, true);
  EXPECT_EQ(Shape(*E.Root()), "EQ(NAME,Mei)");
  EXPECT_TRUE(E.GetResult());
  // A single value counts as one, so two field names with it are refused instead of leaving the
  // second field uncompared.
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForLocate(&Table, "id;name", TVariant(7), false, false); }),
            std::make_pair(30112, std::string("Count of FieldNames (2) does not equal counts of KeyValues (1)")));

  // A number given for a date field is a date.
  TVDRVariant Day;
  Day.SetAsTDate(45000);
  Table.Set("DAY", Day);
  // The key is a plain number and the column a date. They compare equal because the number is
  // taken as the day count that SetAsTDate stored above.
  E.ParseForLocate(&Table, "DAY", TVariant(45000), false, false);
  EXPECT_TRUE(E.GetResult());
}

TEST(ExpressionParser, AnyRecordMatchConditionComparesOneField) {
  sqltest::test_table Table({{"ID", aftInteger}});
  Table.SetInt("ID", 5);
  TVDRVariant Four;
  Four.SetAsInteger(4);
  TVDRExpression E;
  // The operator stands between field and value in that order: 5 > 4 holds, and 5 <= 4 in the next
  // condition does not.
  E.ParseForIsAnyRecordMatchCondition(&Table, "ID", doGT, Four);
  EXPECT_TRUE(E.GetResult());
  E.ParseForIsAnyRecordMatchCondition(&Table, "ID", doLE, Four);
  EXPECT_FALSE(E.GetResult());
}

}  // namespace

namespace {

// Stands for the query layer: takes the query up to its closing
// parenthesis and answers a constant, noting what was asked of it.
class recording_builder : public vdr::subquery_builder {
 public:
  TVDRExprNodePtr BuildSubquery(TVDRExpression&, TVDRLexer& Lexer, bool OneRow, bool OneField) override {
    // Adds one word per call, so a comparison with this text also shows how many times the builder
    // was asked.
    Asked += std::string(OneRow ? "row" : "rows") + "/" + (OneField ? "field" : "fields") + " ";
    TToken T;
    // Counts the parentheses opened within the query. In SELECT a FROM t WHERE (b = 1)) the inner
    // pair raises it to 1 and back to 0, and the next closing one, met at 0, belongs to the
    // caller. The reading therefore has to begin behind the opening parenthesis.
    int Depth = 0;
    // Begins with the current token because the parser has already moved to the start of the
    // query. The break leaves the closing parenthesis as the current token, for the parser to
    // check and take.
    for (bool Ok = Lexer.GetCurrentToken(T); Ok; Ok = Lexer.GetNextToken(T)) {
      if (T.TokenType == tktLeftParenthesis) ++Depth;
      if (T.TokenType == tktRightParenthesis && Depth-- == 0) break;
    }
    auto Node = std::make_unique<TVDRExprNodeConst>();
    // A value that does not occur in the texts, so 99 in a shape marks the place of the subquery.
    Node->Value.SetAsInteger(99);
    return Node;
  }
  std::string Asked;
};

// Supplies the names of database and session that a row subquery takes over into its expression.
struct owner : vdr::query_owner {
  std::string DatabaseName() const override { return "db"; }
  std::string SessionName() const override { return "s"; }
};

TEST(ExpressionParser, SubqueriesAreLeftToTheQueryLayersBuilder) {
  struct row {
    const char* Sql;
    const char* Shape;
    const char* Asked;
  };
  // A plain comparison needs a single row, while IN and ANY may get many; these three ask for one
  // field. EXISTS asks for neither limit, since it matters only whether a row comes. ANY leaves no
  // trace in the shape, which is a plain GT.
  for (const row& R : {row{"x IN (SELECT a FROM t)", "IN(x,99)", "rows/field "},
                       row{"EXISTS ((SELECT a FROM t WHERE (b = 1)))", "EXISTS(99)", "rows/fields "},
                       row{"x = (SELECT MAX(a) FROM t)", "EQ(x,99)", "row/field "},
                       row{"x > ANY (SELECT a FROM t)", "GT(x,99)", "rows/field "}}) {
    recording_builder Builder;
    TVDRLexer L(R.Sql, nullptr, false);
    L.GetNextCommand();
    TVDRExpression E;
    // The builder has to be set before the parse. Without one the same IN text is refused with
    // 30510, as the condition errors above show.
    E.FSubqueryBuilder = &Builder;
    E.ParseForBooleanExpression(nullptr, L);
    EXPECT_EQ(Shape(*E.Root()), R.Shape) << R.Sql;
    EXPECT_EQ(Builder.Asked, R.Asked) << R.Sql;
  }

  recording_builder Builder;
  owner Owner;
  TVDRLexer L("(SELECT a FROM t) x", nullptr, false);
  L.GetNextCommand();
  TVDRExpression E;
  E.FSubqueryBuilder = &Builder;
  // Reads a subquery in parentheses that stands alone, without a limit on rows or fields, and
  // moves past its closing parenthesis, so the x behind it is the current token.
  E.ParseForRowSubqueryExpression(Owner, L);
  EXPECT_EQ(Builder.Asked, "rows/fields ");
  EXPECT_EQ(E.FDatabaseName, "db");
  TToken Rest;
  L.GetCurrentToken(Rest);
  EXPECT_EQ(Rest.Text, "x");
  TVDRLexer Empty("", nullptr, false);
  // Gives the lexer a command without tokens, so the parse meets the end at once.
  Empty.AddCommand();
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForRowSubqueryExpression(Owner, Empty); }).first, 30497);

  // The inner parenthesis is closed behind the query, but x stands where the outer one should
  // close. The error points at x in column 20.
  TVDRLexer Unclosed("EXISTS ((SELECT a) x)", nullptr, false);
  Unclosed.GetNextCommand();
  EXPECT_EQ(sqltest::ErrorOf([&] { E.ParseForBooleanExpression(nullptr, Unclosed); }),
            std::make_pair(30492, std::string("Missing symbol ')' at line 1, column 20")));
  // An empty text has a different code here than as a condition, where it is 30118.
  EXPECT_EQ(ValueParseError(""), std::make_pair(30136, std::string("Unexpected end of SQL command found at line 0, "
                                                                   "column 0")));
}

// A lone number or quoted text is read as the value the full parse puts in
// its constant node, and leaves the lexer where that parse does; anything
// else is left where it was, for the full parse; a literal the full parse
// refuses is refused alike.
TEST(ExpressionParser, LoneLiteralReadsAsTheConstantOfTheFullParse) {
  struct row {
    const char* Sql;
    // Tells whether ParseForLiteral should take the text by itself. An operator behind the literal
    // makes it part of a larger expression; another word, as in '5 x', does not.
    bool Lone;
  };
  const row Rows[] = {
      {"5", true},
      {"2147483646", true},
      {"2147483647", true},
      {"9223372036854775807", true},
      {"99999999999999999999", true},
      {"1.5", true},
      {"1e3", true},
      {".5", true},
      {"'abc'", true},
      {"''", true},
      {"'a''b'", true},
      {"'Grüße'", true},
      {"'\xe2\x82\xac'", true},
      {"5 x", true},
      {"5 + 1", false},
      {"5 * 2", false},
      {"5 - 1", false},
      {"'a' || 'b'", false},
      {"-5", false},
      {"NULL", false},
      {"Nr", false},
      {"DATE '2024-01-31'", false},
      {"(5)", false},
  };
  for (const row& R : Rows) {
    SCOPED_TRACE(R.Sql);
    // The added comma and number give the literal a token to stop at, so the check on the token
    // number below can tell whether the reader moved too far or not far enough.
    const std::string Sql = std::string(R.Sql) + ", 7";
    TVDRLexer Full(Sql, nullptr, false);
    Full.GetNextCommand();
    TVDRExpression Expression;
    Expression.ParseForValueExpression(nullptr, Full);
    ASSERT_NE(Expression.Root(), nullptr);

    TVDRLexer Short(Sql, nullptr, false);
    Short.GetNextCommand();
    TVDRExpression Reader;
    TVDRVariant Value;
    ASSERT_EQ(Reader.ParseForLiteral(Short, Value), R.Lone);
    if (!R.Lone) {
      // A refusal must not use up a token, because the full parse then starts from the same place.
      EXPECT_EQ(Short.GetCurrentTokenNo(), 0);
      continue;
    }
    ASSERT_NE(dynamic_cast<const TVDRExprNodeConst*>(Expression.Root()), nullptr);
    // Refers to the value inside the tree, so Expression has to live and keep its tree until the
    // comparisons are done.
    const TVDRVariant& Made = Expression.Root()->Value;
    EXPECT_EQ(Value.DataType(), Made.DataType());
    EXPECT_EQ(Value.IsNull(), Made.IsNull());
    EXPECT_EQ(sqltest::Text(Value), sqltest::Text(Made));
    EXPECT_EQ(Short.GetCurrentTokenNo(), Full.GetCurrentTokenNo());
  }
  for (const char* Bad : {"1.2.3", "1e3e4", "1..2"}) {
    SCOPED_TRACE(Bad);
    const auto Expected = ValueParseError(Bad);
    // Makes sure that the full parse really refuses the text; otherwise two results without an
    // error would count as agreement.
    EXPECT_NE(Expected.first, 0);
    EXPECT_EQ(sqltest::ErrorOf([&] {
                TVDRLexer L(Bad, nullptr, false);
                L.GetNextCommand();
                TVDRExpression Reader;
                TVDRVariant Value;
                Reader.ParseForLiteral(L, Value);
              }),
              Expected);
  }
}


std::string Repeated(const std::string& Piece, size_t Count) {
  std::string Text;
  for (size_t k = 0; k < Count; ++k) Text += Piece;
  return Text;
}

// Count is the number of items, so there is one operator fewer: Chain("1", " * ", 3) gives 1 * 1 *
// 1.
std::string Chain(const std::string& Item, const std::string& Operator, size_t Count) {
  std::string Text = Item;
  for (size_t k = 1; k < Count; ++k) Text += Operator + Item;
  return Text;
}

// Every way of nesting or chaining deeper than the bound is refused before
// the stack runs out or a tree is built that every walk would recurse into;
// a refusal leaves the next parse its whole depth.
TEST(ExpressionNesting, DeepTextIsRefusedAndTheBoundRecovers) {
  // Covers calls with one argument, a call with a second argument behind the nested one, and long
  // products and quotients, which have no parentheses but still have to stay within a bound.
  const std::string Deep[] = {
      Repeated("UPPER(", 20000) + "'a'" + Repeated(")", 20000),
      Repeated("SUBSTRING(", 20000) + "'a'" + Repeated(" FROM 1)", 20000),
      Repeated("ABS(", 20000) + "1" + Repeated(")", 20000),
      Chain("2", " * ", 20000),
      Chain("1", " / ", 20000),
  };
  for (const std::string& Sql : Deep) {
    // The longest of these texts has well over a hundred thousand characters, so a failure shows
    // just the beginning.
    SCOPED_TRACE(Sql.substr(0, 30));
    EXPECT_EQ(ValueParseError(Sql).first, 30509);
  }
  EXPECT_EQ(BooleanParseError(Chain("1 = 1", " OR ", 20000)).first, 30509);
  // Runs after the refusals above, so depth that they failed to give back would make these parses
  // fail. The repetition does the same for successful parses: what one round left behind would add
  // up in the next.
  for (int Round = 0; Round < 3; ++Round) {
    EXPECT_EQ(sqltest::Text(*sqltest::value_of(Repeated("UPPER(", 15) + "'a'" + Repeated(")", 15))), "A");
    EXPECT_EQ(sqltest::Text(*sqltest::value_of(Repeated("ABS(", 60) + "-1" + Repeated(")", 60))), "1");
    // The condition that holds stands last, so the result is true only if the evaluation gets
    // through the 3000 false ones before it. Chains of this length pass, while 20000 items are
    // refused.
    EXPECT_EQ(sqltest::Condition(Chain("1 = 2", " OR ", 3000) + " OR 1 = 1"), true);
    EXPECT_EQ(sqltest::Text(*sqltest::value_of(Chain("1", " * ", 3000))), "1");
  }
}

// The bounds fall where the full grammar puts them. A number or a name at
// the bottom of parentheses meets the nesting bound at its own token; a
// text is reached by backing up at every level, so the bound on tries
// refuses it at the eleventh parenthesis (as the grammar did before texts
// were taken at once).
TEST(ExpressionNesting, BoundsFallWhereTheGrammarPutsThem) {
  // Adds one pair of parentheses at a time and returns the first depth that is refused, with its
  // error. The loop has no other end, so it relies on the parser having a bound.
  const auto Refused = [](const std::string& Literal) {
    for (size_t Depth = 1;; ++Depth) {
      const auto Error = ValueParseError(Repeated("(", Depth) + Literal + Repeated(")", Depth));
      if (Error.first != 0) return std::make_pair(Depth, Error);
    }
  };
  // Up to 99 pairs are accepted. At 100 the error points at the operand itself, which stands in
  // column 101 behind the parentheses.
  for (const char* Operand : {"1", "a", "t.a"}) {
    const auto [Depth, Error] = Refused(Operand);
    EXPECT_EQ(Depth, 100u) << Operand;
    EXPECT_EQ(Error, std::make_pair(30509, "Expression nested too deeply at line 1, column " + std::to_string(Depth + 1)))
        << Operand;
  }
  // Eleven pairs still pass and the twelfth brings the refusal, but the position reported is
  // column 11, a parenthesis and not the text within.
  for (const char* Text : {"'a'", "DATE '2021-02-03'"}) {
    const auto [Depth, Error] = Refused(Text);
    EXPECT_EQ(Depth, 12u) << Text;
    EXPECT_EQ(Error, std::make_pair(30509, std::string("Expression nested too deeply at line 1, column 11"))) << Text;
  }
}

}  // namespace
