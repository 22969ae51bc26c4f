// The first rows of the settings tables: a new company's defaults, and the
// values a converted company carries over from the older version's tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Format.h"

namespace {

using data::testing::company_fixture;
using data::testing::run_sql;

// Values copied out of a settings record, so they stay usable after the table's cursor has moved
// on or the company has been reopened.
struct row {
  TDateTime ab;
  std::string wert;
  std::string inhalt;
};

// Number -> its rows in key order.
std::map<int, std::vector<row>> rows_of(TVDRTable& table) {
  std::map<int, std::vector<row>> rows;
  // The walk moves the table's own cursor and leaves it at the end. Rows of one number keep the
  // order in which the table delivers them, so at(0) is the one with the oldest start, which the
  // tests below rely on.
  for (table.First(); !table.Eof(); table.Next())
    rows[table.FieldByName("Art").AsInteger()].push_back(
        {table.FieldByName("Ab").AsDateTime(), table.FieldByName("Wert").AsString(),
         table.FieldByName("Inhalt").AsString()});
  return rows;
}

// Asks through a table object of its own, so it also works for older tables that have no member in
// the data module.
bool table_exists(const std::string& name) {
  TVDRTable table;
  table.SetDatabaseName(Datenbank);
  table.SetTableName(name);
  return table.Exists();
}

// The day on which the fixture sets up its companies, as far as these tests are concerned. The
// texts "02.03.2026" further down repeat it, so both have to change together.
const TDateTime today = EncodeDate(2026, 3, 2);

TEST(SettingsDefaults, ANewCompanyHoldsExactlyTheDefaultRows) {
  company_fixture company;
  const auto rows = rows_of(company.c1().EINSTELLUNGEN);
  std::vector<int> numbers;
  // A number is added once for each of its rows, so the comparison finds a missing or surplus
  // dated row too: 42 must appear twice and 55 four times.
  for (const auto& [art, of_art] : rows)
    for (size_t i = 0; i < of_art.size(); ++i) numbers.push_back(art);
  std::vector<int> expected;
  for (int art = 1; art <= 41; ++art) expected.push_back(art);
  for (int art : {42, 42, 43, 44, 51, 51, 51, 52, 54, 54, 55, 55, 55, 55, 56, 56, 56, 60, 61, 66, 67, 68, 69, 92})
    expected.push_back(art);
  for (int art : {70, 71, 72, 73, 74, 76, 77, 78, 79, 81, 82, 83, 84, 85, 87}) expected.push_back(art);
  // Two blocks use the same positions on different bases: position 150 is setting 1150 in one and
  // 2150 in the other.
  for (int base : {1000, 2000})
    for (int position : {1, 2, 11, 12, 13, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44, 51, 52, 53, 54,
                         61, 62, 63, 71, 72, 73, 74, 81, 82, 83, 100, 101, 102, 103, 104, 110, 111, 112, 120, 121,
                         122, 130, 140, 150})
      expected.push_back(base + position);
  // The expected numbers were collected group by group, while the actual ones come out of a map in
  // ascending order, so they are sorted before comparing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(numbers, expected);

  EXPECT_EQ(rows.at(1).front().ab, today);
  EXPECT_EQ(rows.at(1).front().inhalt, "Name1");
  EXPECT_EQ(rows.at(21).front().wert, "L0T0W19H4A13B10Z7");
  EXPECT_EQ(rows.at(30).front().wert, "7,8353");
  // The two rows of 42 differ in their start. The second one joins the currency's name and its
  // factor with a bar.
  EXPECT_EQ(rows.at(42).at(0).ab, EncodeDate(1950, 1, 1));
  EXPECT_EQ(rows.at(42).at(1).wert, "Euro|0,511291881196218");
  EXPECT_EQ(rows.at(55).at(3).ab, EncodeDate(2007, 1, 1));
  EXPECT_EQ(rows.at(55).at(3).wert, "0,107");
  EXPECT_EQ(rows.at(2150).front().wert, "0");
  EXPECT_EQ(rows.at(1150).front().inhalt, "Verrechnung");
  EXPECT_EQ(rows.at(92).front().inhalt, "Druckerdialog vor dem Druck");
  // The start of the data kept is the day of the set-up.
  EXPECT_EQ(rows.at(38).front().wert, "02.03.2026");
  EXPECT_EQ(rows.at(38).front().inhalt, "Installationsdatum");
  EXPECT_EQ(rows.at(70).front().wert, "Ö0S0A0P6935F3K1O0E");
  EXPECT_EQ(rows.at(70).front().inhalt, "");
  EXPECT_EQ(rows.at(70).front().ab, today);

  const auto workstation = rows_of(company.c1().EUD);
  std::vector<int> eud;
  for (const auto& [art, of_art] : workstation) eud.push_back(art);
  EXPECT_EQ(eud, (std::vector<int>{43, 44, 93, 94, 95}));
  EXPECT_EQ(workstation.at(93).front().wert, "A3B8C45D0E700F360G30H50I1J");
  EXPECT_EQ(workstation.at(95).front().inhalt, "Etikettendrucker");
}

// A company made before the set-up day was kept gets the start of its data
// at the next opening: its oldest operation, or today; a start it has
// stays.
TEST(SettingsDefaults, AMissingStartOfDataIsTheOldestOperationAtTheOpening) {
  // A missing row, an empty text and a text that is no date all count as having no start. Only a
  // readable date is left alone, even when it differs from the oldest operation.
  const struct {
    const char* what;
    const char* stored;  // nullptr: no row
    bool operations;
    const char* expected;
  } cases[] = {
      {"no row, operations", nullptr, true, "20.11.2023"},
      {"empty, no operations", "", false, "02.03.2026"},
      {"no date", "kein Datum", true, "20.11.2023"},
      {"a date", "01.01.2020", true, "01.01.2020"},
  };
  for (const auto& c : cases) {
    company_fixture company;
    // A new company already has a row 38 with the day of its set-up. It is removed so that each
    // case begins with exactly the stored value it names.
    run_sql("DELETE FROM einstellungen WHERE art=38");
    if (c.stored) company.c1().seteinstellung(38, 0, c.stored, "Installationsdatum");
    if (c.operations) {
      // The oldest date is sought across both tables: 2023-11-20 in ek comes before 2024-05-06 in
      // vk. The second vk row has no date and must not be taken as the oldest.
      run_sql("INSERT INTO vk (Nr, Datum) VALUES (1, DATE '2024-05-06')");
      run_sql("INSERT INTO vk (Nr) VALUES (2)");
      run_sql("INSERT INTO ek (Nr, Datum) VALUES (1, DATE '2023-11-20')");
    }
    company.reopen();
    EXPECT_EQ(company.c1().geteinstellungstr(38, 0, 0), c.expected) << c.what;
    const auto rows = rows_of(company.c1().EINSTELLUNGEN);
    // The repair has to fill a row that is already there instead of adding another. One row is
    // expected whether 38 was missing, empty or unreadable.
    ASSERT_EQ(rows.at(38).size(), 1u) << c.what;
    EXPECT_EQ(rows.at(38).front().inhalt, "Installationsdatum") << c.what;
  }
}

// A company as the conversion tool leaves it: the older settings tables.
company_fixture::options converted(std::function<void()> build) {
  // The given function runs before the company is opened, because the carry-over happens during
  // opening and must find the older tables in place.
  company_fixture::options how;
  how.before_open = std::move(build);
  return how;
}

// Builds a one-row table with columns f1 to f41. Each text column holds its own number, such as
// 'w13', so a setting's value shows which column it came from. Columns 16 and 17 are pictures and
// stay NULL; 39 is the installation date.
void make_betrieb(const std::string& installed) {
  std::string columns, values;
  for (int field = 1; field <= 41; ++field) {
    const bool picture = field == 16 || field == 17;
    columns += (field > 1 ? ", f" : "f") + IntToStr(field) +
               (picture ? " BLOB" : field == 39 ? " DATE" : " VARCHAR(40)");
    values += field > 1 ? ", " : "";
    values += picture ? "NULL" : field == 39 ? "DATE '" + installed + "'" : "'w" + IntToStr(field) + "'";
  }
  run_sql("CREATE TABLE betrieb (" + columns + ")");
  run_sql("INSERT INTO betrieb VALUES (" + values + ")");
}

TEST(SettingsCarryOver, TheInstallationDateDatesTheCompanyDataOnlyAfter1996) {
  const struct {
    const char* installed;
    TDateTime expected_ab;
    const char* start_of_data;
  } cases[] = {{"1995-06-30", today, "30.06.1995"}, {"1999-01-01", EncodeDate(1999, 1, 1), "01.01.1999"}};
  for (const auto& c : cases) {
    company_fixture company(converted([&] { make_betrieb(c.installed); }));
    const auto rows = rows_of(company.c1().EINSTELLUNGEN);
    EXPECT_EQ(rows.at(1).front().wert, "w1") << c.installed;
    EXPECT_EQ(rows.at(1).front().ab, c.expected_ab) << c.installed;
    // Setting numbers and column numbers do not run in step: 15 comes from column 13, while
    // setting 13 stays empty. Settings 22 and 26 join several columns into one composite value.
    EXPECT_EQ(rows.at(15).front().wert, "w13");
    EXPECT_EQ(rows.at(13).front().wert, "");
    EXPECT_EQ(rows.at(22).front().wert, "Ww18Hw19");
    EXPECT_EQ(rows.at(26).front().wert, "w23[NR]w24[GUELTIG]w25");
    EXPECT_EQ(rows.at(41).front().wert, "w22");
    EXPECT_EQ(rows.at(38).front().wert, c.start_of_data);
    EXPECT_FALSE(table_exists("betrieb"));
  }
}

TEST(SettingsCarryOver, VatRatesWriteARowOnlyWhereTheRateChanges) {
  company_fixture company(converted([] {
    run_sql("CREATE TABLE iu (d DATE, s1 FLOAT, s2 FLOAT, s3 FLOAT, s4 FLOAT, s5 FLOAT)");
    run_sql("INSERT INTO iu VALUES (DATE '1998-04-01', 0.16, 0.07, 0, 0, 0)");
    run_sql("INSERT INTO iu VALUES (DATE '2007-01-01', 0.19, 0.07, 0, 0, 0)");
  }));
  const auto rows = rows_of(company.c1().EINSTELLUNGEN);
  // Column s1 goes from 0.16 to 0.19, so 51 gets two rows. Column s2 is 0.07 in both records, so
  // 52 gets a single row dated with the first, 1998-04-01.
  ASSERT_EQ(rows.at(51).size(), 2u);
  EXPECT_EQ(rows.at(51).at(1).ab, EncodeDate(2007, 1, 1));
  EXPECT_EQ(rows.at(51).at(1).wert, "0,19");
  ASSERT_EQ(rows.at(52).size(), 1u);
  EXPECT_EQ(rows.at(52).front().ab, EncodeDate(1998, 4, 1));
  // A new company would have two default rows here. The carry-over must not mix those defaults
  // into what the older table said.
  EXPECT_EQ(rows.count(54), 0u);
  EXPECT_FALSE(table_exists("iu"));
}

TEST(SettingsCarryOver, PrintDefaultsTakeTheirOffsets) {
  company_fixture company(converted([] {
    run_sql("CREATE TABLE isf (k VARCHAR(20), a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER, f INTEGER)");
    run_sql("INSERT INTO isf VALUES ('Rechnung', 12, 7, 0, 15, 1, 2)");
    run_sql("INSERT INTO isf VALUES ('Unbekannt', 1, 1, 1, 1, 1, 1)");
    run_sql("CREATE TABLE ioff (k VARCHAR(20), o INTEGER)");
    run_sql("INSERT INTO ioff VALUES ('Rechnung', 5000)");
    run_sql("INSERT INTO ioff VALUES ('Vorgang', 300)");
  }));
  const auto rows = rows_of(company.c1().EINSTELLUNGEN);
  ASSERT_EQ(rows.at(73).size(), 1u);
  // The six numbers of the isf row become the parts Ö, S, A, P, F and K in that order, and the O
  // part comes from the ioff row with the same name.
  EXPECT_EQ(rows.at(73).front().wert, "Ö12S7A0P15F1K2O5000E");
  EXPECT_EQ(rows.at(73).front().inhalt, "");
  // Vorgang appears only in ioff, so its other parts are 0. The name Unbekannt matches no setting
  // and leaves no row behind, as the loop below confirms for 70 to 87.
  EXPECT_EQ(rows.at(75).front().wert, "Ö0S0A0P0F0K0O300E");
  for (int art = 70; art <= 87; ++art) {
    if (art == 73 || art == 75) continue;
    EXPECT_EQ(rows.count(art), 0u) << art;
  }
  EXPECT_FALSE(table_exists("isf"));
  EXPECT_FALSE(table_exists("ioff"));
}

TEST(SettingsCarryOver, PathsOfTheOlderVersionReachTheWorkstation) {
  company_fixture company(converted([] {
    run_sql("CREATE TABLE sp (k VARCHAR(10), w VARCHAR(100))");
    run_sql("INSERT INTO sp VALUES ('NK', '3')");
    run_sql("INSERT INTO sp VALUES ('ZV', '/daten/zv')");
  }));
  const auto rows = rows_of(company.c1().EINSTELLUNGEN);
  EXPECT_EQ(rows.at(60).front().wert, "3");
  // The one ZV path is written to both the company's table and the workstation's. Setting 43 had
  // no older path, so the company gets no row for it and the workstation gets one with an empty
  // value.
  EXPECT_EQ(rows.at(44).front().wert, "/daten/zv");
  EXPECT_EQ(rows.count(43), 0u);
  EXPECT_EQ(rows.count(61), 0u);
  const auto workstation = rows_of(company.c1().EUD);
  EXPECT_EQ(workstation.at(44).front().wert, "/daten/zv");
  EXPECT_EQ(workstation.at(43).front().wert, "");
}

TEST(SettingsCarryOver, ARefusedRowKeepsTheOlderTablesAndLeavesNoSettingsTable) {
  company_fixture::options how = converted([] {
    make_betrieb("1999-01-01");
    run_sql("CREATE TABLE sf (d DATE, f FLOAT, n VARCHAR(10))");
    run_sql("INSERT INTO sf VALUES (DATE '2002-01-01', 1, 'DM')");
    // Both rows start on the same day, which makes the second one refused. The betrieb table alone
    // carries over without trouble, so its survival below shows that one refused row holds back
    // the removal of all older tables.
    run_sql("INSERT INTO sf VALUES (DATE '2002-01-01', 2, 'DM2')");
  });
  // The constructor must not open the company here, since the exception has to arise inside the
  // explicit open call where the test expects it.
  how.open = false;
  company_fixture company(how);
  EXPECT_ANY_THROW(company.open());
  EXPECT_FALSE(company.c1().EINSTELLUNGEN.Exists());
  EXPECT_TRUE(table_exists("sf"));
  EXPECT_TRUE(table_exists("betrieb"));
}

}  // namespace
