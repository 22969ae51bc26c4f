/*
 * Turns C++ values into literal text that can be placed in an SQL statement. Numbers pass through
 * Signed, which puts negatives in parentheses, while dates and times are decoded by Date and Time
 * and wrapped in a typed, quoted literal. Values that have no literal form raise EConvertError
 * before any text is returned.
 */
#include "engine/sql/parse/VDRSQLQuote.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/rtl/Exceptions.h"

namespace vdr {

namespace {

// A negative number stays one operand wherever it is spliced.
std::string Signed(std::string Text) { return Text[0] == '-' ? "(" + Text + ")" : Text; }

std::string Date(TDateTime Value) {
  if (!std::isfinite(Value)) throw EConvertError("Invalid date value for SQL text");
  Word Year, Month, Day;
  DecodeDate(Value, Year, Month, Day);
  // Keeps the year within the four digits the format writes.
  if (Year < 1 || Year > 9999) throw EConvertError("Invalid date value for SQL text");
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04u-%02u-%02u", unsigned{Year}, unsigned{Month}, unsigned{Day});
  return Text;
}

std::string Time(TDateTime Value) {
  if (!std::isfinite(Value)) throw EConvertError("Invalid time value for SQL text");
  Word Hour, Min, Sec, MSec;
  DecodeTime(Value, Hour, Min, Sec, MSec);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02u:%02u:%02u", unsigned{Hour}, unsigned{Min}, unsigned{Sec});
  return Text;
}

}  // namespace

std::string sql_string_literal(std::string_view Utf8Text) {
  std::string Literal;
  Literal.reserve(Utf8Text.size() + 2);
  Literal += '\'';
  for (const char C : Utf8Text) {
    // O'Brien becomes 'O''Brien'. Going byte by byte is enough, since no byte of a multi-byte
    // UTF-8 character equals a quote.
    if (C == '\'') Literal += '\'';
    Literal += C;
  }
  Literal += '\'';
  return Literal;
}

std::string sql_integer_literal(int64_t Value) {
  // The lexer reads digits as a signed 64-bit number, which cannot hold the
  // magnitude of the lowest value.
  if (Value == std::numeric_limits<int64_t>::min()) return "(-9223372036854775807-1)";
  return Signed(std::to_string(Value));
}

std::string sql_float_literal(double Value) {
  if (!std::isfinite(Value)) throw EConvertError("Invalid floating point value for SQL text");
  char Text[64];
  // to_chars writes no terminating NUL, so the text ends at Result.ptr.
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  std::string Literal(Text, Result.ptr);
  // Keeps the literal a float, as an integer-looking text would not be.
  if (Literal.find_first_of(".e") == std::string::npos) Literal += ".0";
  // The parentheses come after the suffix: -2.0 is written as "-2", then "-2.0", then "(-2.0)".
  return Signed(Literal);
}

std::string sql_boolean_literal(bool Value) { return Value ? "TRUE" : "FALSE"; }

std::string sql_date_literal(TDateTime Value) { return "DATE '" + Date(Value) + "'"; }

std::string sql_time_literal(TDateTime Value) { return "TIME '" + Time(Value) + "'"; }

std::string sql_timestamp_literal(TDateTime Value) {
  // Date runs its checks on the same value, so the year limits hold here too.
  return "TIMESTAMP '" + Date(Value) + " " + Time(Value) + "'";
}

}  // namespace vdr
