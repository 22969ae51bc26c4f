// A table written as an SQL script: the options, the name rule, the value
// forms, and a table of every field type whose script, run into an empty
// database, rebuilds a table that writes the same script again.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/access/VDRQuery.h"
#include "engine/access/tests/copy_fixture.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace copy_test;

// Turns tables into SQL scripts and checks the text exactly, down to blanks and line ends. The
// fixture defines, creates and fills a table through the component and hands it back closed,
// because an export refuses an open table. The expected text is written out in a test, read from a
// golden file, or taken from a first export and compared with the export of the table that this
// script rebuilt. Options belong to the table component, so they are set before ExportToSQL and
// stay in force for the next export.
std::string read_file(const std::string& path) {
  // Binary mode keeps the CR LF line ends as stored. A path that cannot be opened yields an empty
  // string, so the comparison fails and nothing is thrown.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SQLExport : public testing::Test {
 protected:
  // Every declared type, defaults, limits, required fields and three kinds of index.
  // Without the text default and the BYTES and VARBYTES values when not full
  // (see below).
  std::unique_ptr<TVDRTable> every_type(const std::string& database, const std::string& name, bool full = true) {
    auto table = table_in(database, name);
    TVDRAdvFieldDefs& f = table->AdvFieldDefs();
    f.Add("Nr", aftAutoInc, 0, true);
    f.Add("Kennung", aftChar, 5, false);
    // The reference is used up before the next Add, so nothing depends on it outliving a growing
    // list.
    TVDRAdvFieldDef& text = f.Add("Name", aftString, 20, true);
    // The apostrophe forces the script to write a quote inside a quoted literal.
    if (full) text.FDefaultValue.SetAsAnsiString("O'Neil");
    f.Add("Zeichen", aftWideChar, 4, false);
    f.Add("Breit", aftWideString, 10, false);
    f.Add("Klein", aftShortint, 0, false);
    TVDRAdvFieldDef& menge = f.Add("Menge", aftSmallint, 0, false);
    // Limits are given as text even for a number field; the 12 stored below lies within 0 to 999.
    menge.FMinValue.SetAsAnsiString("0");
    menge.FMaxValue.SetAsAnsiString("999");
    f.Add("Zahl", aftInteger, 0, false);
    f.Add("Gross", aftLargeint, 0, false);
    f.Add("Bytewert", aftByte, 0, false);
    f.Add("Wort", aftWord, 0, false);
    f.Add("Kardinal", aftCardinal, 0, false);
    f.Add("Einfach", aftSingle, 0, false);
    f.Add("Betrag", aftDouble, 0, false);
    f.Add("Genau", aftExtended, 0, false);
    f.Add("Aktiv", aftBoolean, 0, false);
    f.Add("Preis", aftCurrency, 0, false);
    f.Add("Datum", aftDate, 0, false);
    f.Add("Zeit", aftTime, 0, false);
    f.Add("Stempel", aftDateTime, 0, false);
    f.Add("Zeitpunkt", aftTimeStamp, 0, false);
    f.Add("Roh", aftBytes, 4, false);
    f.Add("Variabel", aftVarBytes, 8, false);
    f.Add("Daten", aftBlob, 0, false);
    f.Add("Bild", aftGraphic, 0, false);
    f.Add("Notiz", aftMemo, 0, false);
    f.Add("Formatiert", aftFormattedMemo, 0, false);
    f.Add("Breitnotiz", aftWideMemo, 0, false);
    // 38 is the length of the text form: 32 hex digits, 4 hyphens and 2 braces.
    f.Add("Schluessel", aftGuid, 38, false);
    table->AdvIndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary);
    // Name and Datum must be unique together; the two records differ in Name, so both can be
    // posted.
    table->AdvIndexDefs().Add("ByName", "Name;Datum", ixUnique, false, "Datum", "Name");
    table->AdvIndexDefs().Add("ByZahl", "Zahl", 0);
    table->CreateTable();
    table->Open();
    // Works on the record being appended, so each call has to stand between Append and Post.
    auto put = [&](const std::string& field, auto setter) { setter(table->FieldByName(field)); };
    table->Append();
    put("Kennung", [](TField& x) { x.SetAsString("AB"); });
    put("Name", [](TField& x) { x.SetAsString("Müller's"); });
    put("Zeichen", [](TField& x) { x.SetAsString("Zß"); });
    put("Breit", [](TField& x) { x.SetAsString("Grüße"); });
    put("Klein", [](TField& x) { x.SetAsInteger(-5); });
    put("Menge", [](TField& x) { x.SetAsInteger(12); });
    put("Zahl", [](TField& x) { x.SetAsInteger(-123456); });
    // Needs more than 32 bits, which end at 4294967295.
    put("Gross", [](TField& x) { x.SetAsLargeInt(9876543210LL); });
    put("Bytewert", [](TField& x) { x.SetAsInteger(200); });
    // Above 32767, so a signed 16-bit reading would turn it negative; 200 in Bytewert and
    // 4000000000 in Kardinal do the same for 8 and 32 bits.
    put("Wort", [](TField& x) { x.SetAsInteger(60000); });
    put("Kardinal", [](TField& x) { x.SetAsLargeInt(4000000000LL); });
    // 0.5, 1234.25 and -0.125 are exact in binary, so their text does not hang on rounding.
    put("Einfach", [](TField& x) { x.SetAsFloat(0.5); });
    put("Betrag", [](TField& x) { x.SetAsFloat(1234.25); });
    put("Genau", [](TField& x) { x.SetAsFloat(-0.125); });
    put("Aktiv", [](TField& x) { x.SetAsBoolean(true); });
    put("Preis", [](TField& x) { x.SetAsCurrency(19.99); });
    put("Datum", [](TField& x) { x.SetAsDateTime(EncodeDate(2023, 1, 5)); });
    put("Zeit", [](TField& x) { x.SetAsDateTime(EncodeTime(13, 4, 5, 0)); });
    // Date and time are added because a date-time counts whole days and holds the time as the
    // fraction of a day.
    put("Stempel", [](TField& x) { x.SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0)); });
    put("Zeitpunkt", [](TField& x) { x.SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(0, 0, 1, 0)); });
    if (full) {
      put("Roh", [](TField& x) { x.SetAsBytes({1, 2, 3, 4}); });
      // Three bytes in a field of eight, with a zero in the middle that must not end the value.
      put("Variabel", [](TField& x) { x.SetAsBytes({0xFF, 0x00, 0x7F}); });
    }
    put("Daten", [](TField& x) { x.SetAsBytes({0, 1, 2, 0xFE, 0xFF}); });
    put("Formatiert", [](TField& x) { x.SetAsString("{\\rtf1 fett}"); });
    // A line break and an apostrophe inside one memo value.
    put("Notiz", [](TField& x) { x.SetAsString("Zeile 1\r\nDon't"); });
    put("Schluessel", [](TField& x) { x.SetAsString("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"); });
    table->Post();
    table->Append();
    // Only the required Name is set, so this row shows how the export writes fields without a
    // value. Bild and Breitnotiz stay unset in both rows.
    put("Name", [](TField& x) { x.SetAsString("Leer"); });
    table->Post();
    table->Close();
    return table;
  }

  test_folder folder_;
};

TEST_F(SQLExport, DefaultOptionsWriteOnlyTheStructure) {
  // Never read again, but it has to stay in scope: the table reaches its database by the name
  // "Firma".
  auto database = create_database("Firma", folder_.file("firma.vdr"));
  // The blank in the name makes the script quote it, while plain field names stay bare.
  auto table = customers("Firma", "Kunden Liste", 2);
  EXPECT_EQ(table->ExportToSQL(),
            "DROP TABLE 'Kunden Liste';\r\n"
            "CREATE TABLE 'Kunden Liste' (\r\n"
            "  Nr INTEGER NOT NULL,\r\n"
            "  Name VARCHAR(30),\r\n"
            "  Betrag FLOAT, \r\n"
            "  PRIMARY KEY idxPrimaryKey (Nr), \r\n"
            "  INDEX ByName (Name)\r\n"
            ");\r\n"
            "\r\n");
  // The export leaves the table closed, so it can be exported again below.
  EXPECT_FALSE(table->Active());
  // The opposite choice: rows without structure. The second amount, 3, is written without
  // decimals.
  table->ExportToSqlOptions().AddDropTable = false;
  table->ExportToSqlOptions().Structure = false;
  table->ExportToSqlOptions().Data = true;
  table->ExportToSqlOptions().FieldNamesInInserts = true;
  EXPECT_EQ(table->ExportToSQL(),
            "INSERT INTO 'Kunden Liste' (Nr, Name, Betrag) values (1, 'Kunde 1', 1.5);\r\n"
            "INSERT INTO 'Kunden Liste' (Nr, Name, Betrag) values (2, 'Kunde 2', 3);\r\n"
            "\r\n");
  table->Open();
  EXPECT_THROW(table->ExportToSQL(), std::exception) << "an open table is refused";
}

TEST_F(SQLExport, EveryFieldTypeMatchesTheGoldenScript) {
  auto source_db = create_database("Quelle", folder_.file("quelle.vdr"));
  auto table = every_type("Quelle", "Typen");
  table->ExportToSqlOptions().Data = true;
  table->ExportToSqlOptions().BlobSettings = true;
  // The path is relative, so the test depends on the working directory.
  EXPECT_EQ(table->ExportToSQL(), read_file("data/every_type.sql"));
}

// The script run into an empty database through a query rebuilds a table
// that writes the same script. Left out here (the full table is the
// disabled test below): a text default, which a table created by the SQL
// engine reports in double quotes, and BYTES and VARBYTES values, which lose
// their last byte on the way into the field.
void expect_runs_back(TVDRTable& table, const std::string& target) {
  table.ExportToSqlOptions().Data = true;
  table.ExportToSqlOptions().BlobSettings = true;
  const std::string script = table.ExportToSQL();
  TVDRQuery query;
  query.SetDatabaseName(target);
  // The script starts with dropping the table, which the empty database lacks.
  query.SQL().SetText(script.substr(script.find("CREATE TABLE")));
  query.ExecSQL();
  auto rebuilt = table_in(target, table.TableName());
  // A new component has the default options, which write no rows; without the copy the two scripts
  // would differ.
  rebuilt->ExportToSqlOptions().Assign(table.ExportToSqlOptions());
  EXPECT_EQ(rebuilt->ExportToSQL(), script);
}

TEST_F(SQLExport, ScriptRunIntoAnEmptyDatabaseRebuildsTheTable) {
  auto source_db = create_database("Quelle", folder_.file("quelle.vdr"));
  auto target_db = create_database("Ziel", folder_.file("ziel.vdr"));
  target_db->Open();
  // The temporary table lives until the call has returned, so the reference stays valid
  // throughout.
  expect_runs_back(*every_type("Quelle", "Typen", false), "Ziel");
}

TEST_F(SQLExport, ScriptWithATextDefaultAndFixedBytesRunsBack) {
  auto source_db = create_database("Quelle", folder_.file("quelle.vdr"));
  auto target_db = create_database("Ziel", folder_.file("ziel.vdr"));
  target_db->Open();
  expect_runs_back(*every_type("Quelle", "Typen"), "Ziel");
}

}  // namespace
