/*
 * Converts between calendar dates, clock times, text and TDateTime, a double counting days from
 * 1899-12-30 with the time of day as its fraction. Decoding goes through to_stamp, which rounds to
 * milliseconds and rejects values outside years 1 to 9999; compose is its counterpart for joining
 * a day and a time. Formatting decodes a value once into date_parts and walks a picture that may
 * refer to other pictures in the format settings, while parsing runs a small scanner over the
 * text. The current time comes from a replaceable process-wide clock behind a mutex, which also
 * decides the year of dates typed without one and the century of two-digit years.
 */
#include "platform/rtl/DateTime.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Rounding.h"

namespace {

constexpr int kMSecsPerDay = 86400000;
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kUnixDateDelta = -25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the end. 1970-01-01 continues with y = 1969.
  y -= m <= 2;
  // Integer division truncates toward zero; the shift by 399 makes it round down for negative
  // years, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The 153 / 5 step reproduces the sequence of 31 and 30 day months: January
  // is month 10 here, and (153 * 10 + 2) / 5 = 306 for its first day.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For the latter date: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil over the same March-based eras. For z = 0 the steps are era 4, doe
// 135080, yoe 369, doy 306 and mp 10, giving day 1, month 1 and, with the year moved on for
// January, 1970.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before the division by 365; otherwise the last day of a four-year
  // cycle would count as the start of another year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// 0001-01-01 and 9999-12-31.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

// A date-time as whole day and milliseconds of the day. The time of a
// negative value counts from its day's start like a positive one's. A value
// outside years 1 to 9999 (or no number) is not valid and decodes to zeros.
struct stamp {
  int64_t day = 0;
  int ms = 0;
  bool valid = false;
};

stamp to_stamp(TDateTime v) {
  // The negated test also refuses NaN, for which both comparisons are false. The limits lie one
  // day further out because the fraction points away from zero: -693593.75 is still 0001-01-01, at
  // 18:00.
  if (!(v > kFirstDay - 1 && v < kLastDay + 1)) return {};
  // -1.25 splits into day -1 and a fraction of 0.25, which is 21600000 ms or 06:00.
  stamp s{static_cast<int64_t>(std::trunc(v)),
          static_cast<int>(Round(std::fabs(v - std::trunc(v)) * kMSecsPerDay)), true};
  if (s.ms >= kMSecsPerDay) {  // rounded up into the next day
    s.ms = 0;
    s.day += v < 0 ? -1 : 1;
  }
  return s;
}

// Joins day and time the way to_stamp splits them. Below zero the time is subtracted: day -1 at
// 06:00 is -1.25, whereas adding would give -0.75, a time on day 0.
TDateTime compose(TDateTime date, TDateTime time) {
  return date >= 0 ? date + time : date - time;
}

// ---- the clock ----

std::mutex clock_mutex;
// Null means the system clock. Read and written only under clock_mutex.
std::shared_ptr<const rtl::clock_function> clock_override;

TDateTime system_now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // tm_year counts from 1900 and tm_mon from 0. A leap second may arrive as 60, which the time
  // encoding refuses with an exception, so seconds stop at 59.
  return EncodeDateTime(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                        static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_hour),
                        static_cast<Word>(local.tm_min), static_cast<Word>(std::min(local.tm_sec, 59)),
                        static_cast<Word>(ms));
}

// Hands out a copy, so the caller runs the clock after the lock is released and a clock function
// may itself call set_clock. An empty function stands for the system clock.
rtl::clock_function current_clock() {
  std::lock_guard<std::mutex> lock(clock_mutex);
  return clock_override ? *clock_override : rtl::clock_function();
}

// ---- FormatDateTime ----

struct date_parts {
  Word year, month, day, hour, min, sec, msec, dow;
};

// Every part a picture can show, from one decoding of the value: a value
// outside the calendar has zeros in all of them, as DecodeDate, DecodeTime
// and DayOfWeek give it.
date_parts parts_of(TDateTime value) {
  date_parts p{};
  const stamp s = to_stamp(value);
  if (!s.valid) return p;
  int64_t y;
  unsigned m, d;
  civil_from_days(s.day + kUnixDateDelta, y, m, d);
  p.year = static_cast<Word>(y);
  p.month = static_cast<Word>(m);
  p.day = static_cast<Word>(d);
  p.hour = static_cast<Word>(s.ms / 3600000);
  p.min = static_cast<Word>(s.ms / 60000 % 60);
  p.sec = static_cast<Word>(s.ms / 1000 % 60);
  p.msec = static_cast<Word>(s.ms % 1000);
  // 1 is Sunday and 7 is Saturday, the order in which the day name arrays are indexed; 0 remains
  // for an invalid value.
  p.dow = static_cast<Word>((s.day + DateDelta) % 7 + 1);
  return p;
}

// Only s is lowered, so word has to be given in lower case.
bool starts_with_ci(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (rtl::ascii_lower(s[i + k]) != word[k]) return false;
  }
  return true;
}

// Position just after the quote that matches s[i], or the end of the text when the quote is never
// closed.
size_t quoted_end(std::string_view s, size_t i) {
  size_t close = s.find(s[i], i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

// Whether an am/pm specifier follows position i (hours then count to 12).
bool twelve_hour_from(std::string_view pic, size_t i) {
  while (i < pic.size()) {
    char c = pic[i];
    // Quoted text is skipped, so a literal 'am/pm' does not switch the hours to twelve.
    if (c == '"' || c == '\'') {
      i = quoted_end(pic, i);
      continue;
    }
    if (starts_with_ci(pic, i, "am/pm") || starts_with_ci(pic, i, "a/p") || starts_with_ci(pic, i, "ampm")) {
      return true;
    }
    ++i;
  }
  return false;
}

// The decimal digits of v, at least width of them with leading zeros; a
// number goes into the text in one piece.
void append_digits(std::string& out, unsigned v, size_t width) {
  // Ten digits hold the largest 32-bit unsigned value, 4294967295.
  char digits[10];
  char* const end = digits + sizeof(digits);
  char* first = end;
  // The body runs at least once, so 0 gives "0" and not an empty text.
  do {
    *--first = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  const size_t n = static_cast<size_t>(end - first);
  if (n < width) out.append(width - n, '0');
  out.append(first, n);
}

void two_digits(std::string& out, int v) {
  const char digits[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  out.append(digits, 2);
}

// Name number n (from 1); empty for the zeros of an invalid date.
template <size_t N>
const std::string& name_of(const std::array<std::string, N>& names, Word n) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string none;
  return n >= 1 && n <= N ? names[n - 1] : none;
}

// One specifier letter: the number as it is; two: with a leading zero.
void append_number(std::string& out, int v, size_t run) {
  if (run == 1) {
    append_digits(out, static_cast<unsigned>(v), 1);
  } else {
    two_digits(out, v);
  }
}

// Upper-case when the picture wrote the first letter upper-case, as written
// otherwise; "am/pm" and "a/p" show their words in the picture's case.
std::string in_case_of(std::string_view written, std::string_view word) {
  std::string r(word);
  // Works letter by letter: "Pm" in the picture shows "Pm" in the afternoon.
  for (size_t k = 0; k < r.size() && k < written.size(); ++k) {
    r[k] = rtl::is_ascii_upper(written[k]) ? rtl::ascii_upper(r[k]) : rtl::ascii_lower(r[k]);
  }
  return r;
}

void format_picture(std::string& out, std::string_view pic, const date_parts& p, TDateTime value,
                    const TFormatSettings& fs, int depth) {
  // The caller's picture is depth 0 and may lead through two more levels. A short date format that
  // itself contains "ddddd" therefore ends here instead of recursing without limit.
  if (depth > 2) return;  // pictures that name each other
  char last_token = 0;
  size_t i = 0;
  while (i < pic.size()) {
    char c = pic[i];
    char up = rtl::ascii_upper(c);
    // Length of the run of this letter regardless of case. Branches below reduce it when a
    // specifier is shorter, and the letters left over are read as a new specifier.
    size_t run = 1;
    while (i + run < pic.size() && rtl::ascii_upper(pic[i + run]) == up) ++run;
    switch (up) {
      case '"':
      case '\'': {
        size_t end = quoted_end(pic, i);
        // Tells a closing quote from an unclosed one. A lone quote at the end has end == i + 1, so
        // it is not taken for its own partner and an empty text is added.
        size_t inner_end = end > i + 1 && pic[end - 1] == c ? end - 1 : end;
        out.append(pic.substr(i + 1, inner_end - i - 1));
        i = end;
        continue;
      }
      case 'Y':
        if (run <= 2) {
          two_digits(out, p.year % 100);
        } else {
          append_digits(out, p.year, 4);
        }
        break;
      case 'M':
        // After an hour, "m" and "mm" mean minutes: in "hh:mm" the second pair shows minutes, in
        // "dd.mm" the month. Three or more letters are a month name even after an hour.
        if (last_token == 'H' && run <= 2) {
          append_number(out, p.min, run);
        } else if (run == 1) {
          append_digits(out, p.month, 1);
        } else if (run == 2) {
          two_digits(out, p.month);
        } else if (run == 3) {
          out += name_of(fs.ShortMonthNames, p.month);
        } else {
          run = 4;
          out += name_of(fs.LongMonthNames, p.month);
        }
        break;
      case 'D':
        if (run == 1) {
          append_digits(out, p.day, 1);
        } else if (run == 2) {
          two_digits(out, p.day);
        } else if (run == 3) {
          out += name_of(fs.ShortDayNames, p.dow);
        } else if (run == 4) {
          out += name_of(fs.LongDayNames, p.dow);
        } else if (run == 5) {
          format_picture(out, fs.ShortDateFormat, p, value, fs, depth + 1);
        } else {
          run = 6;
          format_picture(out, fs.LongDateFormat, p, value, fs, depth + 1);
        }
        break;
      case 'H': {
        run = std::min<size_t>(run, 2);
        int h = p.hour;
        // The search starts behind the hour letters and covers only this picture. With a marker,
        // 15 shows as 3, and both 0 and 12 show as 12.
        if (twelve_hour_from(pic, i + run)) {
          h %= 12;
          if (h == 0) h = 12;
        }
        append_number(out, h, run);
        break;
      }
      case 'N':
        run = std::min<size_t>(run, 2);
        append_number(out, p.min, run);
        break;
      case 'S':
        run = std::min<size_t>(run, 2);
        append_number(out, p.sec, run);
        break;
      case 'Z':
        // Three letters pad to three digits: 7 ms shows as "007".
        if (run >= 3) {
          run = 3;
          out.push_back(static_cast<char>('0' + p.msec / 100));
          two_digits(out, p.msec % 100);
        } else {
          run = 1;
          append_digits(out, p.msec, 1);
        }
        break;
      case 'T':
        run = std::min<size_t>(run, 2);
        format_picture(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, value, fs, depth + 1);
        break;
      case 'C':
        run = 1;
        format_picture(out, fs.ShortDateFormat, p, value, fs, depth + 1);
        // At exactly midnight only the date is shown.
        if (p.hour != 0 || p.min != 0 || p.sec != 0 || p.msec != 0) {
          out.push_back(' ');
          format_picture(out, fs.LongTimeFormat, p, value, fs, depth + 1);
        }
        break;
      case 'A':
        if (starts_with_ci(pic, i, "am/pm")) {
          run = 5;
          // Takes the half of the specifier that applies, so its case can be copied: from hour 12
          // on, the two letters after the slash.
          out += in_case_of(pic.substr(i + (p.hour >= 12 ? 3 : 0), 2), p.hour >= 12 ? "pm" : "am");
        } else if (starts_with_ci(pic, i, "a/p")) {
          run = 3;
          out += in_case_of(pic.substr(i + (p.hour >= 12 ? 2 : 0), 1), p.hour >= 12 ? "p" : "a");
        } else if (starts_with_ci(pic, i, "ampm")) {
          run = 4;
          out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
        } else {
          // An "a" that starts no marker is plain text. Only one character is consumed, since the
          // next "a" of the run may start one.
          out.push_back(c);
          ++i;
          continue;
        }
        break;
      case '/':
      case ':':
        // Separators are no specifiers: "hh:mm" still shows minutes.
        out.push_back(up == '/' ? fs.DateSeparator : fs.TimeSeparator);
        ++i;
        continue;
      default:
        // Other characters go over as written, in their own case.
        out.append(pic.substr(i, run));
        i += run;
        continue;
    }
    // Reached by specifiers only. Separators, quoted and plain text continue the loop earlier, so
    // "hh 'h' mm" still remembers the hour.
    last_token = up;
    i += run;
  }
}

// ---- parsing ----

struct scanner {
  std::string_view s;
  size_t pos = 0;

  void blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool at_end() {
    blanks();
    return pos >= s.size();
  }
  // Up to four digits; `digits` tells how many were read.
  bool number(int& value, int& digits) {
    blanks();
    value = 0;
    digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // A fifth digit makes the whole number fail instead of splitting it in two.
      if (++digits > 4) return false;
      value = value * 10 + (s[pos++] - '0');
    }
    return digits > 0;
  }
  bool ch(char c) {
    blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    blanks();
    // An empty word never matches; otherwise an empty AM or PM text in the settings would turn
    // every time into a twelve-hour one.
    if (w.empty() || pos + w.size() > s.size()) return false;
    for (size_t k = 0; k < w.size(); ++k) {
      if (rtl::ascii_upper(s[pos + k]) != rtl::ascii_upper(w[k])) {
        return false;
      }
    }
    pos += w.size();
    return true;
  }
};

// Positions of day, month and year in the short date format (0, 1, 2).
struct date_order {
  int day = 0, month = 1, year = 2;
};

date_order order_of(const TFormatSettings& fs) {
  std::string seen;
  for (char c : fs.ShortDateFormat) {
    char up = rtl::ascii_upper(c);
    // Only the first appearance of a letter counts: "mm/dd/yyyy" leaves "MDY", so month is 0, day
    // 1 and year 2.
    if ((up == 'D' || up == 'M' || up == 'Y') && seen.find(up) == std::string::npos) seen.push_back(up);
  }
  // A format lacking one of the three letters falls back to day, month, year.
  if (seen.size() != 3) return {};
  date_order o;
  for (int k = 0; k < 3; ++k) {
    (seen[static_cast<size_t>(k)] == 'D' ? o.day : seen[static_cast<size_t>(k)] == 'M' ? o.month : o.year) = k;
  }
  return o;
}

int window_year(int year, const TFormatSettings& fs) {
  int current = YearOf(Date());
  int threshold = current - fs.TwoDigitYearCenturyWindow;
  // Without a window the year belongs to the current century.
  if (fs.TwoDigitYearCenturyWindow <= 0) return year + current / 100 * 100;
  // The result lies between threshold and threshold + 99. In 2024 with a window of 50 the
  // threshold is 1974: 80 becomes 1980, while 30 first becomes 1930 and then 2030.
  year += threshold / 100 * 100;
  if (year < threshold) year += 100;
  return year;
}

bool scan_date(scanner& sc, const TFormatSettings& fs, TDateTime& value) {
  int n[3] = {0, 0, 0};
  int len[3] = {0, 0, 0};
  if (!sc.number(n[0], len[0]) || !sc.ch(fs.DateSeparator) || !sc.number(n[1], len[1])) return false;
  const date_order o = order_of(fs);
  int year, month, day;
  // A second separator demands a third number, so "1.2." is refused.
  if (sc.ch(fs.DateSeparator)) {
    if (!sc.number(n[2], len[2])) return false;
    year = n[o.year];
    month = n[o.month];
    day = n[o.day];
    // Digits typed decide, not the value: "24" goes through the window, "0024" stays the year 24.
    if (len[o.year] <= 2) year = window_year(year, fs);
  } else {
    // Without a year: day and month in their order in the format.
    bool day_first = o.day < o.month;
    day = n[day_first ? 0 : 1];
    month = n[day_first ? 1 : 0];
    year = YearOf(Date());
  }
  // Ranges are checked here; a 29 February typed without a year fails when the current year is not
  // a leap year.
  return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), value);
}

bool scan_time(scanner& sc, const TFormatSettings& fs, TDateTime& value) {
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.number(hour, len)) return false;
  bool has_minutes = false;
  if (sc.ch(fs.TimeSeparator)) {
    if (!sc.number(min, len)) return false;
    has_minutes = true;
    if (sc.ch(fs.TimeSeparator)) {
      if (!sc.number(sec, len)) return false;
      if (sc.ch('.') && !sc.number(msec, len)) return false;
    }
  }
  bool pm = false;
  bool twelve = false;
  // Tries the marker of the settings first, then the fixed "AM"; once one has matched, the
  // remaining ones, PM included, are not tried.
  for (const std::string& am : {fs.TimeAMString, std::string("AM")}) {
    if (!twelve && sc.word(am)) twelve = true;
  }
  for (const std::string& p : {fs.TimePMString, std::string("PM")}) {
    if (!twelve && sc.word(p)) twelve = pm = true;
  }
  // A bare number is no time: "7" is refused, while "7:00" and "7 am" are accepted.
  if (!has_minutes && !twelve) return false;
  if (twelve) {
    if (hour < 1 || hour > 12) return false;
    // 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15.
    hour = hour % 12 + (pm ? 12 : 0);
  }
  return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min), static_cast<Word>(sec),
                       static_cast<Word>(msec), value);
}

bool try_time(std::string_view text, const TFormatSettings& fs, TDateTime& value) {
  scanner sc{text};
  TDateTime t;
  // The whole text has to be used up. The caller's value is written only on success.
  if (!scan_time(sc, fs, t) || !sc.at_end()) return false;
  value = t;
  return true;
}

[[noreturn]] void invalid(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  static constexpr Word kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // No days for an impossible month, which lets TryEncodeDate reject it through its day check
  // alone.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

Word DaysInMonth(TDateTime value) { return DaysInAMonth(YearOf(value), MonthOf(value)); }

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value) {
  if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month)) return false;
  // 1970-01-01 is Unix day 0 and becomes 25569. On failure value stays untouched.
  value = static_cast<double>(days_from_civil(year, month, day) - kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  const stamp s = to_stamp(value);
  if (!s.valid) {
    year = month = day = 0;
    return;
  }
  int64_t y;
  unsigned m, d;
  civil_from_days(s.day + kUnixDateDelta, y, m, d);
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(d);
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value) {
  if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
  // 18:00 is 64800000 of 86400000 ms, or 0.75. The double factors keep the sum out of integer
  // arithmetic.
  value = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
  return v;
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  // An invalid value carries 0 ms, so all four parts come out as zero.
  int ms = to_stamp(value).ms;
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
  return compose(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min,
                    Word& sec, Word& msec) {
  // Both calls round through to_stamp and so agree on the day: 1.9999999999 decodes as 1900-01-01
  // at 00:00, not as the day before at midnight.
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

Word DayOfWeek(TDateTime value) {
  const stamp s = to_stamp(value);
  return s.valid ? static_cast<Word>((s.day + DateDelta) % 7 + 1) : 0;
}

Word DayOfTheWeek(TDateTime value) {
  const Word dow = DayOfWeek(value);
  // Moves the start of the week from Sunday to Monday: 1 becomes 7, 2 becomes 1 and 7 becomes 6.
  // The 0 of an invalid value is kept.
  return dow ? static_cast<Word>((dow + 5) % 7 + 1) : 0;
}

Word YearOf(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  return y;
}

Word MonthOf(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  return m;
}

Word DayOf(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  return d;
}

Word HourOf(TDateTime value) { return static_cast<Word>(to_stamp(value).ms / 3600000); }
Word HourOfTheDay(TDateTime value) { return HourOf(value); }
Word MinuteOf(TDateTime value) { return static_cast<Word>(to_stamp(value).ms / 60000 % 60); }
Word SecondOf(TDateTime value) { return static_cast<Word>(to_stamp(value).ms / 1000 % 60); }
Word MilliSecondOf(TDateTime value) { return static_cast<Word>(to_stamp(value).ms % 1000); }

// An invalid value has year 0, which EncodeDate refuses with EConvertError; DayOfTheYear passes
// that exception on.
TDateTime StartOfTheYear(TDateTime value) { return EncodeDate(YearOf(value), 1, 1); }

Word DayOfTheYear(TDateTime value) {
  // The added 1 makes 1 January day 1.
  return static_cast<Word>(to_stamp(value).day - static_cast<int64_t>(StartOfTheYear(value)) + 1);
}

TDateTime DateOf(TDateTime value) {
  const stamp s = to_stamp(value);
  // Uses the rounded day, so a time that rounds up to midnight moves the date here just as TimeOf
  // turns it into 0.
  return s.valid ? static_cast<double>(s.day) : std::trunc(value);
}

TDateTime TimeOf(TDateTime value) { return to_stamp(value).ms / MSecsPerDay; }

TDateTime IncMonth(TDateTime value, int months) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  // Months are counted through from year 0, with January as 0, so the year carries by itself.
  // January 2024 less one month is 24287, which is 2023 and remainder 11, December.
  int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
  Word year = static_cast<Word>(total / 12);
  Word month = static_cast<Word>(total % 12 + 1);
  // The day is cut to the length of the target month: 31 January 2024 plus one month is 29
  // February.
  Word day = std::min(d, DaysInAMonth(year, month));
  return compose(EncodeDate(year, month, day), TimeOf(value));
}

TDateTime IncDay(TDateTime value, int days) { return value + days; }

TDateTime Now() {
  rtl::clock_function clock = current_clock();
  return clock ? clock() : system_now();
}

TDateTime Date() { return DateOf(Now()); }

// Date and Time each read the clock anew, so a pair of calls can straddle midnight; take both
// parts from one Now value where they must belong together.
TDateTime Time() { return TimeOf(Now()); }

namespace {

// A short date picture of two-digit day and month and four-digit year
// between two separators ("dd.mm.yyyy", "dd/mm/yyyy"), in any case: the
// separators as format_picture shows them, or nothing for another picture.
// Lists and results show dates by the thousand; this picture needs no
// reading letter by letter.
std::optional<std::array<char, 2>> plain_date_separators(const TFormatSettings& fs) {
  const std::string_view pic = fs.ShortDateFormat;
  const auto letters = [&](size_t at, std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k)
      if (rtl::ascii_lower(pic[at + k]) != word[k]) return false;
    return true;
  };
  // The length is tested first because letters indexes the picture without a bounds check.
  if (pic.size() != 10 || !letters(0, "dd") || !letters(3, "mm") || !letters(6, "yyyy")) return std::nullopt;
  std::array<char, 2> shown{};
  for (const size_t at : {size_t{2}, size_t{5}}) {
    const char c = pic[at];
    // A letter or digit between the groups could be a specifier or lengthen a run, and a quote
    // opens literal text; such pictures are left to format_picture.
    const bool literal = !std::isalnum(static_cast<unsigned char>(c)) && c != '"' && c != '\'';
    if (!literal) return std::nullopt;
    shown[at == 2 ? 0 : 1] = c == '/' ? fs.DateSeparator : c == ':' ? fs.TimeSeparator : c;
  }
  return shown;
}

}  // namespace

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
  const auto separators = plain_date_separators(fs);
  // "ddddd" stands for the short date format, so both ways must show the same text. An invalid
  // value with "dd.mm.yyyy" gives "00.00.0000" in either.
  if (!separators) return FormatDateTime("ddddd", value, fs);
  const date_parts p = parts_of(value);
  std::string out;
  out.reserve(10);
  two_digits(out, p.day);
  out.push_back((*separators)[0]);
  two_digits(out, p.month);
  out.push_back((*separators)[1]);
  append_digits(out, p.year, 4);
  return out;
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("tt", value, fs);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("c", value, fs);
}

std::string FormatDateTime(std::string_view picture, TDateTime value, const TFormatSettings& fs) {
  const date_parts p = parts_of(value);
  std::string out;
  // An empty picture counts as "c", the short date followed by the time unless it is midnight.
  format_picture(out, picture.empty() ? std::string_view("c") : picture, p, value, fs, 0);
  return out;
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  scanner sc{text};
  TDateTime d;
  if (!scan_date(sc, fs, d) || !sc.at_end()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  return try_time(text, fs, value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  scanner sc{text};
  TDateTime d, t = 0;
  if (scan_date(sc, fs, d)) {
    // A date alone means midnight, as t is still 0. Once a date has been read, a faulty rest fails
    // the whole text.
    if (sc.at_end() || (scan_time(sc, fs, t) && sc.at_end())) {
      value = compose(d, t);
      return true;
    }
    return false;
  }
  // Starts over from the beginning, since the failed date scan has already moved its scanner. A
  // time alone yields a value on day 0.
  return try_time(text, fs, value);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(text, v, fs)) invalid(text, "date");
  return v;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(text, v, fs)) invalid(text, "time");
  return v;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, fs)) invalid(text, "date and time");
  return v;
}

TDateTime StrToDateDef(std::string_view text, TDateTime fallback, const TFormatSettings& fs) {
  TDateTime v;
  // The fallback also covers well-formed dates that do not exist, such as 31 February.
  return TryStrToDate(text, v, fs) ? v : fallback;
}

namespace rtl {

void set_clock(clock_function clock) {
  std::lock_guard<std::mutex> lock(clock_mutex);
  // An empty function is stored as null, which brings back the system clock; reset_clock relies on
  // this.
  clock_override = clock ? std::make_shared<const clock_function>(std::move(clock)) : nullptr;
}

void reset_clock() { set_clock(nullptr); }

scoped_clock::scoped_clock(TDateTime fixed) : scoped_clock(clock_function([fixed] { return fixed; })) {}

// The clock in force is saved before the new one replaces it. The clock is process-wide, so other
// threads see the change, and nested scopes have to end in reverse order for each to restore the
// right one.
scoped_clock::scoped_clock(clock_function clock) : previous_(current_clock()) {
  set_clock(std::move(clock));
}

scoped_clock::~scoped_clock() { set_clock(std::move(previous_)); }

void scoped_clock::set(TDateTime fixed) {
  // Leaves previous_ alone, so the destructor still restores the clock from before the scope.
  set_clock([fixed] { return fixed; });
}

}  // namespace rtl
