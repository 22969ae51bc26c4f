#pragma once
// Stored values and the texts the window data module shows and takes for
// them: money in the currency of a date (factor and name given), fractions
// as percent, numbers with the offset of their document kind. Parsing and
// formatting use the fixed German format settings.

#include <string>
#include <string_view>

namespace data {

// The currency a money field is shown in: stored × factor.
struct currency {
  double factor = 1;
  std::string name;
};

// Shown: the value with the currency's decimals and no grouping, a blank
// and the name; while editing: the plain number.
std::string money_text(double stored, const currency& c, bool display);
// The same with n decimals (grouping kept) in both texts.
std::string money_text_decimals(double stored, const currency& c, int n, bool display);
// Shown: the magnitude with the name and "H" for a negative balance, "S"
// for a positive one, no letter for 0; while editing as money_text.
std::string balance_text(double stored, const currency& c, bool display);
// Only digits, "-" and the decimal separator of the text count; a blank
// text is 0, and text that holds no amount (letters alone, "1-2") raises
// EConvertError.
double money_value(std::string_view text, const currency& c);
// money_value rounded to the currency's decimals.
double money_value_rounded(std::string_view text, const currency& c);

// A fraction shown as a whole percent, or with one decimal.
std::string percent_text(double fraction);
std::string percent_text_one_decimal(double fraction);
// The entered percent as a fraction: parsed as it stands, 0 when it does
// not parse.
double percent_value(std::string_view text);

// Number displays: with the display flag only, empty while editing.
// A document number plus the offset of its kind; 0 shows nothing when
// zero_is_empty.
std::string offset_number_text(int value, int offset, bool zero_is_empty, bool display);
// The realised surcharge; undefined_surcharge shows "nicht definiert".
inline constexpr int undefined_surcharge = 9999;
std::string surcharge_text(int value, bool display);
// A quantity missing in stock (negative) as the rounded magnitude.
std::string missing_quantity_text(double value, bool display);
// Days: the integer part of the value.
std::string whole_days_text(double value, bool display);

}  // namespace data
