// The unattended import as the session starts it, and its log.

#include <QProgressBar>
#include <QPushButton>
#include <QLabel>

#include "platform/paradox/ParadoxFolder.h"
#include "platform/rtl/DateTime.h"
#include "tools/tableconv/tests/Fixtures.h"

namespace {

using namespace tableconv_test;
using paradox::testing::px_date;
using paradox::testing::px_timestamp;

// Options for a silent run: no window, no log file, no closing message. Source tables that copy
// without loss are deleted, so tests using this string expect files to disappear.
const std::string kQuiet = "NoScreen NoLogfile NoMessage";
// Adds NoDeleteTable, so the Paradox files stay and can be compared or imported again.
const std::string kKeep = "NoScreen NoLogfile NoMessage NoDeleteTable";

class Import : public ToolTest {};

// Every field type the tool reads, in the table's code page.
void every_type_table(const fs::path& file, int code_page, const std::string& umlauts) {
  // The first row fills each field and the second leaves eight of the twelve empty, so values and
  // nulls travel through the same table. Times are milliseconds since midnight: (13 * 60 + 5) *
  // 60000 is 13:05:00. The umlauts must arrive already encoded in code_page. The 300 dots make the
  // memo far longer than its field size of 11.
  paradox::testing::write_table(
      file,
      {{"Nr", pxfLong, 4},           {"Name", pxfAlpha, 30},   {"Menge", pxfShort, 2},     {"Faktor", pxfNumber, 8},
       {"Preis", pxfCurrency, 8},    {"Datum", pxfDate, 4},    {"Zeit", pxfTime, 4},       {"Stempel", pxfTimestamp, 8},
       {"Aktiv", pxfLogical, 1},     {"Notiz", pxfMemoBLOb, 11}, {"Lfd", pxfAutoInc, 4},   {"Roh", pxfBytes, 3}},
      {{1L, umlauts, -12L, 0.125, 1234.5, px_date(2014, 5, 7), (13L * 60 + 5) * 60000L, px_timestamp(2014, 5, 7, 9, 3, 5),
        1L, umlauts + std::string(300, '.'), 1L, std::string("\x01\x00\xff", 3)},
       {2L, std::string("ohne"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, 0L, Cell{}, 2L, Cell{}}},
      code_page, 1);
}

TEST_F(Import, UnattendedCopyKeepsEveryValueTypeAndKeyAndTheSources) {
  every_type_table(tables_ / "DOS.DB", 437, "\x8e\x99\x9a\x84\x94\x81\xe1");       // ÄÖÜäöüß in CP437
  every_type_table(tables_ / "WIN.DB", 1252, "\xc4\xd6\xdc\xe4\xf6\xfc\xdf");      // the same in CP1252
  // Taken before the run, because the database is created inside this same folder and the
  // comparison at the end allows only that one addition.
  const auto before = files_in(tables_);

  TfMain& tool = run({tables_.string(), database_.string(), kKeep});
  EXPECT_TRUE(tool.Ended());
  EXPECT_FALSE(tool.isVisible());

  EXPECT_EQ(engine_tables(database_), (std::vector<std::string>{"DOS", "WIN"}));
  for (const char* table : {"DOS", "WIN"}) {
    const auto rows = engine_rows(database_, table);
    ASSERT_EQ(rows.size(), 2u) << table;
    // Expected texts use the decimal comma and day.month.year. The last entry is only a
    // placeholder for Roh: the loop stops one short, and the raw bytes are compared through the
    // table further down.
    const std::vector<std::string> first{"1",     "ÄÖÜäöüß", "-12",  "0,125", "1234,5", "07.05.2014",
                                         "13:05:00", "07.05.2014 09:03:05", "True", "ÄÖÜäöüß" + std::string(300, '.'),
                                         "1",     ""};
    for (size_t i = 0; i + 1 < first.size(); ++i) EXPECT_EQ(rows[0][i], first[i]) << table << " field " << i;
    EXPECT_EQ(rows[1][1], "ohne");
    // These fields were written as empty cells, so they must come back as null and not as 0 or an
    // empty text. Aktiv was given a real 0 and must therefore read False, not null.
    for (size_t i : {2u, 3u, 4u, 5u, 6u, 7u, 11u}) EXPECT_EQ(rows[1][i], "<null>") << table << " field " << i;
    EXPECT_EQ(rows[1][8], "False");
  }
  // The bytes and the key, read through the engine's own table.
  TVDRDatabase db;
  // The table finds its database by the shared name "Pruefung", so both must use the same one. db
  // is declared before t and is therefore destroyed after it.
  db.SetDatabaseName("Pruefung");
  db.SetDatabaseFileName(database_.string());
  TVDRTable t;
  t.SetDatabaseName("Pruefung");
  t.SetTableName("WIN");
  t.Open();
  t.UpdateIndexDefs();
  const TIndexDef* primary = nullptr;
  // Picks the index by its primary flag rather than by name or position. The pointer refers into
  // the table's own list, hence its use before anything refreshes that list.
  for (const auto& index : t.IndexDefs())
    if (index.Options() & ixPrimary) primary = &index;
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Fields(), "Nr");
  t.First();
  // The zero in the middle shows that the value is carried by length: handling it as a C string
  // would cut it to one byte.
  EXPECT_EQ(t.FieldByName("Roh").AsBytes(), (std::vector<uint8_t>{1, 0, 0xff}));
  EXPECT_EQ(t.FieldByName("Datum").AsDateTime(), EncodeDate(2014, 5, 7));
  t.Close();

  EXPECT_EQ(files_in(tables_), [&] {
    auto v = before;
    v.push_back("zr45v2.vdr");
    std::sort(v.begin(), v.end());
    return v;
  }());
  EXPECT_TRUE(fs::is_empty(data_));
}

TEST_F(Import, CopiedTablesLoseTheirFamilyAndARefusedRecordKeepsItsSource) {
  keyed_table("KUNDEN.DB", 3);
  // Two zero bytes have to pass as a check file without entries: KUNDEN is expected to import with
  // "Keine Fehler", which an unreadable file would prevent.
  std::ofstream(tables_ / "KUNDEN.VAL", std::ios::binary) << std::string("\x00\x00", 2);
  // The content is no real index. It only has to exist, so that its removal together with the
  // table can be seen.
  std::ofstream(tables_ / "KUNDEN.PX", std::ios::binary) << "primary";
  // Two rows with key 7: the engine takes the first and refuses the second.
  paradox::testing::write_table(tables_ / "DOPPELT.DB", {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 10}},
                                {{7L, std::string("a")}, {7L, std::string("b")}, {8L, std::string("c")}}, 1252, 1);
  // A secondary index whose key the tool cannot read: the engine skips it,
  // no data is lost, the family goes.
  keyed_table("ARTIKEL.DB", 2);
  std::ofstream(tables_ / "ARTIKEL.X02", std::ios::binary) << "index";
  std::ofstream(tables_ / "ARTIKEL.Y02", std::ios::binary) << "index";
  // Belongs to no table, so clearing away the families must leave it alone.
  std::ofstream(tables_ / "NOTIZ.TXT") << "bleibt";

  ui::DialogScript dialogs;
  TfMain& tool = run({tables_.string(), database_.string(), kQuiet});
  EXPECT_TRUE(tool.Ended());
  // DOPPELT.DB stays because one of its records was refused. ARTIKEL.DB is gone although its log
  // has an entry: a skipped index loses no data, so it does not hold the source back.
  EXPECT_EQ(files_in(tables_), (std::vector<std::string>{"DOPPELT.DB", "NOTIZ.TXT", "zr45v2.vdr"}));
  EXPECT_EQ(engine_rows(database_, "KUNDEN").size(), 3u);
  // Three source rows with keys 7, 7 and 8 give two transferred and one discarded, the same
  // numbers the log line must show.
  EXPECT_EQ(engine_rows(database_, "DOPPELT").size(), 2u);
  const std::string details = tool.mImportDetails->toPlainText().toStdString();
  EXPECT_NE(details.find("Die Tabelle \"DOPPELT.DB\" wurde importiert. 2 Datensätze übertragen,\n 1 Datensätze wurden "
                         "verworfen. FehlerLog: "),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Die Tabelle \"KUNDEN.DB\" wurde importiert. 3 Datensätze übertragen,\n 0 Datensätze wurden "
                         "verworfen. FehlerLog: Keine Fehler"),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("Die Paradox-Tabelle \"DOPPELT.DB\" bleibt erhalten"), std::string::npos) << details;
  EXPECT_NE(details.find("FehlerLog: Cannot import index 'ARTIKEL.X02'. Index type is not supported, index skipped"),
            std::string::npos)
      << details;
  EXPECT_EQ(details.find("\"KUNDEN.DB\" bleibt erhalten"), std::string::npos) << details;
  EXPECT_EQ(details.find("\"ARTIKEL.DB\" bleibt erhalten"), std::string::npos) << details;
  EXPECT_TRUE(dialogs.seen().empty());
}

TEST_F(Import, StopDuringTheThirdOfFiveTablesKeepsItAndTheRest) {
  // Six rows per table leave room to stop in the middle of one: the test later needs T3 to hold
  // fewer than six.
  for (int i = 1; i <= 5; ++i) keyed_table("T" + std::to_string(i) + ".DB", 6);
  ui::DialogScript dialogs;
  // "Stop" is pressed while the third table reports its progress, on the
  // window a person would see.
  form_ = tableconv::open_main_form({"--data=" + data_.string(), tables_.string(), database_.string(),
                                     "NoLogfile NoMessage"},
                                    root_);
  // The import starts only when events are processed, so the handler can still be connected after
  // the form has been opened. The flag limits the handler to one click, as the bar goes on
  // reporting values.
  bool pressed = false;
  QObject::connect(form_->gTableImport, &QProgressBar::valueChanged, [&](int value) {
    // The label names the table being copied, and a value above 0 means that its copying has
    // begun. Together they place the click inside T3 and not between two tables.
    if (!pressed && value > 0 && form_->lImportTable->text() == "Importiere Tabelle \"T3.DB\"") {
      pressed = true;
      EXPECT_TRUE(form_->btStopImport->isEnabled());
      EXPECT_FALSE(form_->btNext->isEnabled());
      EXPECT_FALSE(form_->btCancel->isEnabled());
      EXPECT_FALSE(form_->btBack->isEnabled());
      ui::test::click(*form_->btStopImport);
    }
  });
  // The import runs in here, and with it the handler above. Once this returns, the run has been
  // stopped and the form can be examined.
  ui::test::settle();
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(form_->Ended());
  // T1 and T2 were complete and lost their sources. T3 was cut short and T4 and T5 were not begun,
  // so their files must survive.
  EXPECT_EQ(files_in(tables_), (std::vector<std::string>{"T3.DB", "T4.DB", "T5.DB", "zr45v2.vdr"}));
  // The interrupted table remains in the database with the rows copied so far; stopping does not
  // roll it back.
  EXPECT_EQ(engine_tables(database_), (std::vector<std::string>{"T1", "T2", "T3"}));
  EXPECT_LT(engine_rows(database_, "T3").size(), 6u);
  const QStringList lines = form_->mImportDetails->toPlainText().split('\n');
  EXPECT_EQ(lines.back().toStdString(), "Import durch den Anwender abgebrochen");
  EXPECT_FALSE(form_->mImportDetails->toPlainText().contains("T4.DB"));
}

TEST_F(Import, TheLogGoesToTheDataFolderInWindows1252AndTheMessageNamesIt) {
  keyed_table("GRÖSSE.DB", 2);
  // Fixes the time, since the log's name is built from it: 09:03:05.123 becomes 09h03m(5123),
  // where 5123 is the seconds and milliseconds.
  const rtl::scoped_clock clock(EncodeDate(2014, 5, 7) + EncodeTime(9, 3, 5, 123));
  const fs::path log = data_ / "BDE-Import_2014_05_07_09h03m(5123).Log";
  ui::DialogScript dialogs;
  // The answer must be queued before the run, because the message appears while run is still
  // working.
  dialogs.answer("Der Importverlauf wurde in " + log.string() + " gespeichert!", mrOk);
  TfMain& tool = run({tables_.string(), database_.string(), "NoScreen"});
  EXPECT_TRUE(dialogs.done());
  EXPECT_TRUE(tool.Ended());
  EXPECT_EQ(tool.LogFile(), log);
  // Compared byte for byte: umlauts as single Windows-1252 bytes and CR LF at each line end, also
  // at the break inside the table's message. The literal is split after \xfc because the following
  // "be" are hex digits and would be read as part of the escape.
  const std::string expected = "Import der Tabellen im Verzeichnis \"" + tables_.string() + "\" in \"" +
                               database_.string() +
                               "\"\r\n"
                               "Importiere Tabelle \"GR\xd6SSE.DB\"\r\n"
                               "Die Tabelle \"GR\xd6SSE.DB\" wurde importiert. 2 Datens\xe4tze \xfc"
                               "bertragen,\r\n 0 Datens\xe4tze wurden verworfen. FehlerLog: Keine Fehler\r\n"
                               "Import abgeschlossen\r\n";
  EXPECT_EQ(read_file(log), expected);
  EXPECT_EQ(files_in(tables_), (std::vector<std::string>{"zr45v2.vdr"}));
}

TEST_F(Import, WithoutLogFileTheMessageIsTheLastLine) {
  keyed_table("A.DB", 1);
  ui::DialogScript dialogs;
  dialogs.answer("Import abgeschlossen", mrOk);
  // NoLogFile is spelled with a capital F here, unlike in kQuiet, and must still work: the data
  // folder has to stay empty.
  run({tables_.string(), database_.string(), "NoScreen NoLogFile"});
  EXPECT_TRUE(dialogs.done());
  EXPECT_TRUE(fs::is_empty(data_));
}

TEST_F(Import, NamesAreMappedSkippedAndExistingTablesReplaced) {
  keyed_table("KUNDEN.DB", 2);
  keyed_table("lieferanten.db", 1);
  keyed_table("KUNDEN(2).DB", 1);
  keyed_table("ALTBACKUP.DB", 1);
  keyed_table("backup1.db", 1);
  // A first run leaves KUNDEN with two rows; the second replaces it.
  run({tables_.string(), database_.string(), kKeep});
  // Overwrites the source with four rows, so the count at the end tells the second run's table
  // from the first one's two rows.
  keyed_table("KUNDEN.DB", 4);
  // Works only because the first run kept its sources; otherwise lieferanten.db would be missing
  // and the log would name one table instead of two.
  run({tables_.string(), database_.string(), kKeep});
  EXPECT_EQ(engine_tables(database_), (std::vector<std::string>{"KUNDEN", "lieferanten"}));
  EXPECT_EQ(engine_rows(database_, "KUNDEN").size(), 4u);
  // Two of five files are named. KUNDEN(2) and the two backup names are passed over without a
  // line, and KUNDEN(2) must not overwrite KUNDEN with its single row.
  EXPECT_EQ(form_->mImportDetails->toPlainText().count("Importiere Tabelle"), 2);
}

TEST_F(Import, AnEmptyFolderOrUnknownAliasEndsWithoutARun) {
  ui::DialogScript dialogs;
  // No options are given, so window and messages are allowed. Even so there must be no dialog and
  // no database when there is nothing to import.
  TfMain& empty = run({tables_.string(), database_.string(), ""});
  EXPECT_TRUE(empty.Ended());
  EXPECT_FALSE(fs::exists(database_));
  // The name is neither a folder nor a known alias, since this test writes no Aliase.ini.
  TfMain& alias = run({"Unbekannt", database_.string(), ""});
  EXPECT_TRUE(alias.Ended());
  EXPECT_FALSE(fs::exists(database_));
  EXPECT_TRUE(dialogs.seen().empty());
}

TEST_F(Import, AnAliasSourceImportsTheNamedTablesOnly) {
  const fs::path folder = root_ / "alias";
  fs::create_directories(folder);
  std::ofstream(data_ / "Aliase.ini") << "[Aliase]\nAltdaten=" << folder.string() << "\n";
  for (const char* name : {"A.DB", "B.DB", "C.DB"}) paradox::testing::write_table(folder / name, {{"Nr", pxfLong, 4}}, {{1L}});
  // Words after the switches are the tables to import, in the same argument. They match without
  // regard to case: a.db selects A.DB, and the engine table takes the file's spelling.
  run({"Altdaten", database_.string(), "NoScreen NoLogfile NoMessage a.db C.DB"});
  EXPECT_EQ(engine_tables(database_), (std::vector<std::string>{"A", "C"}));
  // Only the imported files are removed. The database is not listed because it lies in tables_,
  // not in the alias folder.
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"B.DB"}));
}

TEST_F(Import, ADatabaseThatCannotBeOpenedStopsBeforeAnyTable) {
  keyed_table("A.DB", 1);
  const fs::path broken = tables_ / "kaputt.vdr";
  // Plain text where a database is expected: the file exists, so the failure comes from opening
  // it.
  std::ofstream(broken) << "keine Datenbank";
  ui::DialogScript dialogs;
  dialogs.answer("Die Datenbankdatei \"" + broken.string() + "\" kann nicht geöffnet werden", mrOk);
  // NoScreen hides the window but not the error message. The run ends before a table is touched
  // and leaves no log, although logging was not switched off.
  TfMain& tool = run({tables_.string(), broken.string(), "NoScreen"});
  EXPECT_TRUE(dialogs.done());
  EXPECT_TRUE(tool.Ended());
  EXPECT_TRUE(fs::exists(tables_ / "A.DB"));
  EXPECT_TRUE(fs::is_empty(data_));
}

}  // namespace

namespace {

using namespace tableconv_test;

// Same value as kQuiet. The unnamed namespaces of one source file are the same namespace, so a
// second kQuiet would not compile.
const std::string kQuietRun = "NoScreen NoLogfile NoMessage";

// A hand-built .VAL: entries of field number, flags and record-encoded values.
std::string val_entry(int field, int flags, const std::vector<std::string>& values) {
  // Lengths are a low byte followed by a fixed 0, so values must stay below 256 bytes.
  // val_entry(4, 4, {"Z"}) gives 04 00 04 01 00 5A: field, flags, length 1, then the letter.
  std::string bytes{static_cast<char>(field), 0, static_cast<char>(flags)};
  for (const std::string& v : values) bytes += std::string{static_cast<char>(v.size()), 0} + v;
  return bytes;
}
std::string long_value(int32_t v) {
  // Flips the sign bit and writes the highest byte first, so that comparing bytes orders signed
  // numbers correctly. 1 becomes 80 00 00 01 and -1 becomes 7F FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

class Checks : public ToolTest {
 protected:
  // The field definitions of an imported engine table.
  std::string check_of(const std::string& table, const std::string& field, int which) {
    // Returns one limit as text: which is 0 for the minimum, 1 for the maximum and anything else
    // for the default.
    TVDRDatabase db;
    db.SetDatabaseName("Pruefung");
    db.SetDatabaseFileName(database_.string());
    TVDRTable t;
    t.SetDatabaseName("Pruefung");
    t.SetTableName(table);
    t.Open();
    t.Close();
    const TVDRAdvFieldDef* def = t.RestructureFieldDefs().Find(field);
    // A missing field gets its own text, so a failed comparison shows whether the field or only
    // its check is absent.
    if (def == nullptr) return "<kein Feld>";
    const TVDRVariant& v = which == 0 ? def->FMinValue : which == 1 ? def->FMaxValue : def->FDefaultValue;
    return v.IsNull() ? "<null>" : v.AsAnsiString();
  }
};

TEST_F(Checks, ValidityChecksBecomeMinimumMaximumAndDefault) {
  paradox::testing::write_table(tables_ / "KUNDEN.DB",
                                {{"Nr", pxfLong, 4}, {"Anzahl", pxfLong, 4}, {"Seit", pxfDate, 4}, {"Ort", pxfAlpha, 20}},
                                {{1L, 3L, paradox::testing::px_date(2014, 5, 7), std::string("Bonn")}}, 1252, 1);
  // The leading 3, 0 matches the three entries. Braces matter there: std::string(3, 0) would be
  // three zero bytes. Flag 4 comes with a maximum and 8 with a default; 1 | 2 | 8 comes with just
  // two values, the minimum 0 before the default 1. The date value -1 stands for today.
  std::ofstream(tables_ / "KUNDEN.VAL", std::ios::binary)
      << std::string{3, 0} + val_entry(2, 1 | 2 | 8, {long_value(0), long_value(1)}) +
             val_entry(3, 8, {long_value(-1)}) + val_entry(4, 4, {"Z"});
  run({tables_.string(), database_.string(), kQuietRun});
  EXPECT_EQ(check_of("KUNDEN", "Anzahl", 0), "0") << form_->mImportDetails->toPlainText().toStdString();
  EXPECT_EQ(check_of("KUNDEN", "Anzahl", 2), "1");
  EXPECT_EQ(check_of("KUNDEN", "Anzahl", 1), "<null>");
  // "TODAY" reaches the engine as its own expression for the current date.
  EXPECT_EQ(check_of("KUNDEN", "Seit", 2), "CURRENT_DATE");
  EXPECT_EQ(check_of("KUNDEN", "Ort", 1), "Z");
  EXPECT_EQ(check_of("KUNDEN", "Nr", 0), "<null>");
  EXPECT_EQ(engine_rows(database_, "KUNDEN").size(), 1u);
  EXPECT_FALSE(fs::exists(tables_ / "KUNDEN.VAL"));
  // A new row takes the defaults.
  const rtl::scoped_clock clock(EncodeDate(2021, 3, 4) + EncodeTime(10, 0, 0, 0));
  TVDRDatabase db;
  db.SetDatabaseName("Pruefung");
  db.SetDatabaseFileName(database_.string());
  TVDRTable t;
  t.SetDatabaseName("Pruefung");
  t.SetTableName("KUNDEN");
  t.Open();
  // Only Nr is set, so the other fields can get their values from the defaults alone. The clock
  // fixed above decides what CURRENT_DATE yields.
  t.Append();
  t.FieldByName("Nr").SetAsInteger(2);
  t.Post();
  EXPECT_EQ(t.FieldByName("Anzahl").AsInteger(), 1);
  EXPECT_EQ(t.FieldByName("Seit").AsDateTime(), EncodeDate(2021, 3, 4));
  // The minimum holds.
  t.Append();
  t.FieldByName("Nr").SetAsInteger(3);
  t.FieldByName("Anzahl").SetAsInteger(-1);
  // -1 lies below the minimum of 0, so the engine itself must refuse the row. Cancel then drops
  // the pending record before the table goes out of scope.
  EXPECT_ANY_THROW(t.Post());
  t.Cancel();
}

TEST_F(Checks, AnUnreadableCheckFileIsOneLogLineAndTheTableStillImports) {
  keyed_table("KUNDEN.DB", 2);
  // Starts like a file with nine entries but ends after one more byte, so reading it must fail.
  std::ofstream(tables_ / "KUNDEN.VAL", std::ios::binary) << std::string{9, 0, 1};
  TfMain& tool = run({tables_.string(), database_.string(), kQuietRun});
  EXPECT_EQ(engine_rows(database_, "KUNDEN").size(), 2u);
  const std::string details = tool.mImportDetails->toPlainText().toStdString();
  EXPECT_NE(details.find("FehlerLog: Die Gültigkeitsprüfungen können nicht gelesen werden: "), std::string::npos)
      << details;
  // Not an error-free copy: the Paradox table stays.
  EXPECT_TRUE(fs::exists(tables_ / "KUNDEN.DB"));
  EXPECT_TRUE(fs::exists(tables_ / "KUNDEN.VAL"));
}

}  // namespace
