// The party import driven through its form: the account file read back
// into an empty company, a second run that adds no phones or banks, the
// kind by number, quoted and OEM values, and a line that fails midway.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/BankSamples.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/MessageRecorder.h"
#include "app/masterdata/A50_.h"
#include "app/masterdata/AdressExport.h"
#include "app/masterdata/KundenImport.h"
#include "app/masterdata/tests/Parteien.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/UiTest.h"

namespace {

// Text files with known bytes are imported into a company fixture, and the rows read back by SQL
// are compared with the expected ones. Most tests drive the form TA50: the file name goes into
// Edit1, columns are connected to targets, and BitBtn4 starts the run. Others call kunden_einlesen
// directly on a string stream, where the returned count and the refused lines can be checked too.
// Both ways write to the company held by the fixture, so it must exist before a form or reader is
// used, and a test needing empty tables replaces it first.
std::filesystem::path artefact(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Binary mode keeps CR LF, lone CR and NUL bytes as the test wrote them; text mode could change
// line ends on Windows. The temporary stream is closed at the end of the statement, so the file is
// complete before the form opens it.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Joins the fields of a row with "|" and ends each row with a line feed. A query without rows
// therefore gives "", while one row holding a single empty field gives "\n"; several tests depend
// on that difference.
std::string stored(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  std::string rows;
  for (; !query->Eof(); query->Next()) {
    for (int i = 0; i < query->FieldCount(); ++i) rows += (i ? "|" : "") + query->Fields()[i].AsString();
    rows += "\n";
  }
  return rows;
}

// The account file's columns and the targets they are connected to.
const std::pair<int, int> konten_verbindungen[] = {{1, 1},   {2, 17},  {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                                   {7, 7},   {8, 8},   {9, 10},  {10, 11}, {11, 13}, {12, 14},
                                                   {13, 12}, {15, 15}, {18, 2},  {19, 9}};

class PartyImport : public ui::test::FormTest {
 protected:
  // Opens the form on file, connects the columns and reads it in.
  void import(const std::filesystem::path& file, const std::vector<std::pair<int, int>>& connections,
              bool first_line_data = true, bool oem = false) {
    // A new form is made for each run, so no connection from an earlier import is left over.
    std::unique_ptr<TA50> form = CreateForm<TA50>();
    form->Show();
    // Both check boxes are set before the file name, because entering the name already makes the
    // form look at the file.
    form->CheckBox1.setChecked(first_line_data);
    form->CheckBox3.setChecked(oem);
    form->Edit1.setText(QString::fromStdString(file.string()));
    // The form must have dealt with the new file name first, since connect() picks its entries
    // from the lists as they stand then.
    ui::test::settle();
    for (auto [column, target] : connections) connect(*form, column, target);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
    // checks with nothing imported.
    ASSERT_TRUE(form->BitBtn4.isEnabled());
    form->BitBtn4.click();
    ui::test::settle();
    form->Hide();
  }
  // Makes one connection as a user does: select the column in ListBox1, the target in ListBox2,
  // then click BitBtn1. It must run once for each pair, after the file has been named.
  static void connect(TA50& form, int column, int target) {
    auto select = [](QListWidget& list, int number) {
      // Entries are found by their two-digit number and a blank, not by their row. Column 1 looks
      // for "01 " and so cannot hit "10 " or "11 ". If nothing matches, the current row stays as
      // it was.
      const QString prefix = QString::asprintf("%02d ", number);
      for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text().startsWith(prefix)) list.setCurrentRow(i);
    };
    select(form.ListBox1, column);
    select(form.ListBox2, target);
    form.BitBtn1.click();
  }

  // Held by pointer so that a test can start again with empty tables. Call reset() before
  // assigning a new fixture: a plain assignment would build the second one while the first is
  // still alive.
  std::unique_ptr<data::testing::company_fixture> company_ = std::make_unique<data::testing::company_fixture>();
};

// Exports the seeded parties, imports that file into an empty company and expects the same
// parties, addresses, phones and bank data, so it ties the export's column layout to the
// connections listed above.
TEST_F(PartyImport, AccountFileReadBackGivesTheSameParties) {
  masterdata_test::parteien::seed(company_->c1());
  const std::filesystem::path file = artefact("rundreise.QMB");
  // The export reads from the seeded company, so it has to be written before that company is
  // dropped.
  masterdata::export_schreiben(file.string(), masterdata::export_zeilen(company_->c1(), masterdata::exportart::konten));
  company_.reset();
  company_ = std::make_unique<data::testing::company_fixture>();

  const std::vector<std::pair<int, int>> all(std::begin(konten_verbindungen), std::end(konten_verbindungen));
  import(file, all);
  EXPECT_EQ(stored("SELECT nr, art, anrede, name1, name2, matchcode, email FROM kk ORDER BY nr"),
            "1|1|1|Alpha Bürobedarf|GmbH|ALPHA|info@alpha.de\n"
            "2|2|3|Berger; Söhne|Holz|BERGER|\n"
            "4|1|4|Clara|Dorn|DORN|c@dorn.de\n");
  EXPECT_EQ(stored("SELECT nr, art, strasse, intplz, ort, land FROM kadr ORDER BY nr"),
            "1|0|Hauptstraße 1|10115|Berlin| \n"
            "2|0|Lagerweg 7|80331|München| \n");
  EXPECT_EQ(stored("SELECT ktonr, telbez, telefon FROM ktel ORDER BY ktonr, zaehler"),
            "1|Telefon|030 1234\n1|Telefax|030 1235\n4|Telefon|089 777\n4|Telefax|089 777\n");
  EXPECT_EQ(stored("SELECT ktonr, konto, blz FROM kbk ORDER BY ktonr"), "2|0532013000|37040044\n");

  // Again, without the e-mail column: nothing added, the e-mail cleared.
  std::vector<std::pair<int, int>> without_email = all;
  // Removes the pair {19, 9}, target 9 being the e-mail. This works only while that pair stays
  // last in konten_verbindungen.
  without_email.pop_back();
  import(file, without_email);
  // The first run stored two phones each for parties 1 and 4, so four rows means that the second
  // run added none.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM ktel"), "4\n");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM kbk"), "1\n");
  EXPECT_EQ(stored("SELECT email FROM kk WHERE nr=1"), "\n");
}

// The numbers sit on both sides of a limit: 69999 becomes kind 1 and 70000 kind 2. The column
// "Frei" is never connected, but it gives the first line its fourth semicolon, the least the form
// needs to recognise a separator.
TEST_F(PartyImport, KindByNumberQuotedSeparatorsAndOemCharacters) {
  const std::filesystem::path file = artefact("kunden.txt");
  // CP850: 0x84 "ä", 0x8C "î".
  write_bytes(file,
              "Nr;Name;Ort;Anrede;Frei\r\n"
              "69999;\"Schmidt; Partner\";K\x84rnten;H;x\r\n"
              "70000;Ma\x8Ctre;Wien;7;y\r\n"
              "abc;Keine Nummer;Graz;F;z\r\n");
  import(file, {{1, 1}, {2, 4}, {3, 8}, {4, 3}}, false, true);
  EXPECT_EQ(stored("SELECT nr, art, anrede, name1, matchcode FROM kk ORDER BY nr"),
            "69999|1|3|Schmidt; Partner|SCHMIDT; PARTNER  \n"
            "70000|2|7|Maître|MAîTRE  \n");
  // The row with "abc" as its number is missing here and in the party table: without a whole
  // number no part of a record is stored.
  EXPECT_EQ(stored("SELECT nr, ort, land FROM kadr ORDER BY nr"), "69999|Kärnten| \n70000|Wien| \n");
}

// Each line ends in an unconnected "x" so that it has the four separators the form asks for.
TEST_F(PartyImport, ALineThatFailsLeavesNothingOfItAndStopsTheRun) {
  const std::filesystem::path file = artefact("abbruch.txt");
  write_bytes(file,
              "1;Eins;D-10115;Berlin;x\r\n"
              "2;Zwei;D-20095;Hamburg;x\r\n"
              "3;Drei;D-99999;Irgendwo;x\r\n"
              "4;Vier;D-80331;München;x\r\n");
  // The address of line 3 cannot be stored, after its party row was.
  TVDRTable& addresses = company_->c1().KADR;
  // The handler is copied because the replacement calls it and it is put back at the end. The
  // replacement holds a reference to this copy, so it must not stay installed after the test
  // returns.
  const auto before_post = addresses.BeforePost;
  addresses.BeforePost = [&before_post](TDataSet& table) {
    // Throws while the address is being posted, which is the point where the party row of the same
    // record has already been written.
    if (table.FieldByName("Ort").AsString() == "Irgendwo") throw Exception("Schreibfehler");
    if (before_post) before_post(table);
  };
  ui::DialogScript script;
  std::vector<std::string> errors;
  ui::set_unscripted_sink([&errors](const std::string& what) { errors.push_back(what); });
  // The form is opened here and not through import(), because the test still needs it after the
  // run to check that it is enabled again.
  std::unique_ptr<TA50> form = CreateForm<TA50>();
  form->Show();
  form->CheckBox1.setChecked(true);
  form->Edit1.setText(QString::fromStdString(file.string()));
  ui::test::settle();
  for (auto [column, target] : {std::pair{1, 1}, std::pair{2, 4}, std::pair{3, 7}, std::pair{4, 8}})
    connect(*form, column, target);
  form->BitBtn4.click();
  ui::test::settle();
  // Party 3 was written before its address failed, so its absence shows that the whole record was
  // taken back. Party 4 is absent because the run ended there.
  EXPECT_EQ(stored("SELECT nr FROM kk ORDER BY nr"), "1\n2\n");
  // The country comes from the prefix of the postcode: "D-10115" gives "D".
  EXPECT_EQ(stored("SELECT nr, land FROM kadr ORDER BY nr"), "1|D\n2|D\n");
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(form->isEnabled());
  form->Hide();
  addresses.BeforePost = before_post;
}

// A file over several transactions: the refused record of the first batch
// writes nothing, and a write failing in the second batch keeps every
// record before it, none of it or after it.
TEST_F(PartyImport, ABatchFailingMidwayKeepsTheRecordsBeforeTheFailingOne) {
  // The run is 500 records longer than one transaction, and the failing one is 100 before the end.
  // With a batch size of 1000 that would be 1500 records and a failure at 1400, well inside the
  // second batch.
  const long records = static_cast<long>(masterdata::saetze_je_transaktion) + 500;
  const long failing = records - 100;
  std::string text;
  // Record 7 gets the number "x7", which is refused without ending the run. Only the failing
  // record has the town that makes the handler throw.
  for (long i = 1; i <= records; ++i)
    text += (i == 7 ? "x" : "") + std::to_string(i) + ";Name " + std::to_string(i) + ";" +
            (i == failing ? "Irgendwo" : "Ort") + "\r\n";
  std::istringstream in(text);
  TVDRTable& addresses = company_->c1().KADR;
  const auto before_post = addresses.BeforePost;
  addresses.BeforePost = [&before_post](TDataSet& table) {
    if (table.FieldByName("Ort").AsString() == "Irgendwo") throw Exception("Schreibfehler");
    if (before_post) before_post(table);
  };
  masterdata::trennleser reader(in, ';', rtl::code_page::windows_1252);
  masterdata::abgelehnte_zeilen refused;
  int batches = 0;
  EXPECT_THROW(masterdata::kunden_einlesen(company_->c1(), reader, {{masterdata::kontonummer, 1},
                                                                    {masterdata::name1, 2}, {masterdata::ort, 3}},
                                           false, refused, nullptr, nullptr, [&batches] { ++batches; }),
               Exception);
  // Reached although the import throws, since EXPECT_THROW catches the exception. The handler
  // refers to the local before_post and must be gone before the test ends.
  addresses.BeforePost = before_post;
  // The callback counts one batch only, as the second is broken off by the exception.
  EXPECT_EQ(batches, 1);
  EXPECT_EQ(refused.erste(), std::vector<std::string>{"Zeile 7: keine ganze Zahl als Kontonummer"});
  // Kept are the numbers 1 to failing - 1 without 7, which makes failing - 2 rows. With failing at
  // 1400 the text would be "1398|1|1399".
  const std::string kept = std::to_string(failing - 2) + "|1|" + std::to_string(failing - 1) + "\n";
  EXPECT_EQ(stored("SELECT COUNT(*), MIN(nr), MAX(nr) FROM kk"), kept);
  EXPECT_EQ(stored("SELECT COUNT(*), MIN(nr), MAX(nr) FROM kadr"), kept);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM kk WHERE nr=7"), "0\n");
}

// A second file against stored parties, its numbers unsorted: a number at
// or below the largest stored one updates its party and adds no second
// phone or bank; only a number above all of them is new. A number the run
// already wrote is refused (a party is not made of two records).
TEST_F(PartyImport, NumbersStoredAreUpdatedNotAddedAgain) {
  const masterdata::verbindungen columns = {{masterdata::kontonummer, 1}, {masterdata::name1, 2},
                                            {masterdata::ort, 3},         {masterdata::telefon, 4},
                                            {masterdata::bankkonto, 5},   {masterdata::blz, 6}};
  // Each call gets its own reader and its own list of refused lines, so a number counts as
  // repeated only within one text. The company is shared, so the second call meets the parties of
  // the first.
  auto read = [&](const std::string& text) {
    std::istringstream in(text);
    masterdata::trennleser reader(in, ';', rtl::code_page::windows_1252);
    masterdata::abgelehnte_zeilen refused;
    return masterdata::kunden_einlesen(company_->c1(), reader, columns, false, refused, nullptr);
  };
  EXPECT_EQ(read("5;Fünf;A;05;55;37040044\r\n50;Fünfzig;B;050;5050;37040044\r\n"), 2);
  // Six lines give five records, because the second line with 60 is refused. 3 and 7 are below the
  // largest stored number, 50, but are not stored themselves, so they must be added as new
  // parties.
  EXPECT_EQ(read("3;Drei;C;03;33;37040044\r\n50;Neu 50;D;0500;;\r\n60;Sechzig;E;060;6060;37040044\r\n"
                 "60;Neu 60;F;0600;;\r\n7;Sieben;G;07;;\r\n5;Neu 5;H;005;;\r\n"),
            5);
  EXPECT_EQ(stored("SELECT k.nr, k.name1, a.ort FROM kk k JOIN kadr a ON a.nr = k.nr ORDER BY k.nr"),
            "3|Drei|C\n5|Neu 5|H\n7|Sieben|G\n50|Neu 50|D\n60|Sechzig|E\n");
  // Parties 5 and 50 keep the phones of the first text, "05" and "050", although the second text
  // brings "005" and "0500" and does replace their names and towns.
  EXPECT_EQ(stored("SELECT ktonr, telefon FROM ktel ORDER BY ktonr"), "3|03\n5|05\n7|07\n50|050\n60|060\n");
  // Party 7 has no row because its bank columns are empty. The empty columns for 50 leave its
  // stored account 5050 in place.
  EXPECT_EQ(stored("SELECT ktonr, konto FROM kbk ORDER BY ktonr"), "3|33\n5|55\n50|5050\n60|6060\n");
  // The join above cannot show an address whose party is missing; this count would.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM kadr"), "5\n");
}

// Numbers repeated after thousands of others, spread over the whole range
// of account numbers, are each found with the line they were first read in.
TEST_F(PartyImport, ANumberRepeatedFarDownTheFileNamesItsFirstLine) {
  const masterdata::verbindungen columns = {{masterdata::kontonummer, 1}, {masterdata::name1, 2}};
  // Odd i give negative and even i positive numbers, so the file is unsorted: 1 gives -104729, 2
  // gives 209458. The sizes all differ, so no number repeats by chance, and the largest,
  // 314187000, still fits an int.
  auto number = [](int i) { return (i % 2 ? -1 : 1) * i * 104729; };
  std::string file;
  constexpr int records = 3000;
  for (int i = 1; i <= records; ++i) file += std::to_string(number(i)) + ";N\r\n";
  // Repeats the first, second, middle and last record, so that a lookup failing at either end of
  // the file would be noticed.
  const int repeated[] = {1, 2, 1500, records};
  for (const int i : repeated) file += std::to_string(number(i)) + ";N\r\n";
  std::istringstream in(file);
  masterdata::trennleser reader(in, ';', rtl::code_page::windows_1252);
  masterdata::abgelehnte_zeilen refused;
  EXPECT_EQ(masterdata::kunden_einlesen(company_->c1(), reader, columns, false, refused, nullptr), records);
  std::vector<std::string> expected;
  for (size_t k = 0; k < std::size(repeated); ++k)
    expected.push_back("Zeile " + std::to_string(records + 1 + k) + ": Kontonummer schon in Zeile " +
                       std::to_string(repeated[k]) + " dieser Datei");
  EXPECT_EQ(refused.erste(), expected);
}

// Files that broke the import: each gives its rows, the lines it cannot
// read are listed in one message, and no other party is touched.
TEST_F(PartyImport, HostileFilesStoreTheirRowsAndListTheirBadLines) {
  using namespace std::string_literals;
  // A good record with all twelve columns, put before or after the bad lines in most cases. Its
  // unchanged row shows that a bad neighbour did not affect it.
  const std::string normal =
      "1001;Normal;Hauptstr. 1;78467;Konstanz;a@b.de;07531 1;07531 2;DE02120300000000202051;BYLADEM1001;12030000;ok\r\n";
  const std::string normal_row = "1001|Normal|ok|a@b.de\n";
  struct fall {
    const char* name;
    // A std::string and not a char pointer, because the NUL case has zero bytes in the middle,
    // which would end a C string.
    std::string bytes;
    std::string parties;  // nr|name1|frei2|email
    std::string addresses;  // nr|strasse|ort
    std::string message;  // the summary, empty when none
  };
  // Some expected values need counting. In "quoted line break" the stored comment is 17
  // characters, CR LF, then 11 more, which makes 30. In "numbers" 99999999999 is too large for an
  // account number, while -5 is valid and sorts first. In "Cyrillic and emoji" each lost character
  // is named once, party fields before address fields, and the emoji becomes a single "?".
  const fall faelle[] = {
      {"quotes", normal + "\"1002\";\"M\xFCller; S\xF6hne \"\"Bau\"\"\";\"Str \"\"A\"\";1\";\"78467\";\"Ko;nstanz\";"
                          "\"x@y.de\";\"1\";\"2\";\"\";\"\";\"\";\"Bem ;\"\"\"\r\n",
       normal_row + "1002|Müller; Söhne \"Bau\"|Bem ;\"|x@y.de\n",
       "1001|Hauptstr. 1|Konstanz\n1002|Str \"A\";1|Ko;nstanz\n", ""},
      {"bare quotes", normal + "1010;O'Brien;Weg 1;78467;Konstanz;o@b.de;;;;;;\r\n"
                               "1011;Monitor 17\" Handel;Weg 2;78467;Konstanz;m@h.de;;;;;;x\r\n",
       normal_row + "1010|O'Brien||o@b.de\n1011|Monitor 17\" Handel|x|m@h.de\n",
       "1001|Hauptstr. 1|Konstanz\n1010|Weg 1|Konstanz\n1011|Weg 2|Konstanz\n", ""},
      {"quoted line break", normal + "1003;Zweiter;Weg 2;78467;Konstanz;c@d.de;1;2;;;;\"Bemerkung Zeile 1\r\n"
                                     "1001;UEBERSCHRIEBEN;;;;;;;;;;Zeile 2\"\r\n",
       // The comment holds the line break and what follows, to its 30 characters.
       normal_row + "1003|Zweiter|Bemerkung Zeile 1\r\n1001;UEBERS|c@d.de\n",
       "1001|Hauptstr. 1|Konstanz\n1003|Weg 2|Konstanz\n", ""},
      {"NUL", normal + "1005;Nul\0Name;Weg\0;78467;Ort;e\0@f.de;1;2;DE02120300000000202051\0;;;\0\r\n"s, normal_row,
       "1001|Hauptstr. 1|Konstanz\n",
       "1 Datensatz wurde eingelesen, 1 Zeile wurde nicht eingelesen:\nZeile 2: Steuerzeichen (Code 0) in Spalte 2"},
      {"line break in the e-mail", normal + "1007;Mail;Weg;78467;Ort;\"a@b.de\r\nBcc: evil@x.de\";1;2;;;;\r\n",
       normal_row, "1001|Hauptstr. 1|Konstanz\n",
       "1 Datensatz wurde eingelesen, 1 Zeile wurde nicht eingelesen:\nZeile 2: Zeilenumbruch in 09 EMail"},
      {"numbers", normal + "99999999999;Gross;Weg;78467;Ort;;;;;;;\r\n-5;Neg;Weg;78467;Ort;;;;;;;\r\n",
       "-5|Neg||\n" + normal_row, "-5|Weg|Ort\n1001|Hauptstr. 1|Konstanz\n",
       "2 Datensätze wurden eingelesen, 1 Zeile wurde nicht eingelesen:\nZeile 2: keine ganze Zahl als Kontonummer"},
      {"UTF-8", "1001;Gr\xC3\xBC\xC3\x9F" "e Stra\xC3\x9F" "e;Hauptstr. 1;78467;Konstanz;a@b.de;;;;;;ok\r\n",
       "1001|Grüße Straße|ok|a@b.de\n", "1001|Hauptstr. 1|Konstanz\n", ""},
      // The second record of a number is refused: the party stays as its
      // first record, not a mix of both.
      {"number twice", normal + "1001;Zweiter Satz gleiche Nr;W;1;O;;;;;;;x\r\n" + " 1001 ;Dritter;W;1;O;;;;;;;x\r\n",
       normal_row, "1001|Hauptstr. 1|Konstanz\n",
       "1 Datensatz wurde eingelesen, 2 Zeilen wurden nicht eingelesen:\nZeile 2: Kontonummer schon in Zeile 1 dieser "
       "Datei\nZeile 3: Kontonummer schon in Zeile 1 dieser Datei"},
      // A record refused gives its number to the next one.
      {"number after a refused record", "1001;\"a\r\nb\";W;1;O;;;;;;;x\r\n" + normal, normal_row,
       "1001|Hauptstr. 1|Konstanz\n",
       "1 Datensatz wurde eingelesen, 1 Zeile wurde nicht eingelesen:\nZeile 1: Zeilenumbruch in 04 Name(1); "
       "Nachname"},
      // Stored as the tables can hold it, and listed.
      {"Cyrillic and emoji",
       normal + "1060;\u0418\u0432\u0430\u043d\u043e\u0432 \u041f\u0451\u0442\u0440;\u0423\u043b\u0438\u0446\u0430 1;"
                "78467;\u041c\u043e\u0441\u043a\u0432\u0430;;;;;;;\U0001F600\r\n",
       normal_row + "1060|?????? ????|?|\n", "1001|Hauptstr. 1|Konstanz\n1060|????? 1|??????\n",
       "In 1 eingelesenen Datensatz wurden Zeichen als \"?\" gespeichert:\nZeile 2: Zeichen, die nicht gespeichert "
       "werden können: \u0418 \u0432 \u0430 \u043d \u043e \u041f \u0451 \u0442 \u0440 \U0001F600 \u0423 \u043b "
       "\u0438 \u0446 \u041c \u0441 \u043a"},
  };
  const std::vector<std::pair<int, int>> columns = {{1, 1}, {2, 4},  {3, 6},   {4, 7},   {5, 8},   {6, 9},
                                                    {7, 10}, {8, 11}, {9, 18}, {10, 19}, {11, 14}, {12, 15}};
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // A new company for each case, so that neither rows nor messages of the case before are
    // counted.
    company_.reset();
    company_ = std::make_unique<data::testing::company_fixture>();
    const std::filesystem::path file = artefact("feindlich.txt");
    write_bytes(file, f.bytes);
    import(file, columns);
    EXPECT_EQ(stored("SELECT nr, name1, frei2, email FROM kk ORDER BY nr"), f.parties);
    EXPECT_EQ(stored("SELECT nr, strasse, ort FROM kadr ORDER BY nr"), f.addresses);
    const std::vector<std::string> expected = f.message.empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{f.message};
    // Compares the whole list: several bad lines must still give exactly one message, and a file
    // read without loss gives none.
    EXPECT_EQ(company_->messages(), expected);
  }
}

// One form is given three files in turn. The messages add up over the test, so the newest is read
// with back() and the total is checked at the end.
TEST_F(PartyImport, AnEmptyFileIsToldAndAFileWithoutColumnsSaysWhy) {
  const std::filesystem::path empty = artefact("leer.txt");
  write_bytes(empty, "");
  std::unique_ptr<TA50> form = CreateForm<TA50>();
  form->Show();
  form->Edit1.setText(QString::fromStdString(empty.string()));
  ui::test::settle();
  EXPECT_EQ(company_->messages(), std::vector<std::string>{"Die angegebene Datei ist leer!"});
  const std::filesystem::path header = artefact("kopf.txt");
  // One semicolon is fewer than the four the form needs, so it shows no columns and the import
  // button stays disabled.
  write_bytes(header, "Nr;Name\r\n");
  form->Edit1.setText(QString::fromStdString(header.string()));
  ui::test::settle();
  EXPECT_EQ(form->ListBox1.count(), 0);
  EXPECT_FALSE(form->BitBtn4.isEnabled());
  const std::string kopf = "Die Datei zeigt keine Spalten: ";
  EXPECT_EQ(company_->messages().back(),
            kopf + "In der ersten Zeile steht keines der Trennzeichen TAB ; / _ | mindestens 4-mal.");
  // Line ends of CR alone make the whole file one line.
  const std::filesystem::path nur_cr = artefact("nur_cr.txt");
  // Each record has five semicolons, enough to recognise the separator. The refusal must therefore
  // come from the line ends, and the message has to name them.
  write_bytes(nur_cr, "1;Firma;Weg 1;12345;Ort;x\r2;Firma;Weg 2;12345;Ort;x\r");
  form->Edit1.setText(QString::fromStdString(nur_cr.string()));
  ui::test::settle();
  EXPECT_EQ(form->ListBox1.count(), 0);
  EXPECT_FALSE(form->BitBtn1.isEnabled());
  EXPECT_EQ(company_->messages().back(),
            kopf + "Ihre Zeilen enden nur mit CR. Speichern Sie sie bitte mit den Zeilenenden CR LF oder LF.");
  EXPECT_EQ(company_->messages().size(), 3u);
  form->Hide();
}

// The shared IBAN table read from a file: each stored in its normal form,
// or not stored and listed in the one message after the run. The stored
// IBAN holds 22 characters, so longer countries are listed too.
TEST_F(PartyImport, IbansAreStoredNormalisedOrListedAsNotTaken) {
  const auto& samples = data::testing::iban_samples();
  std::string text;
  // Sample i becomes party 100 + i. The first gets a BIC in lower case with a blank, the second
  // one that is too short, the others none. The last column "x" only supplies the fourth
  // separator.
  for (size_t i = 0; i < samples.size(); ++i)
    text += std::to_string(100 + i) + ";Bank;" + samples[i].entered + ";" + (i == 0 ? "cobadeff xxx" : i == 1 ? "COBA" : "") + ";x\r\n";
  const std::filesystem::path file = artefact("ibans.txt");
  write_bytes(file, rtl::utf8_to_cp1252(text));
  data::testing::message_recorder messages;
  import(file, {{1, 1}, {2, 4}, {3, 18}, {4, 19}});
  ASSERT_EQ(messages.messages().size(), 1u);
  const std::string& message = messages.messages().front();
  // rfind with position 0 checks that the message begins with this text.
  EXPECT_EQ(message.rfind("Diese Bankdaten wurden nicht übernommen:", 0), 0u) << message;
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].what);
    const std::string nr = std::to_string(100 + i);
    // Taken means that the sample has a normal form and that it fits into 22 characters. A German
    // IBAN has exactly 22, a French one 27 and is listed.
    const bool taken = !samples[i].stored.empty() && samples[i].stored.size() <= 22;
    // A line whose only bank datum is refused gets no bank connection.
    EXPECT_EQ(stored("SELECT iban FROM kbk WHERE ktonr=" + nr), taken ? samples[i].stored + "\n" : "");
    // Checked both ways: a refused IBAN must be named with its account, and a stored one must not
    // be.
    EXPECT_EQ(message.find("Konto " + nr + ": Die IBAN ") != std::string::npos, !taken) << message;
  }
  EXPECT_EQ(stored("SELECT bic FROM kbk WHERE ktonr=100"), "COBADEFFXXX\n");
  // "\n" and not "" is expected: the bank row exists and only its BIC is empty. This needs the
  // second sample to have an IBAN that is stored, just as the check before it needs the first.
  EXPECT_EQ(stored("SELECT bic FROM kbk WHERE ktonr=101"), "\n");
  EXPECT_NE(message.find("Konto 101: Die BIC COBA wurde nicht übernommen"), std::string::npos) << message;
}

// These functions work on text alone, so the test runs without form or company. A digit is taken
// as the number itself and a single letter is looked up, while a whole word such as "Herr" gives
// 0. The country is the part before the hyphen, or one blank if there is none, which is the blank
// seen in the address rows above.
TEST(PartyImportRules, SalutationAndCountryFromTheirTexts) {
  EXPECT_EQ(masterdata::anrede_aus("7"), 7);
  EXPECT_EQ(masterdata::anrede_aus("H"), 3);
  EXPECT_EQ(masterdata::anrede_aus("Z"), 0);
  EXPECT_EQ(masterdata::anrede_aus("E"), 5);
  EXPECT_EQ(masterdata::anrede_aus("Herr"), 0);
  EXPECT_EQ(masterdata::getlandfromplz("D-78467"), "D");
  EXPECT_EQ(masterdata::getlandfromplz("CH-8000"), "CH");
  EXPECT_EQ(masterdata::getlandfromplz("78467"), " ");
  EXPECT_EQ(masterdata::getlandfromplz(""), " ");
}

}  // namespace
