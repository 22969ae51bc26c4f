/*
 * Converts numbers to text and back under the separators and currency settings of a
 * TFormatSettings, and expands Format strings from typed arguments. Floating-point output first
 * goes through float_to_decimal, which rounds once and yields plain decimal digits; general,
 * exponent_form, fixed_body or the picture functions then only place those digits. FormatFloat
 * splits its pattern into sections, measures the chosen one, rounds for it and lays it out.
 * Reading goes through parse_float and parse_int, which report failure as false, and the public
 * wrappers turn that into EConvertError, a fallback or a bool. Format runs a formatter that takes
 * its arguments in order and reuses the same conversions.
 */
#include "platform/rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Rounding.h"

namespace {

// Passed as `decimals` when only the significant digits limit the result; float_to_decimal
// compares against it to skip the decimals limit.
constexpr int kNoDecimals = 9999;
// Significant digits the conversion keeps before any rounding to precision
// or decimals: rounding then looks at the digit after the last kept one and
// goes half away from zero.
constexpr int kMaxDigits = 18;
// A double carries 15 significant decimal digits reliably, so stopping there hides binary noise:
// 0.1 + 0.2 shows as 0.3.
constexpr int kGeneralPrecision = 15;

// value = 0.digits × 10^exponent; digits without trailing zeros, empty for 0.
struct decimal {
  // Zero has empty digits, exponent 0 and no sign. For example 1234.5 is digits "12345" with
  // exponent 4, and 0.05 is "5" with exponent -1. When `special` is set the other fields carry
  // nothing, so callers test it first.
  bool negative = false;
  int exponent = 0;
  std::string digits;
  const char* special = nullptr;  // "NAN", "INF", "-INF"
};

// Rounds to at most `precision` significant digits and at most `decimals` places after the point,
// whichever cuts earlier. Both limits are applied in one step, because rounding twice could push a
// value up that should stay: 0.0449 cut to 0.045 and then to 0.05.
decimal float_to_decimal(double v, int precision, int decimals) {
  decimal d;
  if (std::isnan(v)) {
    d.special = "NAN";
    return d;
  }
  if (std::isinf(v)) {
    d.special = v < 0 ? "-INF" : "INF";
    return d;
  }
  if (v == 0) return d;
  char buf[64];
  // One digit stands before the point, so kMaxDigits - 1 places give 18 significant digits. The
  // longest such text is far shorter than the buffer, so the result code is not tested.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                           kMaxDigits - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));  // d.ddd…e±xx
  size_t e = text.find('e');
  std::string digits(1, text[0]);
  digits.append(text.substr(2, e - 2));
  std::string_view exp_text = text.substr(e + 1);
  // std::from_chars accepts a minus but no leading plus, so "+03" has to become "03" first.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  d.negative = v < 0;
  // The scientific form has its point after the first digit and this one before it, hence the one
  // added: 1.2345e+03 becomes 0.12345 × 10^4.
  d.exponent = exp10 + 1;

  int keep = std::clamp(precision, 1, kMaxDigits);
  // Digits before the point plus the wanted decimals. 1234.5 with two decimals keeps 4 + 2 = 6
  // digits; 0.006 has exponent -2 and keeps 0, which still lets its first digit round up to 0.01.
  if (decimals < kNoDecimals) keep = std::min(keep, d.exponent + decimals);
  // Even the first digit lies beyond the place that decides the rounding, as with 0.0006 at two
  // decimals. The fresh decimal also drops the sign, so no "-0.00" comes out.
  if (keep < 0) return decimal{};
  bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(std::min(digits.size(), static_cast<size_t>(keep)));
  if (up) {
    // Carries the increment leftwards through the nines. 9.996 at two decimals keeps "999", turns
    // to "000" and runs off the front, so a "1" is inserted and the exponent grows from 1 to 2:
    // 10.00.
    int i = keep - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++d.exponent;
    } else {
      ++digits[static_cast<size_t>(i)];
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // No digit was kept and none was carried in, as for -0.004 at two decimals. It becomes the
  // unsigned zero too.
  if (digits.empty()) return decimal{};
  d.digits = std::move(digits);
  return d;
}

// Positions outside the stored digits read as '0'. This supplies both the trailing zeros that were
// stripped and the zeros after the point of a small number: 0.05 is read from index -1, giving '0'
// and then '5'.
char digit_at(const decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

// The separator goes in wherever a multiple of three digits is still to come, so 1234567 is split
// after the 1 and the 4. A zero character for `thousands` turns grouping off.
void append_grouped(std::string& out, std::string_view digits, char thousands) {
  for (size_t i = 0; i < digits.size(); ++i) {
    out.push_back(digits[i]);
    size_t rest = digits.size() - 1 - i;
    if (thousands && rest > 0 && rest % 3 == 0) out.push_back(thousands);
  }
}

// Fills up with zeros to the exponent, so digits "12" with exponent 4 give "1200". The result is
// empty for magnitudes below 1, and callers add their own "0" or padding.
std::string integer_digits(const decimal& d) {
  std::string s;
  for (int i = 0; i < d.exponent; ++i) s.push_back(digit_at(d, i));
  return s;
}

// `min_digits` only pads: -5 with two digits gives "-05", while a longer exponent is written in
// full.
void append_exponent(std::string& out, int exponent, bool always_sign, int min_digits) {
  if (exponent < 0) {
    out.push_back('-');
  } else if (always_sign) {
    out.push_back('+');
  }
  std::string e = std::to_string(std::abs(exponent));
  if (static_cast<int>(e.size()) < min_digits) out.append(static_cast<size_t>(min_digits) - e.size(), '0');
  out += e;
}

// Shortest form within `precision`: plain notation where it fits, scientific otherwise. The digits
// carry no trailing zeros, so neither does the result.
std::string general(double v, int precision, int exp_digits, const TFormatSettings& fs) {
  precision = std::clamp(precision, 1, kMaxDigits);
  decimal d = float_to_decimal(v, precision, kNoDecimals);
  if (d.special) return d.special;
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // The lower bound is four places after the point: 0.0001 has exponent -3 and stays plain,
  // 0.00001 becomes "1E-5". At precision 15 the upper bound lets 1E14 through in plain digits and
  // writes 1E15 in scientific form.
  if (d.exponent > precision || d.exponent < -3) {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back(fs.DecimalSeparator);
      out.append(d.digits, 1);
    }
    out.push_back('E');
    append_exponent(out, d.exponent - 1, false, std::clamp(exp_digits, 0, 4));
    return out;
  }
  out += d.exponent > 0 ? integer_digits(d) : "0";
  // Digits remain to the right of the point. For values below 1 the loop starts at a negative or
  // zero index, which yields the zeros after the point; whole numbers get no separator at all.
  if (n > d.exponent) {
    out.push_back(fs.DecimalSeparator);
    for (int i = d.exponent; i < n; ++i) out.push_back(digit_at(d, i));
  }
  return out;
}

// `precision` counts all mantissa digits, the one before the separator included, and missing ones
// are filled with zeros. 1234.5 with precision 3 and three exponent digits gives 1.23E+003 when
// the separator is a point.
std::string exponent_form(double v, int precision, int exp_digits, const TFormatSettings& fs) {
  precision = std::clamp(precision, 1, kMaxDigits);
  decimal d = float_to_decimal(v, precision, kNoDecimals);
  if (d.special) return d.special;
  std::string out = d.negative ? "-" : "";
  out.push_back(digit_at(d, 0));
  if (precision > 1) {
    out.push_back(fs.DecimalSeparator);
    for (int i = 1; i < precision; ++i) out.push_back(digit_at(d, i));
  }
  out.push_back('E');
  // Zero has no leading digit to count from, so its exponent is set to 0; the usual subtraction
  // would give -1.
  append_exponent(out, d.digits.empty() ? 0 : d.exponent - 1, true, std::clamp(exp_digits, 0, 4));
  return out;
}

// Fixed form of the magnitude (the sign is the caller's); false when the
// value has more integer digits than the precision allows.
bool fixed_body(const decimal& d, int precision, int decimals, char thousands,
                const TFormatSettings& fs, std::string& out) {
  // Digits past the precision would be invented zeros, so the value is refused. Nothing has been
  // appended to `out` at this point, which lets the caller switch to another form.
  if (d.exponent > precision) return false;
  if (d.exponent > 0) {
    append_grouped(out, integer_digits(d), thousands);
  } else {
    out.push_back('0');
  }
  if (decimals > 0) {
    out.push_back(fs.DecimalSeparator);
    // Starting at the exponent steps over the integer digits, or yields leading zeros when the
    // exponent is negative.
    for (int i = 0; i < decimals; ++i) out.push_back(digit_at(d, d.exponent + i));
  }
  return true;
}

// Fills a layout in which "$" stands for the currency string and "1" for the unsigned number;
// other characters are copied. The settings index the tables and are clamped, so an out-of-range
// value picks the nearest end. With NegCurrFormat 8 the layout "-1 $" puts the minus first and the
// currency string last.
std::string apply_currency(const std::string& body, bool negative, const TFormatSettings& fs) {
  static constexpr const char* kPositive[] = {"$1", "1$", "$ 1", "1 $"};
  static constexpr const char* kNegative[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)",  "-1$",
                                              "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-", "$ 1-",
                                              "$ -1", "1- $", "($ 1)", "(1 $)"};
  const char* layout = negative ? kNegative[std::clamp(fs.NegCurrFormat, 0, 15)]
                                : kPositive[std::clamp(fs.CurrencyFormat, 0, 3)];
  std::string out;
  for (const char* p = layout; *p; ++p) {
    if (*p == '$') {
      out += fs.CurrencyString;
    } else if (*p == '1') {
      out += body;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// ---- FormatFloat pictures --------------------------------------------------

struct picture {
  // A view into the caller's pattern, so a picture must not outlive that pattern.
  std::string_view text;
  bool thousands = false;
  bool scientific = false;
  int int_places = 0;   // "0"/"#" before the decimal point
  int int_zeros = 0;    // of those, from the first "0" on
  int frac_places = 0;  // "0"/"#" after the decimal point
  int frac_zeros = 0;   // up to the last "0" after the point
  // Zeros after "E+" or "E-", at most 4: the least number of exponent digits shown.
  int exp_digits = 0;
};

// Length of a quoted literal starting at i (the quotes included).
size_t quoted_length(std::string_view s, size_t i) {
  size_t close = s.find(s[i], i + 1);
  return close == std::string_view::npos ? s.size() - i : close - i + 1;
}

// The sign is required: an "E" without "+" or "-" behind it is an ordinary literal character.
bool is_exponent_at(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// A ";" inside quotes does not split. The result has at least one entry, which is empty for an
// empty pattern.
std::vector<std::string_view> split_sections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '"' || pattern[i] == '\'') {
      i += quoted_length(pattern, i);
    } else if (pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

// Only counts placeholders; lay_out walks the same text later and must read quotes, points and
// exponents by the same rules, or its digit positions drift from these counts. "#,##0.0#" gives 4
// integer places with 1 zero, and 2 fraction places with 1 zero.
picture analyse(std::string_view text) {
  picture p;
  p.text = text;
  bool after_point = false;
  int first_int_zero = -1;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i += quoted_length(text, i);
      continue;
    }
    if (!p.scientific && (c == '0' || c == '#')) {
      if (after_point) {
        ++p.frac_places;
        // Storing the running count leaves the position of the last "0", so a "#" before it is
        // filled as well: "0.#0" has two fixed decimals.
        if (c == '0') p.frac_zeros = p.frac_places;
      } else {
        if (c == '0' && first_int_zero < 0) first_int_zero = p.int_places;
        ++p.int_places;
      }
    } else if (c == '.' && !p.scientific) {
      after_point = true;
    } else if (c == ',') {
      p.thousands = true;
    } else if (!p.scientific && is_exponent_at(text, i)) {
      p.scientific = true;
      i += 2;
      while (i < text.size() && text[i] == '0') {
        ++p.exp_digits;
        ++i;
      }
      p.exp_digits = std::min(p.exp_digits, 4);
      continue;
    }
    ++i;
  }
  // Every place from the first "0" to the point counts as a zero, so "0##" pads to three digits
  // just like "000".
  p.int_zeros = first_int_zero < 0 ? 0 : p.int_places - first_int_zero;
  return p;
}

// The digits a picture shows for a value, before they are laid out.
struct laid_digits {
  decimal d;
  std::string int_digits;   // integer part, padded to the picture's zeros
  std::string frac_digits;  // fraction, trailing zeros cut to the picture's zeros
  int exponent = 0;         // scientific only
};

// Decides the digits before any layout. The value must be finite, since `special` is not looked at
// here; FormatFloat sorts out NaN and infinities beforehand.
laid_digits round_for(const picture& p, double value) {
  laid_digits r;
  if (p.scientific) {
    // In scientific form all placeholders share the significant digits, and the integer places set
    // the exponent. 1234.5 in "0.00E+00" keeps 3 digits, splits them into "1" and "23", and has
    // exponent 4 - 1 = 3.
    int places = std::max(1, p.int_places + p.frac_places);
    r.d = float_to_decimal(value, places, kNoDecimals);
    for (int i = 0; i < p.int_places; ++i) r.int_digits.push_back(digit_at(r.d, i));
    for (int i = 0; i < p.frac_places; ++i) r.frac_digits.push_back(digit_at(r.d, p.int_places + i));
    r.exponent = r.d.digits.empty() ? 0 : r.d.exponent - p.int_places;
  } else {
    r.d = float_to_decimal(value, kGeneralPrecision, p.frac_places);
    // Below 1 the integer part stays empty, so only the padding can put a zero there: 0.5 shows
    // ".50" in "#.00" and "0.50" in "0.00".
    if (r.d.exponent > 0) r.int_digits = integer_digits(r.d);
    for (int i = 0; i < p.frac_places; ++i) r.frac_digits.push_back(digit_at(r.d, r.d.exponent + i));
  }
  if (static_cast<int>(r.int_digits.size()) < p.int_zeros) {
    r.int_digits.insert(0, static_cast<size_t>(p.int_zeros) - r.int_digits.size(), '0');
  }
  // Digits under a trailing "#" go if they are zero: 1.5 in "0.0#" has "50" and keeps "5".
  while (static_cast<int>(r.frac_digits.size()) > p.frac_zeros && r.frac_digits.back() == '0') {
    r.frac_digits.pop_back();
  }
  return r;
}

// Walks the picture and replaces each placeholder by its digits, copying everything else. Integer
// digits are matched from the right, so literals may stand among them: 123456 in "(000) 000" gives
// "(123) 456".
std::string lay_out(const picture& p, const laid_digits& r, bool with_minus, const TFormatSettings& fs) {
  std::string out = with_minus ? "-" : "";
  const std::string_view text = p.text;
  const int int_len = static_cast<int>(r.int_digits.size());
  // Negative when there are fewer digits than places. 5 in "###0" gives 1 - 4 = -3, so the first
  // three placeholders print nothing and the last one prints digit 0.
  const int extra = int_len - p.int_places;  // digits beyond the placeholders
  const char thousands = p.thousands && !p.scientific ? fs.ThousandSeparator : 0;
  int int_index = 0;
  int frac_index = 0;
  bool int_done = false;
  bool after_point = false;
  bool exponent_done = false;

  auto emit_int_digit = [&](int k) {
    out.push_back(r.int_digits[static_cast<size_t>(k)]);
    int rest = int_len - 1 - k;
    if (thousands && rest > 0 && rest % 3 == 0) out.push_back(thousands);
  };
  auto finish_int = [&] {
    if (int_done) return;
    int_done = true;
    for (int k = std::max(0, int_index + extra); k < int_len; ++k) emit_int_digit(k);
  };

  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t len = quoted_length(text, i);
      // Leaves out both quotes, or just the opening one when the literal is unterminated.
      size_t inner = len >= 2 && i + len <= text.size() && text[i + len - 1] == c ? len - 2 : len - 1;
      out.append(text.substr(i + 1, inner));
      i += len;
      continue;
    }
    if (!exponent_done && (c == '0' || c == '#')) {
      if (!after_point) {
        // The first placeholder takes every digit beyond the placeholders.
        int from = int_index == 0 ? 0 : int_index + extra;
        int to = int_index + extra;
        for (int k = std::max(0, from); k <= to && k < int_len; ++k) emit_int_digit(k);
        if (++int_index == p.int_places) int_done = true;
      } else {
        finish_int();
        // A placeholder whose zero was cut prints nothing, but is still counted to keep the later
        // ones in step.
        if (frac_index < static_cast<int>(r.frac_digits.size())) {
          out.push_back(r.frac_digits[static_cast<size_t>(frac_index)]);
        }
        ++frac_index;
      }
    } else if (c == '.' && !exponent_done) {
      if (!after_point) {
        finish_int();
        after_point = true;
        // With no fraction digits left the separator is dropped too, so 3 in "0.##" is "3".
        if (!r.frac_digits.empty()) out.push_back(fs.DecimalSeparator);
      }
    } else if (c == ',') {
      // thousands separators are placed with the digits
    } else if (p.scientific && !exponent_done && is_exponent_at(text, i)) {
      finish_int();
      exponent_done = true;
      out.push_back(c);
      size_t j = i + 2;
      while (j < text.size() && text[j] == '0') ++j;
      // "E+" shows the sign for positive exponents too, "E-" only for negative ones. The loop
      // before has passed over all the zeros, including any beyond the limit of four, so they are
      // not printed again as literals.
      append_exponent(out, r.exponent, text[i + 1] == '+', p.exp_digits);
      i = j;
      continue;
    } else {
      out.push_back(c);
    }
    ++i;
  }
  finish_int();
  return out;
}

// ---- parsing -----------------------------------------------------------------

bool parse_float(std::string_view text, const TFormatSettings& fs, double& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string buf;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') buf.push_back('-');
    ++i;
  }
  int mantissa_digits = 0;
  auto take_digits = [&] {
    int count = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      buf.push_back(text[i++]);
      ++count;
    }
    return count;
  };
  mantissa_digits += take_digits();
  if (i < n && text[i] == fs.DecimalSeparator) {
    buf.push_back('.');
    ++i;
    mantissa_digits += take_digits();
  }
  // One digit on either side of the separator is enough, so "5," and ",5" pass under a comma
  // setting, while a lone separator or sign does not.
  if (mantissa_digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    buf.push_back('e');
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') buf.push_back('-');
      ++i;
    }
    // An exponent mark needs at least one digit after it, so "1E" is no number.
    if (take_digits() == 0) return false;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  const char* first = buf.data();
  const char* last = buf.data() + buf.size();
  auto res = std::from_chars(first, last, value);
  if (res.ec == std::errc::result_out_of_range) {
    // Below the smallest double reads as 0; beyond the largest is no number.
    long double wide = 0;
    std::from_chars(first, last, wide);
    if (std::fabs(wide) >= 1) return false;
    value = 0;
    return true;
  }
  return res.ec == std::errc() && res.ptr == last;
}

template <typename T>
bool parse_int(std::string_view text, T& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects empty text as well as a bare sign, "$" or "0x".
  if (i == n) return false;
  using U = std::make_unsigned_t<T>;
  U magnitude = 0;
  // Parsing as unsigned lets the magnitude of the lowest value fit and refuses a second sign, as
  // in "--5".
  auto res = std::from_chars(text.data() + i, text.data() + n, magnitude, base);
  if (res.ec != std::errc() || res.ptr != text.data() + n) return false;
  if (base == 16) {
    // Hex gives the bit pattern, as the original reads "$FFFFFFFF" as -1.
    value = static_cast<T>(negative ? U(0) - magnitude : magnitude);
    return true;
  }
  // The negative side reaches one further: for int the limit is 2147483647, or 2147483648 after a
  // minus. Negating in the unsigned type avoids overflow at that lowest value.
  const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = negative ? static_cast<T>(U(0) - magnitude) : static_cast<T>(magnitude);
  return true;
}

[[noreturn]] void invalid_float(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void invalid_integer(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// The currency range: 64-bit integers of ten-thousandths.
constexpr double kCurrencyLimit = 922337203685477.0;

// Scales to ten-thousandths, rounds to a whole number and scales back, so 1.23456 becomes 1.2346.
double to_currency(double v) { return static_cast<double>(Round(v * 10000.0)) / 10000.0; }

// ---- Format ------------------------------------------------------------------

struct format_spec {
  bool left = false;
  // -1 marks a width or precision that was not given; convert then picks the default for the type.
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Works through one format string. The format and the settings are only referenced and must
// outlive the object, and the argument position is not reset, so one object serves one run.
class formatter {
 public:
  formatter(std::string_view format, std::initializer_list<rtl::format_arg> args,
            const TFormatSettings& fs)
      : format_(format), args_(args.begin(), args.end()), fs_(fs) {}

  std::string run() {
    std::string out;
    size_t i = 0;
    while (i < format_.size()) {
      size_t pct = format_.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(format_.substr(i));
        break;
      }
      out.append(format_.substr(i, pct - i));
      i = pct + 1;
      if (i < format_.size() && format_[i] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      // The specifier is parsed completely before its value is fetched, so "%*.*f" takes width,
      // precision and value in that order.
      format_spec spec = parse_spec(i);
      pad(out, convert(spec), spec);
    }
    return out;
  }

 private:
  [[noreturn]] void invalid() const {
    throw EConvertError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
  }

  // Takes the argument at the current position and moves on. Running out raises EConvertError, and
  // so does an explicit index beyond the list, once the argument is needed.
  const rtl::format_arg::value_type& next_arg() {
    if (next_ >= args_.size()) {
      throw EConvertError("No argument for format '" + std::string(format_) + "'");
    }
    return args_[next_++].value();
  }

  // Digits, or "*" taking an integer argument; -1 when neither is there.
  int number(size_t& i) {
    if (i < format_.size() && format_[i] == '*') {
      ++i;
      const auto& a = next_arg();
      if (const int* v = std::get_if<int>(&a)) return *v;
      if (const int64_t* v = std::get_if<int64_t>(&a)) return static_cast<int>(*v);
      invalid();
    }
    int v = -1;
    while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (format_[i++] - '0');
      // Stops long before the multiplication by ten could overflow an int.
      if (v > 1000000) invalid();
    }
    return v;
  }

  format_spec parse_spec(size_t& i) {
    format_spec spec;
    // Digits may be an argument index or a width, and only a following ":" tells. "%1:s" selects
    // the second argument and later specifiers go on from the third; in "%8d" `i` has not moved,
    // so the 8 is read again as the width.
    size_t j = i;
    size_t index = 0;
    while (j < format_.size() && format_[j] >= '0' && format_[j] <= '9' && index < 1000000) {
      index = index * 10 + static_cast<size_t>(format_[j++] - '0');
    }
    if (j > i && j < format_.size() && format_[j] == ':') {
      next_ = index;
      i = j + 1;
    }
    if (i < format_.size() && format_[i] == '-') {
      spec.left = true;
      ++i;
    }
    spec.width = number(i);
    if (i < format_.size() && format_[i] == '.') {
      ++i;
      spec.precision = number(i);
      // A point without digits, or a negative "*" value, means precision 0 and not the type's
      // default.
      if (spec.precision < 0) spec.precision = 0;
    }
    // The format ended before its type letter, as in "%5".
    if (i >= format_.size()) invalid();
    spec.type = rtl::ascii_lower(format_[i++]);
    return spec;
  }

  std::string convert(const format_spec& spec) {
    const auto& a = next_arg();
    switch (spec.type) {
      case 'd': return integer_text(a, spec, false);
      case 'u': return integer_text(a, spec, true);
      case 'x': return hex_text(a, spec);
      case 'e': return exponent_form(float_arg(a), spec.precision < 0 ? 15 : spec.precision, 3, fs_);
      case 'f': return FloatToStrF(float_arg(a), ffFixed, kGeneralPrecision, prec(spec, 2), fs_);
      case 'g': return general(float_arg(a), spec.precision < 0 ? 15 : spec.precision, 0, fs_);
      case 'n': return FloatToStrF(float_arg(a), ffNumber, kGeneralPrecision, prec(spec, 2), fs_);
      case 'm':
        return FloatToStrF(float_arg(a), ffCurrency, kGeneralPrecision,
                           prec(spec, fs_.CurrencyDecimals), fs_);
      case 'p': {
        const void* const* p = std::get_if<const void*>(&a);
        if (!p) invalid();
        return IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(*p)), 16);
      }
      case 's': return string_text(a, spec);
      default: invalid();
    }
  }

  static int prec(const format_spec& spec, int fallback) {
    // The cap matches the number of digits float_to_decimal can deliver.
    return spec.precision < 0 ? fallback : std::min(spec.precision, 18);
  }

  double float_arg(const rtl::format_arg::value_type& a) const {
    // Only a double is accepted; an argument held as an integer raises an error instead of being
    // converted.
    if (const double* v = std::get_if<double>(&a)) return *v;
    invalid();
  }

  // Builds the magnitude first and adds the minus last, so zero padding lands between them: -5
  // with "%.3d" gives "-005". An unsigned 64-bit argument prints its full value under "%d" as
  // well.
  std::string integer_text(const rtl::format_arg::value_type& a, const format_spec& spec,
                           bool as_unsigned) const {
    std::string digits;
    bool negative = false;
    if (const int* v = std::get_if<int>(&a)) {
      if (as_unsigned) {
        digits = std::to_string(static_cast<uint32_t>(*v));
      } else {
        negative = *v < 0;
        // Widened before negating, because the lowest int has no positive counterpart in 32 bits.
        // The 64-bit branch subtracts in unsigned arithmetic for the same reason.
        digits = std::to_string(negative ? -static_cast<int64_t>(*v) : *v);
      }
    } else if (const int64_t* v = std::get_if<int64_t>(&a)) {
      if (as_unsigned) {
        digits = std::to_string(static_cast<uint64_t>(*v));
      } else {
        negative = *v < 0;
        digits = std::to_string(negative ? 0 - static_cast<uint64_t>(*v) : static_cast<uint64_t>(*v));
      }
    } else if (const uint64_t* v = std::get_if<uint64_t>(&a)) {
      digits = std::to_string(*v);
    } else {
      invalid();
    }
    if (spec.precision > static_cast<int>(digits.size())) {
      digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
  }

  std::string hex_text(const rtl::format_arg::value_type& a, const format_spec& spec) const {
    uint64_t bits;
    if (const int* v = std::get_if<int>(&a)) {
      // Going through 32 bits keeps a negative int at eight digits: -1 gives FFFFFFFF, not sixteen
      // F's from sign extension.
      bits = static_cast<uint32_t>(*v);
    } else if (const int64_t* v = std::get_if<int64_t>(&a)) {
      bits = static_cast<uint64_t>(*v);
    } else if (const uint64_t* v = std::get_if<uint64_t>(&a)) {
      bits = *v;
    } else {
      invalid();
    }
    return IntToHex(static_cast<int64_t>(bits), std::max(spec.precision, 0));
  }

  std::string string_text(const rtl::format_arg::value_type& a, const format_spec& spec) const {
    std::string s;
    if (const std::string_view* v = std::get_if<std::string_view>(&a)) {
      s = *v;
    } else if (const char* c = std::get_if<char>(&a)) {
      s = std::string(1, *c);
    } else {
      invalid();
    }
    // For strings the precision is an upper limit on the length, unlike integers, where it is a
    // minimum number of digits.
    if (spec.precision >= 0) s = rtl::utf8_copy(s, 1, spec.precision);
    return s;
  }

  static void pad(std::string& out, const std::string& text, const format_spec& spec) {
    // The fill is measured with rtl::utf8_length, not in bytes, so multi-byte text still lines up.
    // Text longer than the width is kept whole, and a negative width adds nothing.
    size_t len = rtl::utf8_length(text);
    size_t fill = spec.width > static_cast<int>(len) ? static_cast<size_t>(spec.width) - len : 0;
    if (!spec.left) out.append(fill, ' ');
    out += text;
    if (spec.left) out.append(fill, ' ');
  }

  std::string_view format_;
  std::vector<rtl::format_arg> args_;
  const TFormatSettings& fs_;
  size_t next_ = 0;
};

}  // namespace

std::string FloatToStr(double value, const TFormatSettings& fs) {
  return general(value, kGeneralPrecision, 0, fs);
}

// `digits` changes meaning with the format: least exponent digits for ffGeneral and ffExponent,
// decimals for the other three.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  switch (format) {
    case ffGeneral: return general(value, precision, digits, fs);
    case ffExponent: return exponent_form(value, precision, digits, fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency: break;
  }
  precision = std::clamp(precision, 1, kMaxDigits);
  digits = std::clamp(digits, 0, kMaxDigits);
  decimal d = float_to_decimal(value, precision, digits);
  if (d.special) return d.special;
  std::string body;
  const char thousands = format == ffFixed ? 0 : fs.ThousandSeparator;
  // Too many integer digits for the precision: 1E15 at precision 15 comes out as "1E15" even for
  // ffCurrency, without the currency string.
  if (!fixed_body(d, precision, digits, thousands, fs, body)) return general(value, precision, 0, fs);
  if (format == ffCurrency) return apply_currency(body, d.negative, fs);
  // The sign is taken after rounding, so -0.001 with two decimals is "0.00".
  return d.negative ? "-" + body : body;
}

// Sections are for positive, negative and zero values, separated by ";". An empty or absent
// negative section falls back to the first one, and an empty first section means the general form.
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
  std::vector<std::string_view> sections = split_sections(pattern);
  auto section = [&](size_t k) { return k < sections.size() ? sections[k] : std::string_view(); };
  if (std::isnan(value) || std::isinf(value) || (section(0).empty() && value >= 0)) {
    return general(value, kGeneralPrecision, 0, fs);
  }
  // A negative section supplies its own sign or brackets, so lay_out adds no minus for it.
  const bool own_negative = value < 0 && !section(1).empty();
  std::string_view chosen = own_negative ? section(1) : section(0);
  if (chosen.empty()) return general(value, kGeneralPrecision, 0, fs);
  picture p = analyse(chosen);
  laid_digits r = round_for(p, value);
  // More than 18 integer digits are not laid out: 1E17 still fills the picture, 1E18 is written as
  // "1E18".
  if (!p.scientific && r.d.exponent > kMaxDigits) return general(value, kGeneralPrecision, 0, fs);
  // The test is on the rounded digits, so 0.001 under "0.00" also uses the zero section when there
  // is one.
  if (r.d.digits.empty() && !section(2).empty()) {
    p = analyse(section(2));
    r = round_for(p, 0.0);
    return lay_out(p, r, false, fs);
  }
  return lay_out(p, r, r.d.negative && !own_negative, fs);
}

std::string CurrToStr(double value, const TFormatSettings& fs) {
  return general(to_currency(value), kGeneralPrecision, 0, fs);
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double v;
  if (!parse_float(text, fs, v)) invalid_float(text);
  return v;
}

double StrToFloatDef(std::string_view text, double fallback, const TFormatSettings& fs) {
  double v;
  return parse_float(text, fs, v) ? v : fallback;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  // Parsing into a local leaves the caller's variable untouched when the text is refused.
  double v;
  if (!parse_float(text, fs, v)) return false;
  value = v;
  return true;
}

double StrToCurr(std::string_view text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToCurr(text, v, fs)) invalid_float(text);
  return v;
}

bool TryStrToCurr(std::string_view text, double& value, const TFormatSettings& fs) {
  double v;
  // The bound keeps the product with 10000 in to_currency inside a signed 64-bit integer; it has
  // to be tested before the scaling.
  if (!parse_float(text, fs, v) || !(std::fabs(v) < kCurrencyLimit)) return false;
  value = to_currency(v);
  return true;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int64_t value, int digits) {
  char buf[17];
  // Sixteen hex digits hold any 64-bit value. Negative numbers show their two's complement, and
  // `digits` is only a minimum, so -1 with 4 digits still gives sixteen F's.
  auto res = std::to_chars(buf, buf + 16, static_cast<uint64_t>(value), 16);
  std::string s(buf, res.ptr);
  for (char& c : s) c = rtl::ascii_upper(c);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

int StrToInt(std::string_view text) {
  int v;
  if (!parse_int(text, v)) invalid_integer(text);
  return v;
}

int StrToIntDef(std::string_view text, int fallback) {
  int v;
  // Numbers that do not fit also yield the fallback: "2147483648" is one too large for an int.
  return parse_int(text, v) ? v : fallback;
}

bool TryStrToInt(std::string_view text, int& value) { return parse_int(text, value); }

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!parse_int(text, v)) invalid_integer(text);
  return v;
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
  int64_t v;
  return parse_int(text, v) ? v : fallback;
}

bool TryStrToInt64(std::string_view text, int64_t& value) { return parse_int(text, value); }

std::string Format(std::string_view format, std::initializer_list<rtl::format_arg> args,
                   const TFormatSettings& fs) {
  // The formatter lives only for this expression, so its references to `format` and `fs` stay
  // valid throughout the run.
  return formatter(format, args, fs).run();
}
