/*
 * Pins the conversions between the platform's TDateTime and the engine's whole days and
 * milliseconds, then the reading of ISO texts, then the date pictures of TDateFormater. The two
 * day counts differ by 693594: the engine counts 0001-01-01 as day 1, while TDateTime has its zero
 * at 1899-12-30. A time of day runs from 0 to 86399999 milliseconds, and rounding beyond that must
 * carry into the day. Pictures are checked as tokens first and then for writing, reading, size and
 * data type.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/VDRDate.h"
#include "engine/foundation/VDRError.h"

namespace {

TEST(EngineDates, DayNumbersRoundTripAcrossTheCalendar) {
  struct Case {
    Word y, m, d;
    TVDRDate day;
  };
  // The rows cover both ends of the calendar, the zero day of TDateTime, a leap day, and 1900,
  // which is no leap year: 1900-03-01 lies 2 + 31 + 28 = 61 days after 1899-12-30, hence 693655.
  const Case cases[] = {
      {1, 1, 1, 1}, {1899, 12, 30, 693594}, {1900, 3, 1, 693655}, {2024, 2, 29, 738945}, {9999, 12, 31, 3652059},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    const TDateTime date = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(DateToVDRDate(date), c.day);
    EXPECT_EQ(VDRDateToDate(c.day), date);
    Word y, m, d;
    DecodeDate(VDRDateToDate(c.day), y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  EXPECT_EQ(VDRDateToDate(1), -693593.0);
}

TEST(EngineDates, TimesAndDateTimes) {
  EXPECT_EQ(TimeToVDRTime(0.5), 43200000);
  EXPECT_EQ(TimeToVDRTime(EncodeTime(23, 59, 59, 999)), 86399999);
  EXPECT_DOUBLE_EQ(VDRTimeToTime(43200000), 0.5);
  const TDateTime noon = EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 15, 250);
  const TVDRDateTime pair = DateTimeToVDRDateTime(noon);
  EXPECT_EQ(pair.Date, DateToVDRDate(EncodeDate(2024, 3, 5)));
  EXPECT_EQ(pair.Time, (12 * 3600 + 30 * 60 + 15) * 1000 + 250);
  EXPECT_DOUBLE_EQ(VDRDateTimeToDateTime(pair), noon);
  // Before 1899-12-30 the platform's fraction still counts forward from midnight.
  const TDateTime early = EncodeDateTime(1, 1, 1, 6, 0, 0, 0);
  // The value is -693593.25, where the whole part is the day and the fraction, taken without its
  // sign, is 06:00. Rounding down instead would give day 0 and 18:00.
  const TVDRDateTime earlyPair = DateTimeToVDRDateTime(early);
  EXPECT_EQ(earlyPair.Date, 1);
  EXPECT_EQ(earlyPair.Time, 6 * 3600 * 1000);
  EXPECT_DOUBLE_EQ(VDRDateTimeToDateTime(earlyPair), early);
  // The last millisecond of the calendar has to survive the way through floating point without
  // being rounded into the next day.
  const TVDRDateTime last{3652059, 86399999};
  EXPECT_EQ(DateTimeToVDRDateTime(VDRDateTimeToDateTime(last)).Date, last.Date);
  EXPECT_EQ(DateTimeToVDRDateTime(VDRDateTimeToDateTime(last)).Time, last.Time);
}

TEST(EngineDates, IsoTexts) {
  struct Case {
    const char* text;
    int kind;  // 0 date, 1 time, 2 timestamp
    bool accepted;
    TDateTime value;
  };
  const TDateTime march1 = EncodeDate(2024, 3, 1);
  const TDateTime t1345 = EncodeTime(13, 45, 0, 0);
  // Dates may use either separator and may carry one further character, but not two. Month and
  // year need their full number of digits, a time needs its seconds, and a timestamp needs its
  // time part.
  const Case cases[] = {
      {"2024-03-01", 0, true, march1},           {"2024/03/01", 0, true, march1},
      {"2024-03-01X", 0, true, march1},          {"2024-3-01", 0, false, 0},
      {"2024-03-01XY", 0, false, 0},             {"24-03-01", 0, false, 0},
      {"", 0, false, 0},                         {"13:45:00", 1, true, t1345},
      {"13:45", 1, false, 0},                    {"2024-03-01 13:45:00", 2, true, march1 + t1345},
      {"2024-03-01T13:45:00", 2, true, march1 + t1345}, {"2024-03-01", 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime v = -1;
    bool ok = false;
    if (c.kind == 0) ok = ISODateStrToDate(c.text, v);
    if (c.kind == 1) ok = ISOTimeStrToTime(c.text, v);
    if (c.kind == 2) ok = ISOTimeStampStrToDateTime(c.text, v);
    EXPECT_EQ(ok, c.accepted);
    if (ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
  TDateTime v = 0;
  // Text of the right shape with an impossible value throws, while text of the wrong shape gives
  // false. Callers have to be ready for both.
  EXPECT_THROW(ISODateStrToDate("2024-13-01", v), EConvertError);
  EXPECT_THROW(ISOTimeStrToTime("24:00:00", v), EConvertError);
}

std::vector<TDateFormatType> Types(const TDateFormater& f) {
  std::vector<TDateFormatType> out;
  for (const auto& t : f.Tokens()) out.push_back(t.TokenType);
  return out;
}

TEST(DatePictures, Tokens) {
  const TDateFormater ddmmyyyy("DD.MM.YYYY");
  EXPECT_EQ(Types(ddmmyyyy), (std::vector<TDateFormatType>{dfDD, dfText, dfMM, dfText, dfYYYY}));
  EXPECT_EQ(ddmmyyyy.Tokens()[1].Text, ".");
  EXPECT_EQ(Types(TDateFormater("MONTH")), std::vector<TDateFormatType>{dfMONTH});
  const TDateFormater lower("mm");
  EXPECT_EQ(Types(lower), std::vector<TDateFormatType>{dfMM});
  // The token keeps the text as written, although its type is found without regard to case.
  EXPECT_EQ(lower.Tokens()[0].Text, "mm");
  // A quoted Q is plain text and not the quarter. The blank after it stays a token of its own, as
  // neighbouring texts are not joined.
  EXPECT_EQ(Types(TDateFormater("'Q' Q")), (std::vector<TDateFormatType>{dfText, dfText, dfQ}));
  EXPECT_EQ(Types(TDateFormater("HH24:NN")), (std::vector<TDateFormatType>{dfHH24, dfText, dfNN}));
  EXPECT_EQ(Types(TDateFormater("\"at\" HH12")), (std::vector<TDateFormatType>{dfText, dfText, dfHH12}));
  EXPECT_EQ(ddmmyyyy.DebugGetTotenList(), "1 <dfDD> = 'DD'\r\n2 <dfText>> = '.'\r\n3 <dfMM> = 'MM'\r\n"
                                          "4 <dfText>> = '.'\r\n5 <dfYYYY> = 'YYYY'\r\n");
}

TEST(DatePictures, TextForms) {
  const TDateTime march5 = EncodeDate(2024, 3, 5);
  struct Case {
    const char* picture;
    TDateTime value;
    const char* text;
  };
  // Day 65 is 31 + 29 + 5, and weekday 2 is a Tuesday, so the week counts from Monday as 1. HH
  // runs from 00 to 11, which is why noon is written as "00" and needs AMPM to differ from
  // midnight.
  const Case cases[] = {
      {"DD.MM.YYYY", march5, "05.03.2024"},
      {"D.M.YY", march5, "5.3.24"},
      {"DAY, DD. MONTH YEAR", march5, "Dienstag, 05. März 2024"},
      {"DDD MON", march5, "Di Mrz"},
      {"Q/RM/DY/DW", march5, "1/III/65/2"},
      {"HH:NN:SS", march5 + EncodeTime(13, 0, 0, 0), "01:00:00"},
      {"HH", march5 + EncodeTime(12, 0, 0, 0), "00"},
      {"HH24 H24 H12 H", march5 + EncodeTime(13, 5, 7, 0), "13 13 1 1"},
      {"N S AMPM", march5 + EncodeTime(12, 5, 7, 0), "5 7 PM"},
      {"AMPM", march5 + EncodeTime(11, 59, 0, 0), "AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(TDateFormater(c.picture).ToString(c.value), c.text);
  }
}

TEST(DatePictures, ReadingText) {
  struct Case {
    const char* picture;
    const char* text;
    TDateTime value;
  };
  // Two-digit years change century between 29, read as 2029, and 30, read as 1930. A quarter
  // without a month stands for its first month, so quarter 2 with day 10 is 10 April. A single D
  // or M takes one digit or two.
  const Case cases[] = {
      {"DD.MM.YYYY", "05.03.2024", EncodeDate(2024, 3, 5)},
      {"D.M.YYYY", "5.3.2024", EncodeDate(2024, 3, 5)},
      {"D.M.YYYY", "15.11.2024", EncodeDate(2024, 11, 15)},
      {"DD.MM.YY", "01.01.29", EncodeDate(2029, 1, 1)},
      {"DD.MM.YY", "01.01.30", EncodeDate(1930, 1, 1)},
      {"HH24:NN", "13:45", EncodeTime(13, 45, 0, 0)},
      {"HH:NN AMPM", "01:30 pm", EncodeTime(13, 30, 0, 0)},
      // Month names are skipped, so the date part is missing: day 0.
      {"DD MON YYYY", "05 Mrz 2024", 0},
      {"Q YYYY DD", "2 2024 10", EncodeDate(2024, 4, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_DOUBLE_EQ(TDateFormater(c.picture).ToDate(c.text), c.value);
  }
  try {
    (void)TDateFormater("HH:NN AMPM").ToDate("01:30 xm");
    // Reached only when nothing was thrown. An exception of another type would leave the handler
    // below unused and fail the test as well.
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "AM/PM word expected, but 'xm' found - Native error: 30129");
  }
  EXPECT_THROW((void)TDateFormater("DD.MM.YYYY").ToDate("aa.03.2024"), EConvertError);
  EXPECT_THROW((void)TDateFormater("DD.MM.YYYY").ToDate("31.02.2024"), EConvertError);
}

TEST(DatePictures, SizeAndDeclaredType) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetStringMaxSize(), 10);
  EXPECT_EQ(TDateFormater("DAY MONTH").GetStringMaxSize(), 22);
  // The type follows from the parts in the picture: time parts alone, date parts alone, or both. A
  // picture with neither also counts as a date with time.
  EXPECT_EQ(TDateFormater("HH24:NN").GetDataType(), aftTime);
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetDataType(), aftDate);
  EXPECT_EQ(TDateFormater("DD.MM.YYYY HH24").GetDataType(), aftDateTime);
  EXPECT_EQ(TDateFormater("'only text'").GetDataType(), aftDateTime);
}

}  // namespace

namespace {

TEST(EngineDates, TimeRoundingUpToMidnightMovesToTheNextDay) {
  // The moment is about 8.6 microseconds before midnight, so the nearest millisecond is 86400000,
  // which is no valid time of day. It has to become 0 on the following day.
  const TDateTime almost = EncodeDate(2024, 3, 5) + 0.9999999999;
  EXPECT_EQ(DateTimeToVDRDateTime(almost).Date, DateToVDRDate(EncodeDate(2024, 3, 6)));
  EXPECT_EQ(DateTimeToVDRDateTime(almost).Time, 0);
  EXPECT_EQ(TimeToVDRTime(almost), 0);
  // The value is -1.9999999999, which is just before midnight at the end of 1899-12-29. Going to
  // the next day here means moving towards zero, to 1899-12-30.
  const TDateTime early = EncodeDate(1899, 12, 29) - 0.9999999999;
  EXPECT_EQ(DateTimeToVDRDateTime(early).Date, VDRDateDelta);
  EXPECT_EQ(DateTimeToVDRDateTime(early).Time, 0);
}

}  // namespace

TEST(DateFormater, NamesOfMomentsOutsideTheCalendarAreEmpty) {
  const TDateFormater names("RM|MONTH|MON|DAY|DDD");
  // In engine days the two moments are 3693594, beyond the last day 3652059, and -6406, before day
  // 1. The five names become empty, only the four bars remain, and nothing is thrown.
  for (const TDateTime moment : {3.0e6, -7.0e5}) {
    EXPECT_EQ(names.ToString(moment), "||||") << moment;
  }
}
