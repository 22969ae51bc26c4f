/*
 * Runs TParadoxTable against table files in the fixture's folder, in both directions. Some tests
 * let the fixture writer lay down a .DB file and compare what the dataset reads from it; another
 * lets the dataset create and fill a table and reads the result through a second object; the last
 * covers what must be refused. The calls follow one order: folder and name first, then Open, then
 * access by field name on the current record. A table made with CreateTable takes new records,
 * while one opened from an existing file is read-only.
 */
#include "platform/paradox/ParadoxTable.h"

#include "platform/paradox/Pxlib.h"

#include <gtest/gtest.h>

#include "platform/db/Field.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/testing/PxFixture.h"
#include "platform/rtl/DateTime.h"
#include "platform/paradox/tests/Helpers.h"

using paradox::testing::Cell;
using paradox::testing::px_date;
using paradox::testing::px_timestamp;
using paradox::testing::write_table;

namespace {

class ParadoxTableTest : public paradox::test::FolderTest {
 protected:
  // The rows of the first test must give their cells in this order. The number is the column's
  // size in the record, fixed for types such as pxfLong and chosen for text. Nr stands first
  // because a key count of 1 makes the first column the key.
  const std::vector<paradox::testing::Column> every_type_{
      {"Nr", pxfLong, 4},          {"Name", pxfAlpha, 20},     {"Menge", pxfShort, 2},
      {"Preis", pxfCurrency, 8},   {"Faktor", pxfNumber, 8},   {"Datum", pxfDate, 4},
      {"Zeit", pxfTime, 4},        {"Stempel", pxfTimestamp, 8}, {"Aktiv", pxfLogical, 1},
      {"Notiz", pxfMemoBLOb, 11},  {"Lfd", pxfAutoInc, 4},     {"Roh", pxfBytes, 4}};
};

TEST_F(ParadoxTableTest, ReadsEveryFieldTypeWithKeyAndNulls) {
  // Far longer than the 11 bytes the memo column takes in a record, so the text has to be fetched
  // from outside the record.
  const std::string long_memo(300, 'm');
  // The time cell counts milliseconds since midnight: 13 * 3600000 + 5 * 60000 = 47100000, read
  // back below as 13:05. Byte 0x81 is ü in code page 437, which is passed after the rows. An empty
  // Cell{} stands for null.
  write_table(folder_ / "ARTIKEL.DB", every_type_,
              {{1L, std::string("M\x81hle"), 7L, 12.5, -0.25, px_date(2014, 5, 7), 13L * 3600000 + 5 * 60000,
                px_timestamp(2014, 5, 7, 9, 3, 5), 1L, long_memo, 10L, std::string("\x01\x02\x03\x04", 4)},
               {2L, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, 0L, std::string("kurz"), 11L, Cell{}}},
              437, 1);

  TParadoxTable table;
  table.SetFolder(folder_);
  // The file was written in capitals, so the lookup has to ignore case even where the file system
  // does not.
  table.SetTableName("artikel.db");
  table.Open();
  ASSERT_EQ(table.RecordCount(), 2);
  ASSERT_EQ(table.FieldDefs().Count(), 12);
  ASSERT_EQ(table.IndexDefs().Count(), 1);
  EXPECT_EQ(table.IndexDefs()[0].Fields(), "Nr");
  EXPECT_TRUE(table.IndexDefs()[0].Options() & ixPrimary);
  EXPECT_EQ(table.CodePage(), 437);

  const std::vector<std::pair<std::string, TFieldType>> types{
      {"Nr", ftInteger}, {"Name", ftString}, {"Menge", ftSmallint}, {"Preis", ftCurrency}, {"Faktor", ftFloat},
      {"Datum", ftDate}, {"Zeit", ftTime}, {"Stempel", ftDateTime}, {"Aktiv", ftBoolean}, {"Notiz", ftMemo},
      {"Lfd", ftAutoInc}, {"Roh", ftBytes}};
  for (const auto& [name, type] : types) EXPECT_EQ(table.FieldByName(name).DataType(), type) << name;

  table.First();
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 1);
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Mühle");
  EXPECT_EQ(table.FieldByName("Menge").AsInteger(), 7);
  EXPECT_DOUBLE_EQ(table.FieldByName("Preis").AsFloat(), 12.5);
  EXPECT_DOUBLE_EQ(table.FieldByName("Faktor").AsFloat(), -0.25);
  EXPECT_DOUBLE_EQ(table.FieldByName("Datum").AsDateTime(), EncodeDate(2014, 5, 7));
  // Times are fractions of a day, so exact equality would fail on rounding. 1e-9 of a day is about
  // 0.09 ms and the 1e-8 used for timestamps about 0.9 ms, both finer than the millisecond the
  // file stores.
  EXPECT_NEAR(table.FieldByName("Zeit").AsDateTime(), EncodeTime(13, 5, 0, 0), 1e-9);
  EXPECT_NEAR(table.FieldByName("Stempel").AsDateTime(), EncodeDate(2014, 5, 7) + EncodeTime(9, 3, 5, 0), 1e-8);
  EXPECT_TRUE(table.FieldByName("Aktiv").AsBoolean());
  EXPECT_EQ(table.FieldByName("Notiz").AsString(), long_memo);
  EXPECT_EQ(table.FieldByName("Lfd").AsInteger(), 10);
  EXPECT_EQ(table.FieldByName("Roh").AsBytes(), (std::vector<uint8_t>{1, 2, 3, 4}));

  table.Next();
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 2);
  // Aktiv is not in this list because its stored 0 is a value, false, and must not be taken for
  // null.
  for (const char* name : {"Name", "Menge", "Preis", "Faktor", "Datum", "Zeit", "Stempel", "Roh"})
    EXPECT_TRUE(table.FieldByName(name).IsNull()) << name;
  EXPECT_FALSE(table.FieldByName("Aktiv").AsBoolean());
  EXPECT_EQ(table.FieldByName("Notiz").AsString(), "kurz");
  table.Next();
  EXPECT_TRUE(table.Eof());
}

TEST_F(ParadoxTableTest, TextComesFromTheTablesCodePage) {
  // The literals break off before the "e" because a hex escape takes in every hex digit that
  // follows, so the letter would become part of the number. Code pages 437 and 850 agree on these
  // three letters; 1252 has other bytes for them.
  struct Case {
    int code_page;
    std::string stored;
  };
  // "Größe Ärger" in each code page.
  const std::vector<Case> cases{{437, "Gr\x94\xe1" "e \x8erger"}, {850, "Gr\x94\xe1" "e \x8erger"},
                                {1252, "Gr\xf6\xdf" "e \xc4rger"}};
  // Each round overwrites the same T.DB. The dataset lives inside the loop body, so it is gone
  // before the next round writes the file.
  for (const Case& c : cases) {
    write_table(folder_ / "T.DB", {{"Text", pxfAlpha, 30}, {"Memo", pxfMemoBLOb, 11}},
                {{c.stored, c.stored}}, c.code_page);
    TParadoxTable table;
    table.SetFolder(folder_);
    table.SetTableName("T");
    table.Open();
    // Open already stands on the first record, so no First is needed. Record text and memo text
    // are read separately, and both must be converted.
    EXPECT_EQ(table.FieldByName("Text").AsString(), "Größe Ärger") << c.code_page;
    EXPECT_EQ(table.FieldByName("Memo").AsString(), "Größe Ärger") << c.code_page;
  }
}

TEST_F(ParadoxTableTest, CreatedTableTakesAppendedRecordsAndReadsThemBack) {
  TParadoxTable table;
  table.SetFolder(folder_);
  table.SetTableName("EXPORT");
  // The definitions have to be complete before CreateTable, which builds the file from them. A
  // size is given for the string alone; the other types go without one.
  table.FieldDefs().Add("Nr", ftInteger);
  table.FieldDefs().Add("Name", ftString, 10);
  table.FieldDefs().Add("Betrag", ftCurrency);
  table.FieldDefs().Add("Am", ftDateTime);
  table.FieldDefs().Add("Text", ftMemo);
  table.FieldDefs().Add("Ja", ftBoolean);
  table.FieldDefs().Add("Klein", ftSmallint);
  table.FieldDefs().Add("Tag", ftDate);
  table.FieldDefs().Add("Uhr", ftTime);
  table.FieldDefs().Add("Bild", ftBlob);
  table.FieldDefs().Add("Kurz", ftBlob);
  table.CreateTable();
  table.Open();
  const std::string memo(500, 'x');
  table.Append();
  table.FieldByName("Nr").SetAsInteger(5);
  table.FieldByName("Name").SetAsString("Öl");
  table.FieldByName("Betrag").SetAsFloat(-3.75);
  // One second before the last of the day and the year, where a rounding slip would show as a
  // different date.
  table.FieldByName("Am").SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  table.FieldByName("Text").SetAsString(memo);
  table.FieldByName("Ja").SetAsBoolean(true);
  // Negative and too large for one byte, so both the sign and the second byte must survive.
  table.FieldByName("Klein").SetAsInteger(-300);
  table.FieldByName("Tag").SetAsDateTime(EncodeDate(1, 1, 1));
  table.FieldByName("Uhr").SetAsDateTime(EncodeTime(23, 59, 59, 0));
  // 9000 bytes next to the 2 bytes of Kurz exercise a large and a tiny blob in one record. The
  // tiny one begins with a zero byte, which would cut it short if it were handled as a C string.
  const std::vector<uint8_t> picture(9000, 0xA5);
  table.FieldByName("Bild").SetAsBytes(picture);
  table.FieldByName("Kurz").SetAsBytes({0, 1});
  table.Post();
  // The second record sets Nr and Ja and leaves the rest alone, so fields nobody assigned must
  // come back as null.
  table.Append();
  table.FieldByName("Nr").SetAsInteger(6);
  table.FieldByName("Ja").SetAsBoolean(false);
  table.Post();
  table.Close();

  // A fresh object, opened after the first one is closed, so the values below come from the files
  // and not from the writer's buffers.
  TParadoxTable again;
  again.SetFolder(folder_);
  again.SetTableName("export.db");
  again.Open();
  ASSERT_EQ(again.RecordCount(), 2);
  EXPECT_EQ(again.FieldByName("Name").AsString(), "Öl");
  EXPECT_DOUBLE_EQ(again.FieldByName("Betrag").AsFloat(), -3.75);
  EXPECT_NEAR(again.FieldByName("Am").AsDateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0), 1e-8);
  EXPECT_EQ(again.FieldByName("Text").AsString(), memo);
  EXPECT_TRUE(again.FieldByName("Ja").AsBoolean());
  EXPECT_EQ(again.FieldByName("Klein").AsInteger(), -300);
  EXPECT_DOUBLE_EQ(again.FieldByName("Tag").AsDateTime(), EncodeDate(1, 1, 1));
  EXPECT_NEAR(again.FieldByName("Uhr").AsDateTime(), EncodeTime(23, 59, 59, 0), 1e-9);
  EXPECT_EQ(again.FieldByName("Bild").AsBytes(), picture);
  EXPECT_EQ(again.FieldByName("Kurz").AsBytes(), (std::vector<uint8_t>{0, 1}));
  again.Next();
  // False was assigned and must stay distinct from null, so both are asked.
  EXPECT_FALSE(again.FieldByName("Ja").IsNull());
  EXPECT_FALSE(again.FieldByName("Ja").AsBoolean());
  EXPECT_TRUE(again.FieldByName("Bild").IsNull());
  EXPECT_EQ(again.FieldByName("Nr").AsInteger(), 6);
  EXPECT_TRUE(again.FieldByName("Name").IsNull());
  // The fields were writable while the creating object was open; reopening the same file makes it
  // read-only.
  EXPECT_FALSE(again.CanModify());
}

TEST_F(ParadoxTableTest, ReadTablesRefuseChangesAndMissingTablesRaise) {
  write_table(folder_ / "A.DB", {{"Nr", pxfLong, 4}}, {{1L}});
  TParadoxTable table;
  table.SetFolder(folder_);
  table.SetTableName("A");
  table.Open();
  EXPECT_FALSE(table.CanModify());
  // The refusal comes from Append itself, before a field is touched. The count of 1 read by the
  // second object below shows that the refused call left no record behind.
  EXPECT_THROW(table.Append(), EDatabaseError);
  table.Close();
  TParadoxTable again;
  again.SetFolder(folder_);
  again.SetTableName("A");
  again.Open();
  EXPECT_EQ(again.RecordCount(), 1);

  TParadoxTable missing;
  missing.SetFolder(folder_);
  missing.SetTableName("FEHLT");
  EXPECT_THROW(missing.Open(), paradox::ParadoxError);
  touch("KAPUTT.DB", "kein Paradox");
  // The same object is used again after its failed Open, so a failure must leave it able to take
  // another name. This time the file exists but holds plain text.
  missing.SetTableName("KAPUTT");
  EXPECT_THROW(missing.Open(), paradox::ParadoxError);
}

}  // namespace
