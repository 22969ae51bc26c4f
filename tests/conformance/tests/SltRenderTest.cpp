/*
 * Checks how engine values become the text that scripts compare: render_value formats one value by
 * its column letter, render_result flattens and sorts rows, and result_hash digests the final
 * list. Sorting and hashing work on rendered text, so a change in formatting also changes order
 * and hashes.
 */
#include "tests/conformance/SltRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace conformance {
namespace {

TEST(SltRender, ValuesByColumnLetter) {
  struct Case {
    Value value;
    char type;
    const char* text;
  };
  // The smallest 64-bit integer cannot be written as a plain literal, since its digits without the
  // minus sign exceed the signed range.
  const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {std::monostate{}, 'I', "NULL"},
      {std::monostate{}, 'R', "NULL"},
      {std::monostate{}, 'T', "NULL"},
      {std::int64_t{-42}, 'I', "-42"},
      {min64, 'I', "-9223372036854775808"},
      {std::int64_t{7}, 'R', "7.000"},
      {std::int64_t{7}, 'T', "7"},
      // reals: truncated toward zero as integers, three decimals as reals
      {2.75, 'I', "2"},
      {-2.75, 'I', "-2"},
      {1e300, 'I', "9223372036854775807"},
      {0.5, 'R', "0.500"},
      {-0.0004, 'R', "-0.000"},
      {1234567.891, 'R', "1234567.891"},
      // beyond 16 significant digits the scripts hold zeros
      {-9223372036854775808.0, 'R', "-9223372036854776000.000"},
      {-18446744073709551616.0, 'R', "-18446744073709550000.000"},
      {12345678901234.567, 'R', "12345678901234.570"},
      {1e20, 'R', "100000000000000000000.000"},
      // reals as text keep a decimal point or exponent
      {2.0, 'T', "2.0"},
      {0.5, 'T', "0.5"},
      {1.0 / 3.0, 'T', "0.333333333333333"},
      {1e20, 'T', "1.0e+20"},
      // text as a number: its leading numeric part, else 0
      {std::string("123abc"), 'I', "123"},
      {std::string("  -17"), 'I', "-17"},
      {std::string("+5"), 'I', "5"},
      {std::string("3.9"), 'I', "3"},
      {std::string("true"), 'I', "0"},
      {std::string("-"), 'I', "0"},
      {std::string("99999999999999999999"), 'I', "9223372036854775807"},
      {std::string("-99999999999999999999"), 'I', "-9223372036854775808"},
      {std::string("2.5e2xyz"), 'R', "250.000"},
      {std::string(".5"), 'R', "0.500"},
      {std::string("7e"), 'R', "7.000"},
      {std::string("-1e999"), 'R', "-Inf"},
      {std::string("1e-999"), 'R', "0.000"},
      {std::string("abc"), 'R', "0.000"},
      // text as text: empty and unprintable bytes made visible
      {std::string(""), 'T', "(empty)"},
      {std::string("table t1 row 2"), 'T', "table t1 row 2"},
      {std::string("a\tb\n\x7f\xc3\xa4"), 'T', "a@b@@@@"},
  };
  // The index counts from 0 in the table above and tells apart cases with the same column letter.
  for (const Case& c : cases)
    EXPECT_EQ(render_value(c.value, c.type), c.text) << "type " << c.type << " index " << (&c - cases);
}

TEST(SltRender, SortModesOrderRowsOrSingleValuesByBytes) {
  // The repeated 10 makes the second column decide between two rows; the NULL and the empty text
  // show that sorting sees their rendered forms.
  const std::vector<Row> rows = {
      {std::int64_t{10}, std::string("b")},
      {std::int64_t{9}, std::string("a")},
      {std::int64_t{10}, std::string("a")},
      {std::monostate{}, std::string("")},
  };
  EXPECT_EQ(render_result(rows, "IT", SortMode::None),
            (std::vector<std::string>{"10", "b", "9", "a", "10", "a", "NULL", "(empty)"}));
  // rows compare column by column, "10" before "9" in byte order
  EXPECT_EQ(render_result(rows, "IT", SortMode::Rows),
            (std::vector<std::string>{"10", "a", "10", "b", "9", "a", "NULL", "(empty)"}));
  // Each value is sorted by itself, so rows are torn apart and duplicates stay. In byte order the
  // parenthesis comes before digits, digits before capitals, and capitals before small letters.
  EXPECT_EQ(render_result(rows, "IT", SortMode::Values),
            (std::vector<std::string>{"(empty)", "10", "10", "9", "NULL", "a", "a", "b"}));
}

TEST(SltRender, HashIsMd5OfValuesEachEndedByNewline) {
  // No values means hashing empty input, so this is the MD5 of zero bytes.
  EXPECT_EQ(result_hash({}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(result_hash({"a"}), "60b725f10c9c85c70d97880dfe8191b3");
  EXPECT_EQ(result_hash({"1", "2"}), "6ddb4095eb719e2a9f0a3f95677d24e0");
  EXPECT_EQ(result_hash({"NULL", "(empty)"}), "14ad0be6c1ebb606277cbbb8e0bcc287");
  // The newline after each value keeps these lists apart: one hashes 12 and a newline, the other
  // has a newline between 1 and 2 as well.
  EXPECT_NE(result_hash({"12"}), result_hash({"1", "2"}));
}

}  // namespace
}  // namespace conformance
