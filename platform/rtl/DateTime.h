#pragma once
// TDateTime: days since 1899-12-30 plus the fraction of the day. Text forms
// use the fixed German settings unless others are passed. Date(), Now() and
// Time() come from a clock that tests can replace.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

using TDateTime = double;
using Word = uint16_t;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24.0 * 60 * 60 * 1000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr int DateDelta = 693594;

bool IsLeapYear(Word year);
// Days of `month` in `year`; 0 for a month outside 1..12.
Word DaysInAMonth(Word year, Word month);
Word DaysInMonth(TDateTime value);

// EConvertError "Invalid argument to date encode" for an impossible date
// (year outside 1..9999 included).
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value);
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
// EConvertError "Invalid argument to time encode" (hour 0..23, minute and
// second 0..59, msec 0..999).
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec,
                         Word msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour,
                    Word& min, Word& sec, Word& msec);

// Sunday 1 .. Saturday 7.
Word DayOfWeek(TDateTime value);
// Monday 1 .. Sunday 7.
Word DayOfTheWeek(TDateTime value);
Word YearOf(TDateTime value);
Word MonthOf(TDateTime value);
Word DayOf(TDateTime value);
Word HourOf(TDateTime value);
Word HourOfTheDay(TDateTime value);
Word MinuteOf(TDateTime value);
Word SecondOf(TDateTime value);
Word MilliSecondOf(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
// 1 for January 1.
Word DayOfTheYear(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// Same day `months` later (or earlier), clipped to the month's last day;
// the time of day is kept.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncDay(TDateTime value, int days = 1);

// Today at midnight, now, and the time of day now (local time).
TDateTime Date();
TDateTime Now();
TDateTime Time();

// Short date, long time, and both (the time left out at midnight).
std::string DateToStr(TDateTime value, const TFormatSettings& fs = rtl::format_settings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = rtl::format_settings());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = rtl::format_settings());

// Picture language: d dd ddd dddd ddddd dddddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":" for the
// settings' separators, '...' and "..." literal. "m" right after an hour
// is minutes.
std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const TFormatSettings& fs = rtl::format_settings());

// Day, month, year in the order of the short date format, separated by the
// date separator; a missing year is the current one, a two-digit year is
// windowed. EConvertError "'x' is not a valid date" etc. otherwise.
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = rtl::format_settings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = rtl::format_settings());
TDateTime StrToDateTime(std::string_view text,
                        const TFormatSettings& fs = rtl::format_settings());
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const TFormatSettings& fs = rtl::format_settings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const TFormatSettings& fs = rtl::format_settings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& fs = rtl::format_settings());
TDateTime StrToDateDef(std::string_view text, TDateTime fallback,
                       const TFormatSettings& fs = rtl::format_settings());

namespace rtl {

using clock_function = std::function<TDateTime()>;

// Replaces the clock behind Date/Now/Time (an empty function restores the
// system clock).
void set_clock(clock_function clock);
void reset_clock();

// Holds the clock at a fixed moment (or a function) for the scope's life.
class scoped_clock {
 public:
  explicit scoped_clock(TDateTime fixed);
  explicit scoped_clock(clock_function clock);
  ~scoped_clock();
  scoped_clock(const scoped_clock&) = delete;
  scoped_clock& operator=(const scoped_clock&) = delete;
  void set(TDateTime fixed);

 private:
  clock_function previous_;
};

}  // namespace rtl
