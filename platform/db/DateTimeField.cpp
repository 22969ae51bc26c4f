/*
 * Converts between TDateTime and the engine's integer day and millisecond forms, and between those
 * and text. Reads go through ReadValue and writes through SetAsDateTimeValue, which pick the date,
 * the time or both by data type; text and float access build on these two.
 */
#include "platform/db/DateTimeField.h"

#include <cmath>
#include <cstring>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace db {

engine_date_time to_engine_date_time(TDateTime value) {
  int64_t days = Trunc(value);
  // The fraction is measured away from zero: -1.25 becomes day -1 with 21600000 ms. If rounding
  // reaches 86400000 ms, the time becomes 0 and the day moves one further from zero.
  int64_t ms = Round(std::fabs(Frac(value)) * MSecsPerDay);
  if (ms >= static_cast<int64_t>(MSecsPerDay)) {
    ms -= static_cast<int64_t>(MSecsPerDay);
    days += value < 0 ? -1 : 1;
  }
  return {static_cast<int32_t>(days + DateDelta), static_cast<int32_t>(ms)};
}

TDateTime from_engine_date_time(engine_date_time value) {
  const double days = static_cast<double>(value.date) - DateDelta;
  const double frac = value.time / MSecsPerDay;
  return days < 0 ? days - frac : days + frac;
}

}  // namespace db

// Must match the buffers used in ReadValue and SetAsDateTimeValue, because a read during
// validation copies this many bytes.
int TDateTimeField::DataSize() const {
  return DataType() == ftDate || DataType() == ftTime ? 4 : 8;
}

bool TDateTimeField::ReadValue(TDateTime& value) const {
  db::engine_date_time v{};
  if (DataType() == ftDate) {
    if (!GetData(&v.date)) return false;
  } else if (DataType() == ftTime) {
    // DateDelta stands for day 0, so the result is the time fraction alone.
    v.date = DateDelta;
    if (!GetData(&v.time)) return false;
  } else if (!GetData(&v)) {
    return false;
  }
  value = db::from_engine_date_time(v);
  return true;
}

TDateTime TDateTimeField::GetAsDateTime() const {
  // A null field reads as 0; use IsNull to tell the two apart.
  TDateTime v = 0;
  ReadValue(v);
  return v;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  const db::engine_date_time v = db::to_engine_date_time(value);
  if (DataType() == ftDate) {
    SetData(&v.date);
  } else if (DataType() == ftTime) {
    SetData(&v.time);
  } else {
    SetData(&v);
  }
}

std::string TDateTimeField::GetAsString() const {
  std::string text;
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsStringValue(std::string_view v) {
  const std::string s = Trim(v);
  if (s.empty()) {
    Clear();
    return;
  }
  TDateTime value;
  const bool ok = DataType() == ftDate   ? TryStrToDate(s, value)
                  : DataType() == ftTime ? TryStrToTime(s, value)
                                         : TryStrToDateTime(s, value);
  // ConvertError throws, so value is set whenever the next line runs.
  if (!ok) ConvertError(db::msg::kInvalidDate, s);
  SetAsDateTimeValue(value);
}

void TDateTimeField::GetText(std::string& text, bool display) const {
  TDateTime v;
  if (!ReadValue(v)) {
    text.clear();
  } else if (display && !display_format_.empty()) {
    text = FormatDateTime(display_format_, v);
  } else if (DataType() == ftDate) {
    text = DateToStr(v);
  } else if (DataType() == ftTime) {
    text = TimeToStr(v);
  } else {
    text = DateTimeToStr(v);
  }
}

int TDateTimeField::DefaultDisplayWidth() const {
  switch (DataType()) {
    case ftDate: return 10;
    case ftTime: return 8;
    // Ten characters of date, a space and eight of time.
    default: return 19;
  }
}
