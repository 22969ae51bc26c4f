// Amounts, entered numbers, dates, holidays and bank working days.

#include <gtest/gtest.h>

#include "app/data/D1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

TEST(Amounts, FormattingInTheGermanFormat) {
  company_fixture company;
  // Rates from 2002 are Euro; before that the base unit is shown as DM.
  const TDateTime dm = EncodeDate(2001, 6, 1);
  EXPECT_EQ(formfloat(1234.5, dm), "1.234,50 DM");
  EXPECT_EQ(formfloatow(1234.5, dm), "1234,50");
  // Amounts are held in DM, so a Euro date divides by the fixed rate: 1000 / 1.95583 = 511.29.
  EXPECT_EQ(formfloat(1000, EncodeDate(2020, 1, 1)), "511,29 Euro");
  EXPECT_EQ(formfloatNKW(1234.5, dm), "1234,50 DM");
  EXPECT_EQ(formfloatA(1234.5), "1234,50");
  EXPECT_EQ(formfloatA(-1234.5), "-1234,50");
  EXPECT_EQ(formfloatNK(1234.567, 3), "1.234,567");
  // SQL text needs a decimal point and no thousands separator, whatever the display format is.
  EXPECT_EQ(floattosqlstr(1234.5), "1234.50");
  EXPECT_EQ(formfloatproz(12.5), "12,5");
  EXPECT_EQ(formfloat2(2.4), "2");
  EXPECT_EQ(formfloat2(-2.6), "-3");
  EXPECT_DOUBLE_EQ(dezreal(2.345678), 2.35);
  EXPECT_EQ(gw(300, 7, 2), 85);
}

TEST(Amounts, EnteredNumbersAndTheCentTolerance) {
  EXPECT_DOUBLE_EQ(_strtofloat("1.234,5"), 1234.5);
  EXPECT_DOUBLE_EQ(_strtofloat("abc"), 0);
  // Currency words and thousands dots go, sign and decimal comma stay; WstrToFloat then reads such
  // a text as a number, and one with no digits as 0.
  EXPECT_EQ(wbereinigt("EUR -1.234,56 Euro"), "-1234,56");
  EXPECT_DOUBLE_EQ(WstrToFloat("-1.234,56 €"), -1234.56);
  EXPECT_DOUBLE_EQ(WstrToFloat("Euro"), 0);
  // The tolerance lies just under 0.004: a difference of 0.0039 still counts as equal, 0.004 no
  // longer does.
  EXPECT_TRUE(gleich(10.00, 10.0039));
  EXPECT_FALSE(gleich(10.00, 10.004));
  EXPECT_TRUE(ungleich(10.00, 9.995));
}

TEST(Dates, PartsMonthsAndFormats) {
  // The clock is held still because getdat(0) is compared with a second reading of Now(), which
  // would differ on a running clock.
  rtl::scoped_clock clock(EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
  EXPECT_EQ(lastdayofmonth(EncodeDate(2024, 2, 10)), EncodeDate(2024, 2, 29));
  // Century years are leap years only when divisible by 400, hence 28 days in 2100 and 29 in 2000.
  EXPECT_EQ(lastdayofmonth(EncodeDate(2100, 2, 10)), EncodeDate(2100, 2, 28));
  EXPECT_EQ(lastdayofmonth(EncodeDate(2000, 2, 10)), EncodeDate(2000, 2, 29));
  EXPECT_EQ(firstdayofmonth(EncodeDate(2024, 2, 10)), EncodeDate(2024, 2, 1));
  EXPECT_EQ(getdat(0), Now());
  EXPECT_EQ(datetostring(EncodeDate(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(strichdatetostr(EncodeDate(2024, 3, 5)), "05-03-2024");
  EXPECT_EQ(elsterdat(EncodeDate(2024, 3, 5)), "20240305");
  EXPECT_EQ(sepadate(EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(jahr(EncodeDate(2024, 3, 5)) * 10000 + monat(EncodeDate(2024, 3, 5)) * 100 + tag(EncodeDate(2024, 3, 5)),
            20240305);
}

TEST(Dates, EasterAndHolidays) {
  EXPECT_EQ(ostern(2024), EncodeDate(2024, 3, 31));
  EXPECT_EQ(ostern(2025), EncodeDate(2025, 4, 20));
  const struct {
    int year;
    const char* name;
    const char* land;
    // A date of 0 means that the day is no holiday in that state, or that the name is unknown, as
    // with the lower-case "neujahr". Fronleichnam is 60 days after Easter: 31 March 2024 gives 30
    // May. Buß- und Bettag is the Wednesday before 23 November, so it moves from the 22nd in 2023
    // to the 20th in 2024.
    TDateTime date;
  } cases[] = {{2024, "Fronleichnam", "BY", EncodeDate(2024, 5, 30)},
               {2024, "Fronleichnam", "HH", 0},
               {2024, "Buß und Bettag", "SN", EncodeDate(2024, 11, 20)},
               {2023, "Buß und Bettag", "SN", EncodeDate(2023, 11, 22)},
               {2024, "Buß und Bettag", "BY", 0},
               {2024, "Karfreitag", "HH", EncodeDate(2024, 3, 29)},
               {2024, "neujahr", "HH", 0}};
  for (const auto& c : cases) EXPECT_EQ(feiertag(c.year, c.name, c.land), c.date) << c.name << " " << c.land;
  // Christmas Eve is a weekday here and no public holiday, yet it is no bank working day.
  EXPECT_FALSE(banktag(EncodeDate(2024, 12, 24), "BW"));
  EXPECT_FALSE(banktag(EncodeDate(2024, 12, 24), "HH"));
  // Buß- und Bettag 2024 is 20 November in Saxony.
  EXPECT_FALSE(banktag(EncodeDate(2024, 11, 20), "SN"));
  EXPECT_TRUE(banktag(EncodeDate(2024, 11, 20), "HH"));
  EXPECT_TRUE(banktag(EncodeDate(2024, 11, 19), "SN"));
  EXPECT_FALSE(banktag(EncodeDate(2024, 3, 9), "HH"));
}

// The cut-off falls between 15:01 and 15:02. After it, Friday the 8th moves to Monday the 11th,
// because the weekend does not count. With n = 2 before the cut-off, the two days counted are
// Monday and Tuesday, which gives the 12th.
TEST(Dates, TheNextBankWorkingDayAfterTheCutOff) {
  const TDateTime friday = EncodeDate(2024, 3, 8);
  const struct {
    Word hour, minute;
    int n;
    TDateTime expected;
  } cases[] = {{14, 0, 0, friday},
               {15, 1, 0, friday},
               {15, 2, 0, EncodeDate(2024, 3, 11)},
               {15, 30, 0, EncodeDate(2024, 3, 11)},
               {14, 0, 2, EncodeDate(2024, 3, 12)}};
  for (const auto& c : cases) {
    rtl::scoped_clock clock(friday + EncodeTime(c.hour, c.minute, 0, 0));
    EXPECT_EQ(folgebanktag(friday, c.n, "HH"), c.expected) << c.hour << ":" << c.minute << " +" << c.n;
  }
  rtl::scoped_clock clock(friday + EncodeTime(9, 0, 0, 0));
  // Good Friday, the weekend and Easter Monday are passed over in one go, so the answer is
  // Tuesday.
  EXPECT_EQ(folgebanktag(EncodeDate(2024, 3, 29), 0, "HH"), EncodeDate(2024, 4, 2)) << "Easter";
}

}  // namespace
