/*
 * Converts number and Boolean fields between the machine form in the record and integers, floats,
 * text and variants. Reads go through GetData, whose false result means null: text forms then come
 * out empty, numeric ones as 0 or false. Writes narrow down to one setter per class that calls
 * SetData, so text set on an integer field passes through SetAsStringValue and then the range
 * check in SetAsLargeIntValue. Blank text clears the field instead.
 */
#include "platform/db/NumericField.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

struct int_range {
  int64_t lo;
  int64_t hi;
};

// The default case serves both ftInteger and ftAutoInc, which are stored in four bytes.
int_range TypeRange(TFieldType type) {
  switch (type) {
    case ftSmallint: return {INT16_MIN, INT16_MAX};
    case ftWord: return {0, UINT16_MAX};
    case ftLargeint: return {INT64_MIN, INT64_MAX};
    default: return {INT32_MIN, INT32_MAX};
  }
}

}  // namespace

// Editing falls back to the display picture when no edit picture is set; display never falls back
// to the edit picture.
const std::string& TNumericField::Picture(bool display) const {
  return display || edit_format_.empty() ? display_format_ : edit_format_;
}

// ---------------------------------------------------------------- integers

int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord: return 2;
    case ftLargeint: return 8;
    default: return 4;
  }
}

// Leaves value untouched and returns false for null, which is why GetAsLargeInt starts from 0. The
// bytes go through a variable of the stored width so that the sign comes out right: FF FF is -1 in
// a smallint but 65535 in a word.
bool TIntegerField::ReadValue(int64_t& value) const {
  uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  switch (DataType()) {
    case ftSmallint: { int16_t v; std::memcpy(&v, buf, 2); value = v; break; }
    case ftWord: { uint16_t v; std::memcpy(&v, buf, 2); value = v; break; }
    case ftLargeint: std::memcpy(&value, buf, 8); break;
    default: { int32_t v; std::memcpy(&v, buf, 4); value = v; break; }
  }
  return true;
}

int64_t TIntegerField::GetAsLargeInt() const {
  int64_t v = 0;
  ReadValue(v);
  return v;
}

void TIntegerField::SetAsLargeIntValue(int64_t v) {
  const int_range r = TypeRange(DataType());
  int64_t lo = r.lo;
  int64_t hi = r.hi;
  // Limits can only narrow the range of the width: a smallint with limits 0 and 100000 accepts 0
  // to 32767. A single 0 counts as a limit, so -5 and 0 admit -5 to 0.
  if (min_ != 0 || max_ != 0) {
    lo = std::max(lo, min_);
    hi = std::min(hi, max_);
  }
  if (v < lo || v > hi) {
    DatabaseError(
        Format(db::msg::kFieldRange, {IntToStr(v), DisplayName(), IntToStr(lo), IntToStr(hi)}));
  }
  // The casts below lose nothing, since the check above has confined v to the width.
  uint8_t buf[8] = {};
  switch (DataType()) {
    case ftSmallint: { const int16_t x = static_cast<int16_t>(v); std::memcpy(buf, &x, 2); break; }
    case ftWord: { const uint16_t x = static_cast<uint16_t>(v); std::memcpy(buf, &x, 2); break; }
    case ftLargeint: std::memcpy(buf, &v, 8); break;
    default: { const int32_t x = static_cast<int32_t>(v); std::memcpy(buf, &x, 4); break; }
  }
  SetData(buf);
}

void TIntegerField::SetAsFloatValue(double v) {
  // Checked before rounding because a double outside int64_t cannot be converted; 9.2e18 lies just
  // under 2^63 (about 9.223e18). NaN and infinities are refused here too.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) {
    DatabaseError(Format(db::msg::kFieldRange, {FloatToStr(v), DisplayName(),
                                                IntToStr(TypeRange(DataType()).lo),
                                                IntToStr(TypeRange(DataType()).hi)}));
  }
  SetAsLargeIntValue(Round(v));
}

std::string TIntegerField::GetAsString() const {
  int64_t v;
  return ReadValue(v) ? IntToStr(v) : std::string();
}

void TIntegerField::SetAsStringValue(std::string_view v) {
  const std::string s = Trim(v);
  if (s.empty()) {
    Clear();
    return;
  }
  int64_t value;
  if (!TryStrToInt64(s, value)) ConvertError(db::msg::kInvalidInteger, s);
  SetAsLargeIntValue(value);
}

void TIntegerField::GetText(std::string& text, bool display) const {
  int64_t v;
  if (!ReadValue(v)) {
    text.clear();
    return;
  }
  const std::string& picture = Picture(display);
  text = picture.empty() ? IntToStr(v) : FormatFloat(picture, static_cast<double>(v));
}

// ---------------------------------------------------------------- floats

double TFloatField::GetAsFloat() const {
  double v = 0;
  GetData(&v);
  return v;
}

void TFloatField::SetAsFloatValue(double v) {
  if ((min_ != 0 || max_ != 0)) CheckRange(v, min_, max_);
  SetData(&v);
}

int64_t TFloatField::GetAsLargeInt() const { return Round(GetAsFloat()); }

std::string TFloatField::GetAsString() const {
  double v;
  return GetData(&v) ? FloatToStrF(v, ffGeneral, precision_, 0) : std::string();
}

void TFloatField::SetAsStringValue(std::string_view v) {
  const std::string s = Trim(v);
  if (s.empty()) {
    Clear();
    return;
  }
  double value;
  if (!TryStrToFloat(s, value)) ConvertError(db::msg::kInvalidFloat, s);
  SetAsFloatValue(value);
}

TVariant TFloatField::GetValue() const {
  const double v = GetAsFloat();
  return DataType() == ftCurrency ? TVariant::FromCurrency(v) : TVariant(v);
}

void TFloatField::GetText(std::string& text, bool display) const {
  double v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  const std::string& picture = Picture(display);
  // A picture takes precedence over currency_; without one, money is shown in currency form but
  // edited as a fixed number with the same decimals.
  if (!picture.empty()) {
    text = FormatFloat(picture, v);
  } else if (currency_) {
    const int decimals = rtl::format_settings().CurrencyDecimals;
    text = FloatToStrF(v, display ? ffCurrency : ffFixed, precision_, decimals);
  } else {
    text = FloatToStrF(v, ffGeneral, precision_, 0);
  }
}

// ---------------------------------------------------------------- Boolean

std::string TBooleanField::Texts(bool value) const {
  // Without a separator the whole string is the text of true, and false has none.
  const size_t sep = display_values_.find(';');
  if (sep == std::string::npos) return value ? display_values_ : std::string();
  return value ? display_values_.substr(0, sep) : display_values_.substr(sep + 1);
}

bool TBooleanField::GetAsBoolean() const {
  int16_t v = 0;
  GetData(&v);
  return v != 0;
}

void TBooleanField::SetAsBooleanValue(bool v) {
  const int16_t x = v ? 1 : 0;
  SetData(&x);
}

std::string TBooleanField::GetAsString() const {
  int16_t v;
  return GetData(&v) ? Texts(v != 0) : std::string();
}

void TBooleanField::SetAsStringValue(std::string_view v) {
  const std::string s = Trim(v);
  if (s.empty()) {
    Clear();
    return;
  }
  // False is tried first: with "True;False" a "t" stores true, while with "On;Off" an "o" fits
  // both texts and stores false.
  for (const bool candidate : {false, true}) {
    const std::string t = Texts(candidate);
    if (!t.empty() && AnsiSameText(s, Copy(t, 1, Length(s)))) {
      SetAsBooleanValue(candidate);
      return;
    }
  }
  ConvertError(db::msg::kInvalidBoolean, s);
}
