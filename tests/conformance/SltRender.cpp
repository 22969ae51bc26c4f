/*
 * Turns engine values into the exact text that scripts compare and hash. render_result sends each
 * cell through render_value, where a visitor picks the conversion from the stored kind and the
 * column letter; only then does it sort and flatten, so ordering works on text and not on numbers.
 * result_hash digests such a finished list. The functions keep no state between calls, and the
 * number helpers clamp or fall back to 0 instead of reporting an error.
 */
#include "tests/conformance/SltRender.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Must stand before the include: Crypto++ offers MD5 under CryptoPP::Weak only when this is
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

namespace conformance {
namespace {

std::size_t skip_spaces(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

std::size_t skip_digits(const std::string& s, std::size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

// Leading "[+-]digits" of a text; 0 without digits, clamped on overflow.
std::int64_t leading_integer(const std::string& s) {
  std::size_t start = skip_spaces(s);
  bool negative = start < s.size() && s[start] == '-';
  if (start < s.size() && (s[start] == '-' || s[start] == '+')) ++start;
  std::size_t end = skip_digits(s, start);
  // Parsed unsigned because the magnitude of the smallest value, 2^63, does not fit a signed
  // 64-bit integer. With no digits, as in "abc" or "-", the range is empty, from_chars fails and
  // the 0 set here stays.
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + end, magnitude);
  (void)ptr;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // The limit for negative numbers is 2^63, which cannot be cast to a signed value and negated, so
  // it maps straight to the minimum. "-9223372036854775808" and anything lower both end here.
  return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

// Leading decimal number "[+-]digits[.digits][e[+-]digits]" of a text; 0 without one.
double leading_real(const std::string& s) {
  std::size_t start = skip_spaces(s);
  std::size_t i = start;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits_start = i;
  i = skip_digits(s, i);
  bool any_digits = i > digits_start;
  if (i < s.size() && s[i] == '.') {
    std::size_t fraction = i + 1;
    std::size_t after = skip_digits(s, fraction);
    // A point counts as part of the number when digits stand on at least one side: "5." and ".5"
    // are taken, a lone "." is not.
    if (after > fraction || any_digits) {
      any_digits = any_digits || after > fraction;
      i = after;
    }
  }
  if (!any_digits) return 0.0;
  bool negative_exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is taken only if it has digits. In "3e+" the scan stays before the "e", and the
    // result is 3.
    std::size_t e = i + 1;
    negative_exponent = e < s.size() && s[e] == '-';
    if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
    std::size_t after = skip_digits(s, e);
    if (after > e) i = after;
    else negative_exponent = false;
  }
  // from_chars takes no leading '+'.
  std::size_t from = s[start] == '+' ? start + 1 : start;
  bool negative = s[from] == '-';
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s.data() + from, s.data() + i, value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched when the number is out of range, so the sign of the
    // exponent chooses the result: "1e-999" gives 0 and "1e999" gives infinity, each with the sign
    // of the text.
    double magnitude = negative_exponent ? 0.0 : HUGE_VAL;
    return negative ? -magnitude : magnitude;
  }
  return value;
}

std::int64_t truncate_real(double d) {
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases are settled
  // before the cast. The upper test uses >= because 2^63 is exact as a double while the largest
  // 64-bit integer, 2^63 - 1, is not.
  if (std::isnan(d)) return 0;
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(d);
}

std::string integer_text(std::int64_t i) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, i);
  (void)ec;
  return std::string(buffer, end);
}

// A real spelt with 15 significant digits, always with a decimal point or
// exponent so that it reads as a real ("2.0", "0.5", "1.0e+20").
std::string real_text(double d) {
  // Handled first because the spellings to_chars gives these have no point and would pick up a
  // ".0" below.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Inf" : "Inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
  (void)ec;
  std::string text(buffer, end);
  if (text.find('.') != std::string::npos) return text;
  std::size_t e = text.find('e');
  // The ".0" goes before an exponent, not after it: "1e+20" becomes "1.0e+20", while "2" simply
  // gets it at the end.
  text.insert(e == std::string::npos ? text.size() : e, ".0");
  return text;
}

// Three decimals from at most 16 significant digits, the rest zeros: the
// scripts were recorded with a formatter that keeps no more digits than a
// double holds.
std::string fixed3_text(double d) {
  if (!std::isfinite(d)) return real_text(d);
  char buffer[400];
  // Below 1e13 there are at most 13 digits before the point, so three decimals stay within 16
  // significant digits and plain fixed notation will do.
  if (std::abs(d) < 1e13) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 3);
    (void)ec;
    return std::string(buffer, end);
  }
  // One digit before the point and 15 after it make the 16 digits to keep. 9223372036854775808.0
  // gives "9.223372036854776e+18", and the loops below pad that to "9223372036854776000.000".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific, 15);
  (void)ec;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  // Joins the digit before the point with those after it, so that digits[i] has the place value
  // 10^(exponent - i).
  std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e - 2));
  int exponent = 0;
  // from_chars accepts no plus sign, so the "+" of the exponent is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  auto digit = [&](int i) { return i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0'; };
  std::string out = negative ? "-" : "";
  for (int i = 0; i <= exponent; ++i) out += digit(i);
  out += '.';
  for (int i = exponent + 1; i <= exponent + 3; ++i) out += digit(i);
  return out;
}

// Bytes outside printable ASCII become '@' so results stay one line each.
std::string printable_text(const std::string& s) {
  // An empty text gets a visible mark, since expected values are written one per line.
  if (s.empty()) return "(empty)";
  std::string out = s;
  // Works byte by byte: a character of two bytes in UTF-8 turns into "@@". Tabs and line breaks
  // are replaced too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '@';
  return out;
}

struct Renderer {
  char type;
  std::string operator()(std::monostate) const { return "NULL"; }
  std::string operator()(std::int64_t i) const {
    if (type == 'R') return fixed3_text(static_cast<double>(i));
    return integer_text(i);
  }
  std::string operator()(double d) const {
    if (type == 'I') return integer_text(truncate_real(d));
    if (type == 'R') return fixed3_text(d);
    return real_text(d);
  }
  std::string operator()(const std::string& s) const {
    if (type == 'I') return integer_text(leading_integer(s));
    if (type == 'R') return fixed3_text(leading_real(s));
    return printable_text(s);
  }
};

}  // namespace

std::string render_value(const Value& value, char type) { return std::visit(Renderer{type}, value); }

std::vector<std::string> render_result(const std::vector<Row>& rows, const std::string& types, SortMode sort) {
  std::vector<std::vector<std::string>> rendered;
  rendered.reserve(rows.size());
  for (const Row& row : rows) {
    std::vector<std::string> texts;
    for (std::size_t c = 0; c < row.size(); ++c)
      texts.push_back(render_value(row[c], c < types.size() ? types[c] : 'T'));
    rendered.push_back(std::move(texts));
  }
  // Rows compare cell by cell as strings, so "10" sorts before "9". Sorting must happen before the
  // rows are flattened, as their bounds are lost afterwards.
  if (sort == SortMode::Rows) std::sort(rendered.begin(), rendered.end());
  std::vector<std::string> values;
  for (auto& row : rendered)
    for (auto& text : row) values.push_back(std::move(text));
  if (sort == SortMode::Values) std::sort(values.begin(), values.end());
  return values;
}

std::string result_hash(const std::vector<std::string>& values) {
  CryptoPP::Weak::MD5 md5;
  for (const std::string& value : values) {
    md5.Update(reinterpret_cast<const CryptoPP::byte*>(value.data()), value.size());
    // The line break also separates the values: without it "ab","c" and "a","bc" would hash alike.
    md5.Update(reinterpret_cast<const CryptoPP::byte*>("\n"), 1);
  }
  CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  md5.Final(digest);
  static const char* const hex = "0123456789abcdef";
  std::string text;
  for (CryptoPP::byte b : digest) {
    text += hex[b >> 4];
    text += hex[b & 0x0f];
  }
  return text;
}

}  // namespace conformance
