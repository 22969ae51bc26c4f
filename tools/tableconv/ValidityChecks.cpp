/*
 * Turns the validity checks of a Paradox field into texts for the engine in two steps.
 * ReadValidityCheck finds the field's entry and has ValidityValueText decode the raw default,
 * minimum and maximum by logical type. EngineCheckText then rewrites such a text when a caller
 * asks for it. The two text functions are a pair: the marks and separators the first writes, such
 * as " @ " between date and time, are the ones the second parses, so they must change together.
 */
#include "tools/tableconv/ValidityChecks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/paradox/ParadoxTable.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

// Copies the leading bytes instead of casting the pointer, which keeps clear of alignment and
// aliasing rules. The buffer must hold at least sizeof(T) bytes.
template <class T>
T value_of(const paradox::ValueBuffer& raw) {
  T v;
  std::memcpy(&v, raw.data(), sizeof v);
  return v;
}

// Day numbers count from 1 January of year 1, as the date fields do.
std::string date_text(int32_t days) {
  Word year, month, day;
  // DateDelta moves the count to the zero day of TDateTime, which DecodeDate expects.
  DecodeDate(static_cast<double>(days) - DateDelta, year, month, day);
  return Format("%d/%d/%d", {int64_t{month}, int64_t{day}, int64_t{year}});
}

// Hours past 11 show as hour - 12 with "PM".
std::string time_text(int64_t ms, const char* format_am, const char* format_pm, const std::string& date) {
  // 47100000 ms give hour 13, minute 785 % 60 = 5 and second 0, shown as "1:5:0 PM". Noon shows as
  // "0:0:0 PM".
  const int64_t hour = ms / 3600000;
  const int64_t minute = ms / 60000 % 60;
  const int64_t second = ms / 1000 % 60;
  const bool pm = hour > 11;
  const std::string time = Format(pm ? format_pm : format_am, {pm ? hour - 12 : hour, minute, second});
  return date + time;
}

}  // namespace

std::string ValidityValueText(const paradox::ValueBuffer& raw, int logical_type) {
  switch (logical_type) {
    case paradox::fldZSTRING: {
      const char* text = reinterpret_cast<const char*>(raw.data());
      // strnlen stops at the end of the buffer when the text fills it without a terminator.
      return rtl::cp1252_to_utf8(std::string_view(text, strnlen(text, raw.size())));
    }
    case paradox::fldDATE: {
      const int32_t days = value_of<int32_t>(raw);
      return days < 0 ? "TODAY" : date_text(days);
    }
    case paradox::fldINT16: return std::to_string(value_of<int16_t>(raw));
    case paradox::fldINT32: return std::to_string(value_of<int32_t>(raw));
    case paradox::fldUINT32: return std::to_string(value_of<uint32_t>(raw));
    case paradox::fldUINT16: return std::to_string(value_of<uint16_t>(raw));
    case paradox::fldFLOAT: return FloatToStr(value_of<double>(raw));
    case paradox::fldTIME: {
      const int32_t ms = value_of<int32_t>(raw);
      return ms < 0 ? "NOW" : time_text(ms, "%d:%d:%d AM", "%d:%d:%d PM", "");
    }
    case paradox::fldTIMESTAMP: {
      const double stamp = value_of<double>(raw);
      if (stamp == 0) return "NOW";
      // Whole days and the milliseconds of the day are split here: 219900000 gives 2 days and
      // 47100000 ms, so "1/2/1 @ 1:5:0 PM".
      const double days = std::floor(stamp / kMsPerDay);
      return time_text(static_cast<int64_t>(stamp - days * kMsPerDay), "%d:%d:%d AM", "%d:%d:%d PM",
                       date_text(static_cast<int32_t>(days)) + " @ ");
    }
    default: return "";
  }
}

namespace {

// "h:m:s AM" / "h:m:s PM" as "hh:mm:ss"; false when the text is not one.
bool engine_time(const std::string& text, std::string& out) {
  int h = 0, m = 0, sec = 0;
  char half[3] = {};
  // All four parts must be present; %2s reads at most two characters, which leaves room in half
  // for the terminator.
  if (std::sscanf(text.c_str(), "%d:%d:%d %2s", &h, &m, &sec, half) != 4) return false;
  const std::string mark = half;
  if (mark != "AM" && mark != "PM") return false;
  // Undoes the hour - 12 of time_text: "0:0:0 PM" becomes "12:00:00" and "1:5:0 PM" becomes
  // "13:05:00".
  if (mark == "PM") h += 12;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, sec);
  out = buffer;
  return true;
}

// "m/d/y" as "yyyy-mm-dd".
bool engine_date(const std::string& text, std::string& out) {
  int month = 0, day = 0, year = 0;
  char rest = 0;
  // A character after the year fills rest and makes the count 4, so "5/7/2014x" is refused.
  if (std::sscanf(text.c_str(), "%d/%d/%d%c", &month, &day, &year, &rest) != 3) return false;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  out = buffer;
  return true;
}

}  // namespace

std::string EngineCheckText(const std::string& text, int logical_type) {
  std::string out;
  switch (logical_type) {
    case paradox::fldDATE:
      if (text == "TODAY") return "CURRENT_DATE";
      return engine_date(text, out) ? out : text;
    case paradox::fldTIME:
      if (text == "NOW") return "CURRENT_TIME";
      return engine_time(text, out) ? out : text;
    case paradox::fldTIMESTAMP: {
      if (text == "NOW") return "NOW";
      const size_t at = text.find(" @ ");
      std::string date, time;
      // Both halves must parse before anything is joined, or the whole text goes back unchanged.
      // "5/7/2014 @ 1:5:0 PM" becomes "2014-05-07 13:05:00".
      if (at == std::string::npos || !engine_date(text.substr(0, at), date) || !engine_time(text.substr(at + 3), time))
        return text;
      return date + " " + time;
    }
    case paradox::fldFLOAT: {
      out = text;
      // A decimal comma becomes a point: "1,5" turns into "1.5".
      for (char& c : out)
        if (c == ',') c = '.';
      return out;
    }
    default:
      return text;
  }
}

bool ReadValidityCheck(const TParadoxTable& table, int field, TVChk& check) {
  const auto& descriptors = table.Descriptors();
  if (field < 0 || field >= static_cast<int>(descriptors.size())) return false;
  for (const paradox::ValidityEntry& entry : paradox::read_validity_checks(table)) {
    // Entries number the fields from 1, while field counts from 0.
    if (entry.field_number != field + 1) continue;
    const int type = paradox::logical_type(descriptors[static_cast<size_t>(field)].type);
    // Clears what an earlier field left in check; without a matching entry check stays untouched.
    check = TVChk{};
    check.Required = entry.required;
    check.HasDefault = entry.has_default;
    check.HasMin = entry.has_min;
    check.HasMax = entry.has_max;
    if (check.HasDefault) check.DefValue = ValidityValueText(entry.default_value, type);
    if (check.HasMin) check.MinValue = ValidityValueText(entry.min, type);
    if (check.HasMax) check.MaxValue = ValidityValueText(entry.max, type);
    return true;
  }
  return false;
}
