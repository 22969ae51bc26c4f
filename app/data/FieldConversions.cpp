/*
 * Converts stored numbers into text for controls and reads entries back. Amounts are multiplied by
 * the currency's factor on the way out and divided by it on the way in, so the factor must not be
 * 0. The display flag separates text to look at from text to edit; the number and day functions
 * return an empty text without it.
 */
#include "app/data/FieldConversions.h"

#include <cmath>

#include "app/data/D1_.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace data {

namespace {

constexpr const char* undefined_surcharge_text = "nicht definiert";
constexpr const char* debit_letter = " S";
constexpr const char* credit_letter = " H";

}  // namespace

std::string money_text(double stored, const currency& c, bool display) {
  const double shown = stored * c.factor;
  // The text for editing is not rounded and has no currency name.
  return display ? formfloatA(shown) + " " + c.name : FloatToStr(shown);
}

std::string money_text_decimals(double stored, const currency& c, int n, bool display) {
  const std::string text = formfloatNK(stored * c.factor, n);
  return display ? text + " " + c.name : text;
}

std::string balance_text(double stored, const currency& c, bool display) {
  const double shown = stored * c.factor;
  if (!display) return FloatToStr(shown);
  // The letter replaces the sign: -12.5 in a currency named "EUR" shows "12,50 EUR H". Zero gets
  // no letter.
  if (shown < 0) return formfloatA(-shown) + " " + c.name + credit_letter;
  if (shown > 0) return formfloatA(shown) + " " + c.name + debit_letter;
  return formfloatA(shown) + " " + c.name;
}

double money_value(std::string_view text, const currency& c) {
  const std::string cleaned = wbereinigt(text);
  double value = 0;
  // Undoes the conversion of money_text: 12,50 entered at a factor of 2 is stored as 6.25.
  if (!cleaned.empty() && TryStrToFloat(cleaned, value)) return value / c.factor;
  // A blank entry is no amount: 0. Text without an amount in it is refused
  // as the runtime refuses a number, so that the control tells the person
  // and keeps the stored amount, never 0 in its place.
  if (Trim(text).empty()) return 0;
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

double money_value_rounded(std::string_view text, const currency& c) { return dezreal(money_value(text, c)); }

std::string percent_text(double fraction) { return formfloat2(fraction * 100); }

std::string percent_text_one_decimal(double fraction) { return formfloatproz(fraction * 100); }

// Takes the text as it is, without wbereinigt: "19" gives 0.19, but "19 %" does not parse and
// gives 0.
double percent_value(std::string_view text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value / 100 : 0;
}

std::string offset_number_text(int value, int offset, bool zero_is_empty, bool display) {
  // Zero is tested before the offset is added, so it refers to the stored value.
  if (!display || (zero_is_empty && value == 0)) return std::string();
  return IntToStr(value + offset);
}

std::string surcharge_text(int value, bool display) {
  if (!display) return std::string();
  return value == undefined_surcharge ? undefined_surcharge_text : IntToStr(value);
}

std::string missing_quantity_text(double value, bool display) {
  // Only negative values are shortages; they are shown without sign and rounded, so -2.6 gives
  // "3".
  if (!display || value >= 0) return std::string();
  return IntToStr(Round(-value));
}

std::string whole_days_text(double value, bool display) {
  if (!display) return std::string();
  // Cuts off the part of a day instead of rounding: 3.9 gives "3".
  return FloatToStr(std::trunc(value));
}

}  // namespace data
