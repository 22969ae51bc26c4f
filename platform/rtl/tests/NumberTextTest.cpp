/*
 * Pins down how numbers become text and how text becomes numbers, including the rounding between
 * them. Most cases are table rows that pair an input with the exact result, under default settings
 * that use a comma for decimals and a point for thousands. Three rounding rules meet here and must
 * not be mixed up: Round takes a half to the even neighbour, the text functions take it away from
 * zero by the double's real value, and round_money takes it away from zero by the decimal value it
 * stands for. Text that cannot be converted raises EConvertError, a value too large for Round
 * raises ERangeError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"

namespace {

struct float_case {
  const char* pattern;
  double value;
  const char* expected;
};

class FormatFloatTest : public testing::TestWithParam<float_case> {};

// Pattern and value are added to the failure text because the generated test names carry only the
// row's index.
TEST_P(FormatFloatTest, FormatsPicture) {
  const float_case& c = GetParam();
  EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " of " << c.value;
}

// Up to three sections, split by semicolons, serve positive, negative and zero values. "0" forces
// a digit and "#" shows one only if needed, so "#" of 0 is empty. Digits fill the places from the
// right around literals (1234 in "00-00" gives 12-34), and surplus integer digits are kept in
// front. The negative section prints no sign of its own: -2.25 gives (2,3). With an exponent, the
// places before the point set how many integer digits are shown, so "00.0E+0" turns 1234.5 into
// 12,3E+2.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatTest,
    testing::Values(
        float_case{"#,##0.00", 1234567.891, "1.234.567,89"},
        float_case{"#,##0.00", -1234567.891, "-1.234.567,89"},
        float_case{"#,##0.00", 0, "0,00"},
        float_case{"#,##0.00", 999.995, "1.000,00"},
        float_case{"0.00", 0.125, "0,13"},      // exact tie: away from zero
        float_case{"0.00", -0.125, "-0,13"},
        float_case{"0", 0.5, "1"},
        float_case{"0", 2.5, "3"},              // not to even, unlike Round
        float_case{"0", -2.5, "-3"},
        float_case{"0.00", 1.005, "1,00"},      // the double lies below 1.005
        float_case{"#,##0.00", 129809.495, "129.809,49"},  // likewise
        float_case{"0.00", -0.001, "0,00"},     // no "-0,00"
        float_case{"0.##", 1.5, "1,5"},
        float_case{"0.##", 1, "1"},
        float_case{"#.##", 0.5, ",5"},
        float_case{"#", 0, ""},
        float_case{"000", 7, "007"},
        float_case{"00-00", 1234, "12-34"},
        float_case{"0", 123456, "123456"},
        float_case{"#,##0", 1234567, "1.234.567"},
        float_case{"#,##0", 123, "123"},
        float_case{"0.000", 1234.5, "1234,500"},
        float_case{"0.0#", 2.001, "2,0"},
        float_case{"0.00E+00", 1234.5, "1,23E+03"},
        float_case{"0.00E+00", 0.00012345, "1,23E-04"},
        float_case{"0.00E-00", 1234.5, "1,23E03"},
        float_case{"00.0E+0", 1234.5, "12,3E+2"},
        float_case{"0.00E+00", 0, "0,00E+00"},
        float_case{"\"EUR \"#,##0.00", 1234.5, "EUR 1.234,50"},
        float_case{"0.00' kg'", 2.5, "2,50 kg"},
        float_case{"0.0;(0.0)", -2.25, "(2,3)"},
        float_case{"0.0;(0.0);'null'", 0, "null"},
        float_case{"0.0;(0.0);'null'", -0.01, "null"},   // rounds to zero
        float_case{"0.0;;'null'", -2, "-2,0"},            // empty section: the first
        float_case{"", 1.5, "1,5"},
        float_case{"0.00", 12345678901234.56, "12345678901234,60"}));  // 15 digits

struct general_case {
  double value;
  const char* expected;
};

class FloatToStrTest : public testing::TestWithParam<general_case> {};

// Fifteen significant digits hide the last-bit error of a sum: 0.1 + 0.2 is slightly above 0.3 and
// still prints as 0,3.
TEST_P(FloatToStrTest, ShortestOfFifteenDigits) {
  EXPECT_EQ(FloatToStr(GetParam().value), GetParam().expected);
}

// The rows mark where the plain form ends. 0.0001 and a 15-digit integer are written out, while
// 0.00001 and 1e15 switch to an exponent without plus sign or leading zeros. Negative zero loses
// its sign.
INSTANTIATE_TEST_SUITE_P(
    General, FloatToStrTest,
    testing::Values(general_case{0.1 + 0.2, "0,3"}, general_case{0, "0"}, general_case{-0.0, "0"},
                    general_case{100, "100"}, general_case{-1.5, "-1,5"},
                    general_case{1.0 / 3, "0,333333333333333"},
                    general_case{2.0 / 3, "0,666666666666667"},
                    general_case{0.0001, "0,0001"}, general_case{0.00001, "1E-5"},
                    general_case{123456789012345, "123456789012345"},
                    general_case{1e15, "1E15"},
                    general_case{1234567890123456, "1,23456789012346E15"},
                    general_case{1e100, "1E100"},
                    general_case{std::numeric_limits<double>::infinity(), "INF"},
                    general_case{-std::numeric_limits<double>::infinity(), "-INF"},
                    general_case{std::nan(""), "NAN"}));

TEST(FloatToStrF, FixedNumberCurrencyExponent) {
  EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 2), "1234,50");
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2), "1.234,50");
  // The currency sign follows the number after a blank, and a minus stays in front.
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "1.234,50 \xE2\x82\xAC");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "-1.234,50 \xE2\x82\xAC");
  // The sign is decided after rounding: -0.004 becomes zero and prints without a minus.
  EXPECT_EQ(FloatToStrF(-0.004, ffCurrency, 15, 2), "0,00 \xE2\x82\xAC");
  EXPECT_EQ(FloatToStrF(1234.567, ffNumber, 15, 3), "1.234,567");
  EXPECT_EQ(FloatToStrF(12.5, ffFixed, 15, 1), "12,5");
  EXPECT_EQ(FloatToStrF(2.4, ffFixed, 15, 0), "2");
  // Here 4 is the number of significant digits and 2 the least number of exponent digits. 1234.5
  // is an exact tie at the fourth digit and goes away from zero to 1,235.
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1,235E+03");
  EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2), "1E20");  // more digits than precision
}

TEST(CurrToStr, RoundsToFourDecimals) {
  EXPECT_EQ(CurrToStr(1.23456), "1,2346");
  // Four decimals are the limit, not a fixed width, so 51,13 gets no trailing zeros.
  EXPECT_EQ(CurrToStr(51.13), "51,13");
  EXPECT_EQ(CurrToStr(-0.00001), "0");
}

struct parse_case {
  const char* text;
  double expected;
};

class StrToFloatAccepts : public testing::TestWithParam<parse_case> {};

TEST_P(StrToFloatAccepts, Parses) {
  // Compares within a few units in the last place, so these rows do not demand a bit-exact result.
  EXPECT_DOUBLE_EQ(StrToFloat(GetParam().text), GetParam().expected) << GetParam().text;
}

// Blanks on both sides are allowed, and the digits may be missing on one side of the comma. 1E-400
// is too small for a double and counts as 0, whereas 1E400 is among the rejected texts.
INSTANTIATE_TEST_SUITE_P(Valid, StrToFloatAccepts,
                         testing::Values(parse_case{"3,5", 3.5}, parse_case{"-3,5", -3.5},
                                         parse_case{"+2", 2}, parse_case{"  7,25  ", 7.25},
                                         parse_case{",5", 0.5}, parse_case{"5,", 5},
                                         parse_case{"1E3", 1000}, parse_case{"1,5e-2", 0.015},
                                         parse_case{"0,511291881196218", 0.511291881196218},
                                         parse_case{"1E-400", 0}));

class StrToFloatRejects : public testing::TestWithParam<const char*> {};

// Holds the three variants to the same verdict for a text: StrToFloat raises, TryStrToFloat
// returns false and StrToFloatDef returns the default.
TEST_P(StrToFloatRejects, RaisesConvertError) {
  const char* text = GetParam();
  try {
    StrToFloat(text);
    FAIL() << "accepted " << text;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid floating point value");
  }
  // The 42 shows that a failed attempt leaves the caller's variable as it was.
  double v = 42;
  EXPECT_FALSE(TryStrToFloat(text, v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(StrToFloatDef(text, -1), -1);
}

// Thousands points are not accepted, so "1.234,5", which FormatFloat could have written, does not
// read back. "3.5" is an error rather than 35 or 3,5. Only blanks are trimmed, so a leading tab
// makes the text invalid.
INSTANTIATE_TEST_SUITE_P(Invalid, StrToFloatRejects,
                         testing::Values("3.5", "1.234,5", "", " ", ",", "-", "1E", "1E+",
                                         "abc", "3,5x", "3,,5", "1E400", "0,511291881196218|x",
                                         "\t3"));

TEST(StrToFloat, OtherSettingsReadPoint) {
  // Works on a copy, so the changed separator does not reach the defaults that other tests rely
  // on.
  TFormatSettings point = rtl::format_settings();
  point.DecimalSeparator = '.';
  EXPECT_EQ(StrToFloat("3.5", point), 3.5);
  // The point replaces the comma; it is not accepted in addition to it.
  EXPECT_THROW(StrToFloat("3,5", point), EConvertError);
  EXPECT_EQ(FloatToStr(3.5, point), "3.5");
}

TEST(Round, HalfToEven) {
  struct {
    double value;
    // 2.5 goes to 2 and 3.5 to 4. At 1e15 a double still holds the half exactly, so that row is a
    // true tie and goes to the even integer below.
    int64_t expected;
  } cases[] = {{2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4}, {0.5, 0},
               {1.5, 2},   {2.4999, 2}, {2.5001, 3}, {-0.5, 0}, {1e15 + 0.5, 1000000000000000},
               {-7.7, -8}, {7.2, 7}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.expected) << c.value;
  // The int64_t range ends near 9.22e18, so 1e19 has no result to return.
  EXPECT_THROW(Round(1e19), ERangeError);
  EXPECT_THROW(Round(std::nan("")), ERangeError);
}

TEST(Round, TruncIntFrac) {
  EXPECT_EQ(Trunc(2.9), 2);
  // Trunc and Int cut toward zero, giving -2 for -2.9 rather than -3. Frac keeps the sign, so the
  // two parts add up again: -2 and -0.75 make -2.75.
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(Int(-2.9), -2.0);
  EXPECT_DOUBLE_EQ(Frac(-2.75), -0.75);
  EXPECT_DOUBLE_EQ(Frac(2.75), 0.75);
}

// Rounds by the decimal number that was meant: 1.005 becomes 1.01, although FormatFloat prints the
// same double as 1,00. The allowance for binary error has to stay small, since 1.0049999 must
// still give 1.0. EXPECT_EQ is exact, so each result must be the very double of its literal.
TEST(RoundMoney, DecimalHalfAwayFromZero) {
  struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {{4.50 * 1.19, 2, 5.36},  {5.355, 2, 5.36},      {-5.355, 2, -5.36},   {1.005, 2, 1.01},
               {2 * 5.11, 2, 10.22},    {0.285, 2, 0.29},      {1.0049999, 2, 1.0},  {2.5, 0, 3.0},
               {-2.5, 0, -3.0},         {0.005, 2, 0.01},      {0.0049, 2, 0.0},     {0.0004, 2, 0.0},
               {123456.785, 2, 123456.79}, {99999.995, 2, 100000.0}, {56.055, 2, 56.06}, {12.3456, 3, 12.346},
               {47.11 + 8.95, 2, 56.06}, {100 * 0.511291881196218, 2, 51.13}};
  for (const auto& c : cases) EXPECT_EQ(rtl::round_money(c.value, c.decimals), c.expected) << c.value;
  // A stored base amount converts back to the cents it was made from.
  const double factor = 0.511291881196218;
  // Seven has no common factor with 100, so the steps pass through all endings of the cent
  // amounts, on both sides of zero.
  for (int cents = -100000; cents <= 100000; cents += 7)
    EXPECT_EQ(rtl::round_money(cents / 100.0 / factor * factor), rtl::round_money(cents / 100.0)) << cents;
  // Not a number passes through, unlike in Round, which raises for it.
  EXPECT_TRUE(std::isnan(rtl::round_money(std::nan(""))));
  // Needs signbit because -0.0 == 0.0 holds, so an ordinary comparison would miss a negative zero.
  EXPECT_FALSE(std::signbit(rtl::round_money(-0.001)));
}

TEST(Integers, ParseAndPrint) {
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt(" -42"), -42);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("0x10"), 16);
  EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<int>::min());
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  // A leading blank was accepted above, a trailing one is not. 2147483648 is one more than an int
  // can hold, and "0x" has no digits after its prefix.
  for (const char* bad : {"", "2147483648", "12 ", "1.5", "abc", "--1", "0x"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    EXPECT_EQ(StrToIntDef(bad, -7), -7) << bad;
  }
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(-1234567890123), "-1234567890123");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a minimum, so nothing is cut off: -1 shows all 64 bits as sixteen
  // digits.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(Format, Specifiers) {
  EXPECT_EQ(Format("Record #%d, field '%s'", {12, "Name"}), "Record #12, field 'Name'");
  EXPECT_EQ(Format("%5d|%-5d|%.3d", {42, 42, 7}), "   42|42   |007");
  EXPECT_EQ(Format("%x %X %.4x", {255, 255, 10}), "FF FF 000A");
  // An int argument keeps its 32 bits, giving eight digits where IntToHex gives sixteen.
  EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
  EXPECT_EQ(Format("%u", {-1}), "4294967295");
  EXPECT_EQ(Format("%f|%.2f|%.0f", {1234.5, 2.345, 2.5}), "1234,50|2,35|3");
  EXPECT_EQ(Format("%n", {1234567.891}), "1.234.567,89");
  EXPECT_EQ(Format("%m", {-1234.5}), "-1.234,50 \xE2\x82\xAC");
  EXPECT_EQ(Format("%e", {1234.5}), "1,23450000000000E+003");
  // The precision of %e counts all significant digits, not decimals: 3 gives 1,23. The exponent
  // has at least three digits.
  EXPECT_EQ(Format("%.3e", {1234.5}), "1,23E+003");
  EXPECT_EQ(Format("%g", {0.1 + 0.2}), "0,3");
  // An index also moves the place from which plain specifiers go on: after %0:s the last %s takes
  // argument 1.
  EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b"}), "b a b");
  // Each star takes the next argument before the value itself: 4 is the width for 7, then 5 and 2
  // are width and precision for "xyz".
  EXPECT_EQ(Format("%*d|%-*.*s|", {4, 7, 5, 2, "xyz"}), "   7|xy   |");
  // The literal is split because "e" is a hex digit and would otherwise be taken into the \x9F
  // escape.
  EXPECT_EQ(Format("%s %s", {std::string("Gr\xC3\xBC\xC3\x9F" "e"), 'c'}), "Gr\xC3\xBC\xC3\x9F" "e c");
  EXPECT_EQ(Format("%6s|%.2s", {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6\xC3\xBC"}),
            "    \xC3\xA4\xC3\xB6|\xC3\xA4\xC3\xB6");  // width and precision in characters
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("%d", {int64_t{-9000000000}}), "-9000000000");
}

TEST(Format, MissingOrWrongArgumentRaises) {
  struct {
    const char* format;
    // An initializer_list does not own its elements. In this local array they live as long as the
    // array; copied into a vector, the lists would outlast them.
    std::initializer_list<rtl::format_arg> args;
  } cases[] = {{"%d %d", {1}}, {"%f", {1}}, {"%d", {1.5}}, {"%s", {1}}, {"%d", {"x"}},
               {"%q", {1}},    {"%", {1}},  {"%5", {1}}, {"%2:d", {1, 2}}};
  for (const auto& c : cases) EXPECT_THROW(Format(c.format, c.args), EConvertError) << c.format;
  try {
    Format("Value %d", {});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "No argument for format 'Value %d'");
  }
}

}  // namespace
