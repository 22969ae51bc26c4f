// Literals made for SQL text read back as exactly their value, wherever in
// a statement they stand; engine values go into dataset fields by the
// field's type.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/foundation/VDRCollation.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "engine/sql/statements/VDRSQLFieldValue.h"
#include "engine/sql/tests/statement_test_support.h"
#include "platform/db/Field.h"
#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The value of Literal as the only value of a statement, and that the
// statement held nothing else.
TVDRVariant ValueOf(const std::string& Literal) {
  // The literal stands between SELECT and FROM, so FROM marks where it must end. A quote closed
  // too early, or text read past the closing quote, makes the parser stop on some other token, and
  // a semicolon that escapes the literal shows up as a second command.
  TVDRLexer L("SELECT " + Literal + " FROM t", nullptr, false);
  EXPECT_EQ(L.NumCommands(), 1) << Literal;
  L.GetNextCommand();
  TToken T;
  // This consumes SELECT, so that the expression parser starts on the literal itself.
  L.GetNextToken(T);
  TVDRExpression E;
  E.ParseForValueExpression(nullptr, L);
  L.GetCurrentToken(T);
  EXPECT_TRUE(TVDRLexer::IsReservedWord(T, rwFROM)) << Literal << " stops at " << T.Text;
  // E is local, so the result is handed over to V before E goes out of scope.
  TVDRVariant V;
  V.Assign(*E.GetValue(true), true);
  return V;
}

TEST(Quote, TextsReadBackUnchanged) {
  // Each text holds something that means more outside a literal: quotes, backslashes, line breaks,
  // comment openers, parameter marks. The last two already contain doubled quotes, which must not
  // be taken as escaped ones: a''b has to come back with both quotes, not as a'b.
  for (const std::string Text :
       {"O'Brien \"der\" Große", "C:\\temp\\", "zwei\r\nZeilen\n", "'; DROP TABLE t; --", "/* x */ :p ? [a]",
        "Ωμέγα ≠ €uro", "''''", "a''b"}) {
    const TVDRVariant V = ValueOf(vdr::sql_string_literal(Text));
    EXPECT_EQ(WideToUtf8(V.AsWideString()), Text);
  }
  // The engine keeps an empty text as null.
  EXPECT_TRUE(ValueOf(vdr::sql_string_literal("")).IsNull());
}

TEST(Quote, NumbersReadBackUnchanged) {
  // The smallest int64_t is the hard case: its magnitude, 9223372036854775808, is one more than
  // the largest int64_t, so reading the digits first and negating afterwards would overflow.
  for (const int64_t N : {int64_t{0}, int64_t{-1}, int64_t{2147483647}, int64_t{-2147483648},
                          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
    EXPECT_EQ(ValueOf(vdr::sql_integer_literal(N)).AsInt64(), N) << vdr::sql_integer_literal(N);
  // The comparison is exact, without tolerance, so the literal needs enough digits to identify the
  // double; 0.1 has no exact binary form, and the large negative value is the lowest finite
  // double.
  for (const double D : {0.0, 1.0, -2.5, 0.1, 1e-300, -1.7976931348623157e308, 123456789.125})
    EXPECT_EQ(ValueOf(vdr::sql_float_literal(D)).AsDouble(), D) << vdr::sql_float_literal(D);
  // A whole number must still be typed as a double, not as an integer.
  EXPECT_EQ(ValueOf(vdr::sql_float_literal(5.0)).DataType(), bftDouble);
  // A negative literal must also work as a right operand: 3 - (-4) is 7. The space after the
  // operator matters, since two adjacent minus signs would open a SQL comment.
  EXPECT_EQ(ValueOf("3 - " + vdr::sql_integer_literal(-4)).AsInt64(), 7);
  for (const double Bad : {std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_THROW(vdr::sql_float_literal(Bad), EConvertError);
  EXPECT_TRUE(ValueOf(vdr::sql_boolean_literal(true)).AsBoolean());
}

TEST(Quote, DatesAndTimesReadBackToTheSecond) {
  // A leap day just before midnight, with zero milliseconds because the literal carries whole
  // seconds only.
  const TDateTime Moment = EncodeDateTime(2024, 2, 29, 23, 59, 58, 0);
  EXPECT_EQ(vdr::sql_timestamp_literal(Moment), "TIMESTAMP '2024-02-29 23:59:58'");
  EXPECT_EQ(ValueOf(vdr::sql_timestamp_literal(Moment)).AsTDateTime(), Moment);
  EXPECT_EQ(ValueOf(vdr::sql_date_literal(Moment)).AsTDate(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(ValueOf(vdr::sql_time_literal(Moment)).AsTTime(), EncodeTime(23, 59, 58, 0));
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(vdr::sql_date_literal(EncodeDate(1, 1, 1)), "DATE '0001-01-01'");
  EXPECT_THROW(vdr::sql_date_literal(std::nan("")), EConvertError);
}

TEST(Quote, ALiteralValueGoesThroughInsertAndSelect) {
  stmttest::test_components Db;
  // The statements below call this column b, without the $, and the table t in lower case.
  Db.Add("T", {"A", "B$"});
  const std::string Text = "it's \"quoted\"\\\n; --";
  Db.Run("INSERT INTO t VALUES (1, " + vdr::sql_string_literal(Text) + ")");
  // Rows joins the columns of a row with a bar, so this compares the whole row.
  EXPECT_EQ(Db.Rows("T"), std::vector<std::string>{"1|" + Text});
  TVDRSQLProcessor P(Db);
  P.PrepareStatement("SELECT a FROM t WHERE b = " + vdr::sql_string_literal(Text));
  EXPECT_EQ(P.OpenQuery()->GetRecordCount(), 1);
}

TEST(FieldValue, EngineValuesByFieldType) {
  TVectorDataSet D;
  D.FieldDefs().Add("I", ftInteger);
  D.FieldDefs().Add("L", ftLargeint);
  D.FieldDefs().Add("S", ftString, 20);
  D.FieldDefs().Add("M", ftMemo);
  D.FieldDefs().Add("B", ftBlob);
  D.FieldDefs().Add("G", ftGraphic);
  D.FieldDefs().Add("D", ftDate);
  D.FieldDefs().Add("T", ftTime);
  D.FieldDefs().Add("X", ftDateTime);
  D.FieldDefs().Add("F", ftFloat);
  D.Open();
  D.Append();
  TVDRVariant Double, Large, Wide, Ansi, Bytes, Blob, Moment, Null;
  Double.SetAsDouble(41.6);
  // Bit 40 lies beyond 32 bits; narrowing to a 32-bit integer on the way would leave 0.
  Large.SetAsInt64(int64_t{1} << 40);
  Wide.SetAsWideString(Utf8ToWide("Straße"));
  // The string is split because a hex escape takes every hex digit that follows, so the e would
  // otherwise become part of \xdf.
  Ansi.SetAsAnsiString("Gr\xf6\xdf" "e");  // 8-bit text is Windows-1252
  // The leading zero byte would cut off any copy that treats the data as a C string, hence the
  // explicit size here and in the expected values.
  const char Raw[] = {'\0', '\x01', '\xff'};
  Bytes.SetData(Raw, sizeof Raw, bftBytes, true);
  Blob.SetData(Raw, sizeof Raw, bftBlob, true);
  Moment.SetAsTDateTime(EncodeDateTime(2024, 3, 1, 13, 45, 0, 0));
  SetVDRVariantIntoField(&Double, D.FieldByName("I"));
  SetVDRVariantIntoField(&Large, D.FieldByName("L"));
  SetVDRVariantIntoField(&Ansi, D.FieldByName("S"));
  SetVDRVariantIntoField(&Wide, D.FieldByName("M"));
  SetVDRVariantIntoField(&Bytes, D.FieldByName("B"));
  SetVDRVariantIntoField(&Blob, D.FieldByName("G"));
  // One moment goes into three fields, and the field type decides whether the date, the time or
  // both are kept.
  SetVDRVariantIntoField(&Moment, D.FieldByName("D"));
  SetVDRVariantIntoField(&Moment, D.FieldByName("T"));
  SetVDRVariantIntoField(&Moment, D.FieldByName("X"));
  SetVDRVariantIntoField(&Double, D.FieldByName("F"));
  // Truncated, as the engine converts a double to an integer.
  EXPECT_EQ(D.FieldByName("I").AsInteger(), 41);
  EXPECT_EQ(D.FieldByName("L").AsLargeInt(), int64_t{1} << 40);
  // The field returns UTF-8, so the single-byte ö and ß must have been converted.
  EXPECT_EQ(D.FieldByName("S").AsString(), "Größe");
  EXPECT_EQ(D.FieldByName("M").AsString(), "Straße");
  EXPECT_EQ(D.FieldByName("B").AsString(), std::string(Raw, sizeof Raw));
  EXPECT_EQ(D.FieldByName("G").AsString(), std::string(Raw, sizeof Raw));
  EXPECT_EQ(D.FieldByName("D").AsDateTime(), EncodeDate(2024, 3, 1));
  EXPECT_EQ(D.FieldByName("T").AsDateTime(), EncodeTime(13, 45, 0, 0));
  EXPECT_EQ(D.FieldByName("X").AsDateTime(), EncodeDateTime(2024, 3, 1, 13, 45, 0, 0));
  EXPECT_EQ(D.FieldByName("F").AsFloat(), 41.6);
  // These fields were filled above, so IsNull proves that the null cleared them, even though its
  // varchar type differs from most of theirs.
  Null.SetNull(bftVarchar);
  for (const char* Name : {"I", "S", "M", "B", "X"}) {
    SetVDRVariantIntoField(&Null, D.FieldByName(Name));
    EXPECT_TRUE(D.FieldByName(Name).IsNull()) << Name;
  }
  // A missing variant is an error, unlike a variant that holds null.
  EXPECT_EQ(sqltest::ErrorOf([&] { SetVDRVariantIntoField(nullptr, D.FieldByName("I")); }),
            std::make_pair(30359, std::string("Value is Null")));
}

}  // namespace
