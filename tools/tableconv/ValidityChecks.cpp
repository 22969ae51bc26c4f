#include "tools/tableconv/ValidityChecks.h"

#include <cmath>
#include <cstring>

#include "platform/paradox/ParadoxTable.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

template <class T>
T value_of(const paradox::ValueBuffer& raw) {
  T v;
  std::memcpy(&v, raw.data(), sizeof v);
  return v;
}

// Day numbers count from 1 January of year 1, as the date fields do.
std::string date_text(int32_t days) {
  Word year, month, day;
  DecodeDate(static_cast<double>(days) - DateDelta, year, month, day);
  return Format("%d/%d/%d", {int64_t{month}, int64_t{day}, int64_t{year}});
}

// Hours past 11 show as hour - 12 with "PM".
std::string time_text(int64_t ms, const char* format_am, const char* format_pm, const std::string& date) {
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
      const double days = std::floor(stamp / kMsPerDay);
      return time_text(static_cast<int64_t>(stamp - days * kMsPerDay), "%d:%d:%d AM", "%d:%d:%d PM",
                       date_text(static_cast<int32_t>(days)) + " @ ");
    }
    default: return "";
  }
}

bool ReadValidityCheck(const TParadoxTable& table, int field, TVChk& check) {
  const auto& descriptors = table.Descriptors();
  if (field < 0 || field >= static_cast<int>(descriptors.size())) return false;
  for (const paradox::ValidityEntry& entry : paradox::read_validity_checks(table)) {
    if (entry.field_number != field + 1) continue;
    const int type = paradox::logical_type(descriptors[static_cast<size_t>(field)].type);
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
