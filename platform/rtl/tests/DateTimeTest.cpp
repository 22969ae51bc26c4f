/*
 * Checks the date and time functions on known values: encoding and decoding, calendar arithmetic,
 * text output by picture, parsing, and the replaceable clock. A TDateTime here is a day count from
 * 30 December 1899 with the time of day as its fraction, so many expected values are plain
 * numbers. The formatting tests run tables of pictures against expected text, partly as
 * parameterised tests. Parsing tests share a fixture that holds the clock still, because short
 * dates take their year from it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateTime.h"

namespace {

// The loop covers both ends of the calendar, 1 January of year 1 (-693593) and 31 December 9999
// (2958465), and the days around day zero. 60 is 28 February 1900 and 61 is 1 March, as 1900 was
// no leap year.
TEST(Calendar, EncodeDecodeRoundTrip) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  for (TDateTime d : {-693593.0, -1.0, 0.0, 59.0, 60.0, 61.0, 45356.0, 2958465.0}) {
    Word y, m, day;
    DecodeDate(d, y, m, day);
    EXPECT_EQ(EncodeDate(y, m, day), d);
  }
  Word y, m, d;
  DecodeDate(EncodeDate(2000, 2, 29) + 0.75, y, m, d);
  // Packs the three parts into one number so that a single check covers them; the 0.75 added above
  // must not move the day.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
}

// The table holds missing leap days, months and days out of range, and the years just outside 1 to
// 9999.
TEST(Calendar, InvalidDatesAndTimes) {
  struct {
    Word y, m, d;
  } bad[] = {{2023, 2, 29}, {2100, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}};
  for (const auto& b : bad) {
    // 7 is a marker: a refused date must leave the output variable as it was.
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, v));
    EXPECT_EQ(v, 7);
    try {
      EncodeDate(b.y, b.m, b.d);
      // Reached only if EncodeDate did not throw, which has to fail the test.
      FAIL();
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  // Each call has one part at the first value past its range: hour 24, minute 60, millisecond
  // 1000.
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);
}

TEST(Calendar, TimeParts) {
  TDateTime t = EncodeTime(13, 45, 30, 250);
  Word h, n, s, ms;
  DecodeTime(t, h, n, s, ms);
  // 130000000 for the hour, 4500000 for the minutes, 30000 for the seconds and 250 milliseconds
  // add up to the expected number.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // A hair before midnight rounds into the next day, not to hour 24.
  TDateTime almost = EncodeDate(2024, 12, 31) + 0.9999999999;
  // The value lies about 9 microseconds before midnight, less than half a millisecond, so hour and
  // year must both come from the rounded value.
  EXPECT_EQ(HourOf(almost), 0);
  EXPECT_EQ(YearOf(almost), 2025);
  // Negative values: the day counts toward zero, the time from its start.
  DecodeTime(-1.25, h, n, s, ms);
  // -1.25 is day -1, 29 December 1899, plus a quarter of a day, hence 6 o'clock and not 18.
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DayOf(-1.25), 29);
}

// The first two values are one day beyond either end of the calendar; the others are far too
// large, infinite or not a number.
TEST(Calendar, ValuesOutsideTheCalendarDecodeToZeros) {
  for (TDateTime v : {-693594.0, 2958466.0, 1e300, -1e300, std::nan(""), HUGE_VAL}) {
    // Starting at 1 shows that the decoder really writes zeros and does not just leave its outputs
    // alone.
    Word y = 1, m = 1, d = 1, h = 1, n = 1, s = 1, ms = 1;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    EXPECT_EQ(y + m + d + h + n + s + ms, 0) << v;
    EXPECT_EQ(DayOfWeek(v), 0);
    // Day and month names come out empty while numbers keep their width, which leaves the leading
    // blank and the double blank in the expected text.
    EXPECT_EQ(FormatDateTime("dddd dd mmmm yyyy hh:nn", v), " 00  0000 00:00");
  }
  EXPECT_EQ(YearOf(EncodeDate(9999, 12, 31) + 0.5), 9999);
  EXPECT_EQ(YearOf(EncodeDate(1, 1, 1)), 1);
}

TEST(Calendar, WeekdaysLeapYearsMonths) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 9)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(0), 7);                       // 1899-12-30 was a Saturday
  // DayOfTheWeek counts from Monday as 1, DayOfWeek from Sunday as 1, so the same Sunday is 7 here
  // and 1 above.
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 3)), 7);
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 4)), 1);
  // 2000 is a leap year as a multiple of 400; 2100 is divisible by 100 but not by 400 and is not.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(EncodeDate(2024, 4, 10)), 30);
  EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31)), 366);
  EXPECT_EQ(StartOfTheYear(EncodeDate(2024, 5, 6) + 0.5), EncodeDate(2024, 1, 1));
}

// A day the target month lacks becomes its last day, in both directions: 31 January and 31 March
// 2024 both reach 29 February. Going back 13 months from January 2024 crosses two year ends to
// December 2022.
TEST(Calendar, IncMonthClipsToMonthEnd) {
  struct {
    Word y, m, d;
    int months;
    Word ey, em, ed;
  } cases[] = {{2024, 1, 31, 1, 2024, 2, 29}, {2023, 1, 31, 1, 2023, 2, 28}, {2024, 3, 31, -1, 2024, 2, 29},
               {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -13, 2022, 12, 15}, {2024, 5, 31, 12, 2025, 5, 31}};
  for (const auto& c : cases) {
    // The quarter day must survive the move. It is exact in binary, so the results can be compared
    // without tolerance.
    TDateTime r = IncMonth(EncodeDate(c.y, c.m, c.d) + 0.25, c.months);
    EXPECT_EQ(r, EncodeDate(c.ey, c.em, c.ed) + 0.25) << c.y << "-" << c.m << "-" << c.d << " " << c.months;
  }
}

struct picture_case {
  const char* picture;
  const char* expected;
};

// Each entry of the table below runs as a test of its own, so one wrong picture does not hide the
// others.
class FormatDateTimeTest : public testing::TestWithParam<picture_case> {};

// Tuesday, 5 March 2024, 14:07:09.045
TEST_P(FormatDateTimeTest, Picture) {
  TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(FormatDateTime(GetParam().picture, v), GetParam().expected) << GetParam().picture;
}

// The fixed value has one-digit day, month, minute and second, which tells "d" from "dd", and an
// afternoon hour for the twelve-hour forms. "/" prints the date separator, quoted text is copied,
// an unclosed quote is tolerated, and an empty picture acts like "c". In "hh dd.mm" the day
// between them makes "mm" the month again.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatDateTimeTest,
    testing::Values(picture_case{"dd.mm.yyyy", "05.03.2024"}, picture_case{"d.m.yy", "5.3.24"},
                    picture_case{"DD.MM.YYYY", "05.03.2024"}, picture_case{"yyyymmdd", "20240305"},
                    picture_case{"yyyy-mm-dd", "2024-03-05"}, picture_case{"dd/mm/yyyy", "05.03.2024"},
                    picture_case{"hh:nn:ss", "14:07:09"}, picture_case{"h:n:s", "14:7:9"},
                    picture_case{"hh:mm", "14:07"},  // m after h is minutes
                    picture_case{"hh dd.mm", "14 05.03"}, picture_case{"zzz|z", "045|45"},
                    picture_case{"ddd dddd", "Di Dienstag"}, picture_case{"mmm mmmm", "Mrz M\xC3\xA4rz"},
                    picture_case{"ddddd", "05.03.2024"}, picture_case{"dddddd", "Dienstag, 5. M\xC3\xA4rz 2024"},
                    picture_case{"t|tt", "14:07|14:07:09"}, picture_case{"c", "05.03.2024 14:07:09"},
                    picture_case{"h:nn am/pm", "2:07 pm"}, picture_case{"h:nn AM/PM", "2:07 PM"},
                    picture_case{"hh a/p", "02 p"}, picture_case{"\"Datum: \"dd.mm.", "Datum: 05.03."},
                    picture_case{"'dd' dd", "dd 05"}, picture_case{"yyyy\"", "2024"},
                    picture_case{"", "05.03.2024 14:07:09"}));

// Values at the edges of the calendar and of the day: every part of one
// text comes from the same rounding of the value, short years keep their
// leading zeros, single letters show numbers of any width.
TEST(DateText, PicturesOfValuesAtTheEdges) {
  // The 9999 row must keep its 999 milliseconds, as rounding up would leave the calendar. In the
  // row after it, date, time and weekday must all move on to 1 January 2025.
  const struct {
    TDateTime value;
    const char* picture;
    const char* expected;
  } cases[] = {
      {EncodeDate(24, 1, 1), "d.m.yyyy|yy|y", "1.1.0024|24|24"},
      {EncodeDate(1, 1, 1), "dd.mm.yyyy dddd", "01.01.0001 Montag"},
      {EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999), "yyyy-mm-dd hh:nn:ss.zzz|z",
       "9999-12-31 23:59:59.999|999"},
      {EncodeDate(2024, 12, 31) + 0.9999999999, "dd.mm.yyyy hh:nn:ss.zzz ddd", "01.01.2025 00:00:00.000 Mi"},
      {-1.25, "d.m.yyyy h:n:s z dddd", "29.12.1899 6:0:0 0 Freitag"},
      {EncodeTime(0, 0, 0, 5), "z|zzz|ddddd", "5|005|30.12.1899"},
      {EncodeDate(2026, 10, 31) + EncodeTime(21, 5, 7, 80), "c|d.m.|h:n:s|z", "31.10.2026 21:05:07|31.10.|21:5:7|80"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.picture, c.value), c.expected) << c.picture;
}

TEST(DateText, ShortForms) {
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 0, 0)), "09:05:00");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05.03.2024");  // midnight: no time
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0)), "05.03.2024 00:00:01");
  EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(12, 0, 0, 0) + EncodeTime(0, 0, 0, 0)), "12:00");
  // The twelve-hour clock has no hour 0, so half past midnight shows 12.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
}

// DateToStr shows what the short date picture shows, whichever picture the
// settings hold: two-digit pictures with any separator ('/' the date
// separator) and others, on dates inside and outside the calendar.
TEST(DateText, DateToStrShowsTheShortDatePicture) {
  const char* const pictures[] = {"dd.mm.yyyy", "DD-MM-YYYY", "dd/mm/yyyy", "dd mm yyyy", "d.m.yyyy",
                                  "yyyy-mm-dd", "dd.mm.yy",   "ddxmmxyyyy", "dd'mm'yyyy", "dd:mm:yyyy"};
  const TDateTime values[] = {EncodeDate(2024, 3, 5), EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31), -700000.0,
                              EncodeDate(2024, 12, 31) + 0.9999999999};
  for (const char* picture : pictures) {
    TFormatSettings fs;
    fs.ShortDateFormat = picture;
    // "#" occurs in none of the pictures, so it can reach the output only through "/".
    fs.DateSeparator = '#';
    for (const TDateTime value : values)
      EXPECT_EQ(DateToStr(value, fs), FormatDateTime("ddddd", value, fs)) << picture << " " << value;
  }
  // The loop above compares two functions that could be wrong in the same way, so one result is
  // also checked against fixed text.
  TFormatSettings slashes;
  slashes.ShortDateFormat = "dd/mm/yyyy";
  slashes.DateSeparator = '-';
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), slashes), "05-03-2024");
}

// The clock stands at 13 December 2026 for these tests. GoogleTest builds a new fixture for each
// of them, so the clock is set before the body runs and released after it.
class DateParse : public testing::Test {
 protected:
  rtl::scoped_clock clock_{EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0)};
};

// "5.3" takes the year 2026 from the clock. Two-digit years fall between 50 years back and 49
// ahead: 76 becomes 1976 and 75 becomes 2075, while "0024" with four digits stays the year 24.
TEST_F(DateParse, AcceptsShortDates) {
  struct {
    const char* text;
    Word y, m, d;
  } cases[] = {{"05.03.2024", 2024, 3, 5}, {"5.3.2024", 2024, 3, 5}, {" 5 . 3 . 2024 ", 2024, 3, 5},
               {"5.3", 2026, 3, 5}, {"29.2.24", 2024, 2, 29}, {"1.1.76", 1976, 1, 1},
               {"1.1.75", 2075, 1, 1}, {"1.1.0024", 24, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(StrToDate(c.text), EncodeDate(c.y, c.m, c.d)) << c.text;
  }
}

// Besides wrong separators and stray characters, this covers well-formed dates that do not exist,
// such as 31.4.2024, a trailing dot although "5.3" alone is accepted, and a date followed by a
// time.
TEST_F(DateParse, RejectsMalformedDates) {
  for (const char* bad : {"", "5.3.", "2024-03-05", "31.4.2024", "29.2.2023", "5/3/2024", "05.03.2024x",
                          "a.b.c", "5..3.2024", "12345.3.2024", "05.03.2024 12:00"}) {
    try {
      StrToDate(bad);
      FAIL() << "accepted " << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid date");
    }
    // The same texts must give the default instead of an exception.
    EXPECT_EQ(StrToDateDef(bad, -1), -1);
  }
}

TEST_F(DateParse, TimesAndDateTimes) {
  EXPECT_DOUBLE_EQ(StrToTime("13:45"), EncodeTime(13, 45, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("13:45:30"), EncodeTime(13, 45, 30, 0));
  EXPECT_DOUBLE_EQ(StrToTime("1:05 PM"), EncodeTime(13, 5, 0, 0));
  // 12 am is hour 0, so the result is 0 and not half a day.
  EXPECT_DOUBLE_EQ(StrToTime("12:00 am"), 0);
  EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024 13:45:30"), EncodeDateTime(2024, 3, 5, 13, 45, 30, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024"), EncodeDate(2024, 3, 5));
  // A time alone is accepted too and falls on day zero, leaving just the fraction.
  EXPECT_DOUBLE_EQ(StrToDateTime("13:45"), EncodeTime(13, 45, 0, 0));
  // "13" lacks minutes, "13 PM" is no twelve-hour time, and in the last text a valid date does not
  // excuse hour 25.
  for (const char* bad : {"25:00", "13", "13:60", "13:45:", "x", "13 PM", "05.03.2024 25:00"}) {
    EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
  }
  try {
    StrToTime("25:00");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
  }
}

// Clocks nest: the inner one hides the outer until its block ends, after which the outer value is
// back. set moves a running clock without a new object.
TEST(Clock, InjectedAndRestored) {
  const TDateTime fixed = EncodeDateTime(2024, 3, 5, 15, 30, 0, 0);
  {
    rtl::scoped_clock clock(fixed);
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(15, 30, 0, 0));
    {
      rtl::scoped_clock inner(EncodeDate(2000, 1, 1));
      EXPECT_EQ(Date(), EncodeDate(2000, 1, 1));
    }
    EXPECT_EQ(Now(), fixed);
    clock.set(fixed + 1);
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 6));
  }
  // Back on the system clock: some real day after the fixed one.
  EXPECT_GT(Now(), fixed);
}

}  // namespace
