// The settings store: the row valid on a day, writes with and without a
// day, the parts of composite values, print defaults and the currency.

#include <gtest/gtest.h>

#include <vector>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

// Each test gets its own new company, so writes do not reach the next test. The reference c1_
// points into company_, which therefore has to stay declared before it.
class SettingsStore : public testing::Test {
 protected:
  company_fixture company_;
  TC1& c1_ = company_.c1();
};

TEST_F(SettingsStore, TheRowWithTheLatestStartNotAfterTheDayIsValid) {
  // The change of rate on 2007-01-01 is checked from both sides. A day before the first row gives
  // an empty text. Day 0 means today, and a day in 1949 is answered the same way instead of being
  // treated as before the first row.
  const struct {
    TDateTime day;
    const char* rate;
  } cases[] = {{EncodeDate(2006, 12, 31), "0,16"},
               {EncodeDate(2007, 1, 1), "0,19"},
               {EncodeDate(1992, 12, 31), ""},
               {EncodeDate(1994, 6, 1), "0,15"},
               {0, "0,19"},
               {EncodeDate(1949, 12, 31), "0,19"}};
  for (const auto& c : cases) EXPECT_EQ(c1_.geteinstellungstr(51, 0, c.day), c.rate) << c.day;
  // The value is read as an integer, and 0 is the answer for anything that cannot be read as one.
  // A caller cannot tell a stored 0 from a missing row.
  EXPECT_EQ(c1_.geteinstellung(29, 0), 1);
  EXPECT_EQ(c1_.geteinstellung(30, 0), 0);  // "7,8353" is no integer
  EXPECT_EQ(c1_.geteinstellung(90, 0), 0);  // no row
}

TEST_F(SettingsStore, AWriteWithoutADayChangesTheOldestRowAndADatedOneAddsARow) {
  // The first write finds no row for 90 and creates one dated today. The second changes that row
  // to 3, and its empty description leaves the old one in place. The third has a day of its own
  // and becomes a second row.
  c1_.seteinstellung(90, 0, "2", "Vorgabe Zahlungsweise");
  c1_.seteinstellung(90, 0, "3", "");
  c1_.seteinstellung(90, EncodeDate(2030, 1, 1), "4", "");
  // Day 0 still reads 3 because the row that starts in 2030 is not yet in force.
  EXPECT_EQ(c1_.geteinstellung(90, 0), 3);
  EXPECT_EQ(c1_.geteinstellung(90, EncodeDate(2030, 1, 1)), 4);
  TVDRTable& settings = c1_.EINSTELLUNGEN;
  // A key of the number alone lands on the first row of 90, the oldest. The count then runs on
  // from there until the number changes or the table ends.
  ASSERT_TRUE(settings.FindKey({TVariant(90)}));
  EXPECT_EQ(settings.FieldByName("Ab").AsDateTime(), EncodeDate(2026, 3, 2));
  EXPECT_EQ(settings.FieldByName("Inhalt").AsString(), "Vorgabe Zahlungsweise");
  int rows = 0;
  for (; !settings.Eof() && settings.FieldByName("Art").AsInteger() == 90; settings.Next()) ++rows;
  EXPECT_EQ(rows, 2);
}

TEST_F(SettingsStore, WorkstationNumbersLiveInTheirOwnTable) {
  // The company's own row 44 is filled directly so that both tables hold a value for the number.
  // Writing and reading through the store must then use the workstation's row.
  c1_.EINSTELLUNGEN.FindKey({TVariant(44)});
  c1_.EINSTELLUNGEN.Edit();
  c1_.EINSTELLUNGEN.FieldByName("Wert").SetAsString("/firma");
  c1_.EINSTELLUNGEN.Post();
  c1_.seteinstellung(44, 0, "/arbeitsplatz", "");
  EXPECT_EQ(c1_.geteinstellungstr(44, 0, 0), "/arbeitsplatz");
  ASSERT_TRUE(c1_.EUD.FindKey({TVariant(44)}));
  EXPECT_EQ(c1_.EUD.FieldByName("Wert").AsString(), "/arbeitsplatz");
}

TEST_F(SettingsStore, CompositeValuesAreCutIntoTheirParts) {
  // The same text is stored under 26 and 93 to show that the setting number decides how a value is
  // cut: part 6 of 26 is "123", while part 6 of 93 returns the whole text.
  c1_.seteinstellung(26, 0, "Visa[NR]123[GUELTIG]12/28", "");
  c1_.seteinstellung(93, 0, "Visa[NR]123[GUELTIG]12/28", "");
  c1_.seteinstellung(94, 0, "W7H4", "");
  // Part 0 returns the whole value, and so does part 18 of setting 21. In L0T0W19H4A13B10Z7, part
  // 3 is the number after W, 19, and part 4 the one after H, 4. Parts 2 and 11 of setting 22 give
  // an empty text.
  const struct {
    int art, unterart;
    const char* part;
  } cases[] = {
      {21, 1, "0"},     {21, 2, "0"},   {21, 3, "19"},  {21, 4, "4"},   {21, 8, "13"},   {21, 9, "10"},
      {21, 10, "7"},    {21, 0, "L0T0W19H4A13B10Z7"},   {21, 18, "L0T0W19H4A13B10Z7"},   {22, 3, "7"},
      {22, 4, "4"},     {26, 5, "Visa"}, {26, 6, "123"}, {26, 7, "12/28"},
      {93, 6, "Visa[NR]123[GUELTIG]12/28"},               {22, 11, ""},   {22, 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c1_.geteinstellungstr(c.art, c.unterart, 0), c.part) << c.art << "/" << c.unterart;
  c1_.seteinstellung(93, 0, "A3B8C45D0E30F50G700H360I1J", "");
  // Parts 21, 27 and 29 are the numbers behind A, G and I. Each ends at the next letter, so they
  // may have any number of digits.
  EXPECT_EQ(c1_.geteinstellungstr(93, 21, 0), "3");
  EXPECT_EQ(c1_.geteinstellungstr(93, 27, 0), "700");
  EXPECT_EQ(c1_.geteinstellungstr(93, 29, 0), "1");
}

TEST_F(SettingsStore, PrintDefaultsRoundTripAndHaveDefaultsWithoutARow) {
  int values[7];
  // A new company's invoice prints its positions and the payment note.
  c1_.getStandard(73, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
  // The seven values follow the letters Ö, S, A, P, F, K and O of the stored text. The fourth is a
  // sum of flags, here 1 + 2 + 4 + 16 + 256 = 279.
  EXPECT_EQ(std::vector<int>(values, values + 7), (std::vector<int>{0, 0, 0, 1 + 2 + 4 + 16 + 256, 3, 1, 0}));
  // The sales operation keeps its offset only and has no row.
  c1_.getStandard(75, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
  // Without a row the answer is not all zeros: the fifth value is 3 and the sixth, the number of
  // copies, is 1.
  EXPECT_EQ(std::vector<int>(values, values + 7), (std::vector<int>{0, 0, 0, 0, 3, 1, 0}));
  c1_.setStandard(73, 12, 7, 0, 15, 1, 2, 1000);
  c1_.getStandard(73, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
  EXPECT_EQ(std::vector<int>(values, values + 7), (std::vector<int>{12, 7, 0, 15, 1, 2, 1000}));
  // getOffset and getKopien read single parts of the same stored value, the last and the one
  // before it. Setting 70 was not touched and still answers with a new company's defaults.
  EXPECT_EQ(c1_.getOffset(73), 1000);
  EXPECT_EQ(c1_.getKopien(73), 2);
  EXPECT_EQ(c1_.getOffset(70), 0);
  EXPECT_EQ(c1_.getKopien(70), 1);
}

// Every document kind opens on the standard letterhead when its stored
// default names no letterhead: mode 0 (what a kind that keeps only its
// offset stores), a mode no button stands for, or no "F" part at all; the
// other parts stay as stored.
TEST_F(SettingsStore, ADefaultWithoutALetterheadOpensOnTheStandardOne) {
  const int kinds[] = {70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 87};
  // Only the fifth value is corrected: 0, 7 and -1 become 3, while 2 is kept. In the case without
  // an F part, the copies and the offset must still be found as 2 and 500.
  const struct {
    const char* stored;
    std::vector<int> read;
  } cases[] = {{"Ö1S2A3P4F0K2O500E", {1, 2, 3, 4, 3, 2, 500}},
               {"Ö1S2A3P4F7K2O500E", {1, 2, 3, 4, 3, 2, 500}},
               {"Ö1S2A3P4F-1K2O500E", {1, 2, 3, 4, 3, 2, 500}},
               {"Ö1S2A3P0K2O500E", {1, 2, 3, 0, 3, 2, 500}},
               {"Ö1S2A3P4F2K2O500E", {1, 2, 3, 4, 2, 2, 500}}};
  for (const int kind : kinds) {
    int values[7];
    // A new company's kinds, with or without a row of their own.
    c1_.getStandard(kind, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
    EXPECT_EQ(values[4], 3) << kind;
    for (const auto& c : cases) {
      // A write without a day overwrites the oldest row, so each case replaces the one before it
      // and the rows do not pile up.
      c1_.seteinstellung(kind, 0, c.stored, "");
      c1_.getStandard(kind, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
      EXPECT_EQ(std::vector<int>(values, values + 7), c.read) << kind << " " << c.stored;
    }
  }
}

TEST_F(SettingsStore, TheCurrencyOfADay) {
  std::string name;
  // wf returns the factor and hands back the currency's name through its second argument. The base
  // currency DM has the factor 1.
  EXPECT_DOUBLE_EQ(c1_.wf(0, name), 0.511291881196218);
  EXPECT_EQ(name, "Euro");
  EXPECT_DOUBLE_EQ(c1_.wf(EncodeDate(2001, 12, 31), name), 1);
  EXPECT_EQ(name, "DM");
  // This row starts later than the regular euro row and so is the valid one today. Its factor is
  // no number, so a built-in factor is returned, while the name is still taken from the row.
  c1_.seteinstellung(42, EncodeDate(2020, 1, 1), "Euro|kaputt", "");
  EXPECT_DOUBLE_EQ(c1_.wf(0, name), 0.5112918811962185);
  EXPECT_EQ(name, "Euro");
  while (c1_.EINSTELLUNGEN.FindKey({TVariant(42)})) c1_.EINSTELLUNGEN.Delete();
  // With no row left for 42, the built-in factor is returned again, and now the name has to be
  // built in as well.
  EXPECT_DOUBLE_EQ(c1_.wf(0, name), 0.5112918811962185);
  EXPECT_EQ(name, "€");
}

TEST_F(SettingsStore, PicturesAreReadFromTheValidRow) {
  const TVariant::Bytes logo{1, 2, 3};
  // The buffer starts with a 9 so that a read which finds no picture can be told apart from one
  // that empties the buffer.
  TVariant::Bytes read{9};
  c1_.geteinstellunggraphic(21, 0, read);
  EXPECT_EQ(read, TVariant::Bytes{9});  // no picture stored: unchanged
  c1_.seteinstellungGraphic(21, 0, &logo, "");
  c1_.geteinstellunggraphic(21, 0, read);
  EXPECT_EQ(read, logo);
  ASSERT_TRUE(c1_.EINSTELLUNGEN.FindKey({TVariant(21)}));
  // Storing the picture with an empty description must not wipe the description the row already
  // had.
  EXPECT_EQ(c1_.EINSTELLUNGEN.FieldByName("Inhalt").AsString(), "Briefkopfgrafik+Maße");
}

}  // namespace
