/*
 * Converts text fields between the record's stored characters and UTF-8, and derives numbers,
 * dates and Booleans from that text. The typed getters go through GetAsString and the setters
 * through WriteText; since ReadText and WriteText are virtual, the wide field replaces just these
 * two and inherits the conversions. A null reads as empty text.
 */
#include "platform/db/StringField.h"

#include <cstring>
#include <vector>

#include "platform/db/DBConsts.h"
#include "platform/db/WideText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ZeroedBuffer.h"

bool TStringField::ReadText(std::string& text) const {
  // The byte beyond DataSize is there so that strlen meets a zero even if the record's bytes lack
  // a terminator.
  rtl::zeroed_buffer<char> buf(static_cast<size_t>(DataSize()) + 1);
  if (!GetData(buf.data())) return false;
  text = rtl::cp1252_to_utf8(std::string_view(buf.data(), std::strlen(buf.data())));
  return true;
}

void TStringField::WriteText(std::string_view text) {
  std::string bytes = rtl::utf8_to_cp1252(text);
  // Cutting after the conversion counts characters, as Windows-1252 has one byte for each; cutting
  // the UTF-8 could split one.
  if (bytes.size() > static_cast<size_t>(Size())) bytes.resize(static_cast<size_t>(Size()));
  rtl::zeroed_buffer<char> buf(static_cast<size_t>(DataSize()));
  std::memcpy(buf.data(), bytes.data(), bytes.size());
  SetData(buf.data());
}

bool TWideStringField::ReadText(std::string& text) const {
  std::vector<char16_t> buf(static_cast<size_t>(Size()) + 2, u'\0');
  if (!GetData(buf.data())) return false;
  size_t n = 0;
  while (n < static_cast<size_t>(Size()) && buf[n] != u'\0') ++n;
  text = db::utf16_to_utf8(std::u16string_view(buf.data(), n));
  return true;
}

void TWideStringField::WriteText(std::string_view text) {
  std::u16string units = db::utf8_to_utf16(text);
  // Size counts UTF-16 units here: with Size 1, a character that needs a surrogate pair is dropped
  // whole, leaving empty text.
  size_t n = std::min(units.size(), static_cast<size_t>(Size()));
  // Never keep half of a surrogate pair.
  if (n > 0 && n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] < 0xDC00) --n;
  std::vector<char16_t> buf(static_cast<size_t>(Size()) + 1, u'\0');
  std::copy(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(n), buf.begin());
  SetData(buf.data());
}

std::string TStringField::GetAsString() const {
  std::string text;
  ReadText(text);
  return text;
}

void TStringField::SetAsStringValue(std::string_view v) { WriteText(v); }

int64_t TStringField::GetAsLargeInt() const {
  const std::string s = Trim(GetAsString());
  int64_t v;
  if (!TryStrToInt64(s, v)) ConvertError(db::msg::kInvalidInteger, s);
  return v;
}

void TStringField::SetAsLargeIntValue(int64_t v) { WriteText(IntToStr(v)); }

double TStringField::GetAsFloat() const {
  const std::string s = GetAsString();
  double v;
  if (!TryStrToFloat(s, v)) ConvertError(db::msg::kInvalidFloat, s);
  return v;
}

void TStringField::SetAsFloatValue(double v) { WriteText(FloatToStr(v)); }

TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }

void TStringField::SetAsDateTimeValue(TDateTime v) { WriteText(DateTimeToStr(v)); }

bool TStringField::GetAsBoolean() const {
  const std::string s = GetAsString();
  // Only the first character decides, so "Yes" and "10" are true. The empty test matters: strchr
  // also finds the terminating zero, which would make a null read as true.
  return !s.empty() && std::strchr("YyTt1", s[0]) != nullptr;
}

void TStringField::SetAsBooleanValue(bool v) { WriteText(v ? "T" : "F"); }
