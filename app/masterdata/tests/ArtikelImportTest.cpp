// The article import driven through its form: the analysis of the first
// line and the two connection lists, then files read in on a fresh
// company: header line, quoted separators, numbers made unique, ranges,
// decimal numbers through the currency factor, DOS characters, and a line
// that fails midway.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/A44_.h"
#include "app/masterdata/ArtikelImport.h"
#include "app/masterdata/Formulare.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

namespace ai = masterdata::artikelimport;

std::filesystem::path artefact(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Binary, so CR, LF and NUL reach the file unchanged. The stream is a temporary and closes at the
// end of the statement, so the form reads a complete file.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the whole result as text, columns parted by "|" and each row ended by a line feed: two
// rows of one column read "L1\nL2\n". No rows give an empty string, while a COUNT of zero gives
// "0\n".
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

// Picks the entry by how its text begins. With several matches the last one stays current; with
// none the selection is left as it was.
void select(QListWidget& list, const std::string& prefix) {
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->text().toStdString().rfind(prefix, 0) == 0) list.setCurrentRow(i);
}

// Drives the real form against a fresh company: open() analyses a file, connect() pairs a column
// with a target, import() does both and reads the file in. Results are then checked in the tables
// with stored().
class ArticleImport : public ui::test::FormTest {
 protected:
  void SetUp() override {
    // Amounts are stored in the base unit: shown = stored × 0.5.
    company_.c1().seteinstellung(42, EncodeDate(2002, 1, 1), "EUR|0,5", "");
    // Standard account 1, the balance-sheet account of a new master.
    company_.c1().seteinstellung(2001, 0, "1590", "");
  }

  // The options and the file name go in before the click, since the click starts the analysis with
  // them. The form is returned still shown, and the caller hides it.
  std::unique_ptr<TA44> open(const std::filesystem::path& file, bool first_line_data, bool oem = false) {
    std::unique_ptr<TA44> form = CreateForm<TA44>();
    form->Show();
    form->CheckBox1.setChecked(first_line_data);
    form->CheckBox3.setChecked(oem);
    form->Edit1.setText(QString::fromStdString(file.string()));
    form->Button1.click();
    ui::test::settle();
    return form;
  }
  // Connects file column to target through the two lists.
  static void connect(TA44& form, int column, int target) {
    // An entry reads column<->target. The column list is found by its front number, as in "03<->";
    // the target list by its rear one, as in "<->05 ", because the front number there changes with
    // the connection. The blank after the number closes the match.
    select(form.ListBox1, QString::asprintf("%02d<->", column).toStdString());
    const QString number = QString::asprintf("<->%02d ", target);
    for (int i = 0; i < form.ListBox2.count(); ++i)
      if (form.ListBox2.item(i)->text().contains(number)) form.ListBox2.setCurrentRow(i);
    form.BitBtn1.click();
  }
  // Each pair is a file column and the target it feeds. A failed ASSERT leaves this helper only,
  // so the test would go on to compare tables that were not filled.
  void import(const std::string& bytes, const std::vector<std::pair<int, int>>& connections, bool first_line_data,
              bool oem = false) {
    // One file name serves all runs; write_bytes replaces the content each time.
    const std::filesystem::path file = artefact("artikel.txt");
    write_bytes(file, bytes);
    std::unique_ptr<TA44> form = open(file, first_line_data, oem);
    for (auto [column, target] : connections) connect(*form, column, target);
    ASSERT_TRUE(form->BitBtn4.isEnabled());
    form->BitBtn4.click();
    ui::test::settle();
    // mrOk says the form has finished, not that every line was taken: files with unreadable lines
    // end this way too.
    EXPECT_EQ(form->ModalResult(), mrOk);
    form->Hide();
  }

  data::testing::company_fixture company_;
};

TEST_F(ArticleImport, TestenListsTheColumnsAndTheListsCarryTheConnections) {
  const std::filesystem::path file = artefact("spalten.txt");
  write_bytes(file, "Nr;Name;\"Preis; netto\";Einheit;Gruppe;\r\nA1;Schraube;1,5;Stk;3;\r\n");
  // The heading line has five columns and a closing separator. The semicolon within "Preis; netto"
  // stands in quotes and must not split the column.
  std::unique_ptr<TA44> form = open(file, false);
  EXPECT_EQ(form->ts, ";");
  EXPECT_EQ(form->ComboBox1.currentText(), ";");
  // The empty field after the final separator is not listed.
  ASSERT_EQ(form->ListBox1.count(), 5);
  // The front number is the column, counted from 1; 00 behind the arrow means that it is not
  // connected yet.
  EXPECT_EQ(form->ListBox1.item(0)->text(), "01<->00 Nr");
  EXPECT_EQ(form->ListBox1.item(2)->text(), "03<->00 \"Preis; netto\"");
  EXPECT_TRUE(form->CheckBox2.isChecked());
  ASSERT_EQ(form->ListBox2.count(), 15);
  EXPECT_EQ(form->ListBox2.item(5)->text(), QString::fromUtf8("00<->06 Steuerschlüssel (0-5)"));
  EXPECT_FALSE(form->BitBtn4.isEnabled());

  // Connecting column 3 with target 5 renames both entries to 03<->05, so each list shows the
  // other side.
  connect(*form, 3, 5);
  EXPECT_EQ(form->ListBox1.item(2)->text(), "03<->05 \"Preis; netto\"");
  EXPECT_EQ(form->ListBox2.item(4)->text(), "03<->05 VK netto (Numerisch)");
  // The form's map runs from target to column, the reverse of the arguments of connect(): {5, 3},
  // not {3, 5}.
  EXPECT_EQ(form->verbindungen(), (ai::verbindungen{{5, 3}}));
  EXPECT_TRUE(form->BitBtn4.isEnabled());
  // "Lösen" on both selected entries drops the connection.
  form->BitBtn2.click();
  EXPECT_EQ(form->ListBox1.item(2)->text(), "03<->00 \"Preis; netto\"");
  EXPECT_EQ(form->ListBox2.item(4)->text(), "00<->05 VK netto (Numerisch)");
  // Reading in is offered only while at least one connection stands, and this was the only one.
  EXPECT_FALSE(form->BitBtn4.isEnabled());
  // "Testen" again drops every connection.
  connect(*form, 1, 1);
  form->Button1.click();
  EXPECT_TRUE(form->verbindungen().empty());
  form->Hide();
}

TEST_F(ArticleImport, AMissingFileIsToldAndTheFormStaysOpen) {
  // The script has to exist before open(), as the message appears during the click made there.
  ui::DialogScript script;
  script.answer("Die angegebene Datei existiert nicht!", mrOk);
  std::unique_ptr<TA44> form = open(artefact("fehlt.txt"), false);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(form->ListBox1.count(), 0);
  EXPECT_EQ(form->ModalResult(), mrNone);
  form->Hide();
}

// A file that shows no columns says why, instead of leaving "Einlesen"
// disabled without a word.
TEST_F(ArticleImport, AFileThatShowsNoColumnsSaysWhy) {
  // Bytes of no text: the first a NUL, the rest from a fixed sequence.
  std::string zufall(4096, '\0');
  // A fixed start value gives the same bytes on each run. The unsigned product wraps at 32 bits by
  // definition, so no overflow is undefined.
  uint32_t x = 12345;
  // Starts at 1 to keep the NUL in front; the expected message names code 0 in column 1 because of
  // it.
  for (size_t i = 1; i < zufall.size(); ++i) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of such a generator repeat after short periods.
    zufall[i] = static_cast<char>(x >> 24);
  }
  const std::string kopf = "Die Datei zeigt keine Spalten: ";
  // Each case fails for its own reason. "A1;Schraube;1,5" has two separators where four are
  // needed; the second file has enough of them but no LF; the third begins with a control
  // character; the last opens with a line of 3 << 20 = 3145728 characters, over the 1048576
  // allowed, and the good line after it does not help.
  const struct {
    const char* name;
    std::string bytes;
    std::string meldung;
  } faelle[] = {
      {"ohne_trenner.txt", "A1;Schraube;1,5\r\n",
       kopf + "In der ersten Zeile steht keines der Trennzeichen TAB ; / _ | mindestens 4-mal."},
      {"nur_cr.txt", "A1;Schraube;1,5;x;y\rA2;Mutter;0,5;x;y\r",
       kopf + "Ihre Zeilen enden nur mit CR. Speichern Sie sie bitte mit den Zeilenenden CR LF oder LF."},
      {"zufall.bin", zufall,
       kopf + "Die erste Zeile kann nicht gelesen werden (Zeile 1: Steuerzeichen (Code 0) in Spalte 1). Ist die "
              "Datei eine Textdatei mit Trennzeichen?"},
      {"lange_zeile.txt", std::string(3 << 20, 'x') + "\r\nA1;Schraube;1,5;x;y\r\n",
       kopf + "Die erste Zeile kann nicht gelesen werden (Zeile 1: länger als 1048576 Zeichen). Ist die Datei eine "
              "Textdatei mit Trennzeichen?"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::filesystem::path file = artefact(f.name);
    write_bytes(file, f.bytes);
    ui::DialogScript script;
    script.answer(f.meldung, mrOk);
    std::unique_ptr<TA44> form = open(file, false);
    script.verify();
    EXPECT_EQ(form->ListBox1.count(), 0);
    // With no columns listed there is nothing to connect, so both buttons stay off.
    EXPECT_FALSE(form->BitBtn1.isEnabled());
    EXPECT_FALSE(form->BitBtn4.isEnabled());
    form->Hide();
  }
}

TEST_F(ArticleImport, EinlesenOfAVanishedFileTellsAndClosesWithoutImporting) {
  const std::filesystem::path file = artefact("verschwindet.txt");
  write_bytes(file, "V1;eins;x;y;z\r\n");
  std::unique_ptr<TA44> form = open(file, true);
  // One connection is needed to enable the button that reads the file in.
  connect(*form, 1, 1);
  // The file goes after the analysis but before the reading, so the second step has to check for
  // it again.
  std::filesystem::remove(file);
  ui::DialogScript script;
  script.answer("Die angegebene Datei existiert nicht!", mrOk);
  form->BitBtn4.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // Here the form does close, unlike after a missing file in the analysis, where it stays open
  // with mrNone.
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM ast"), "0\n");
  form->Hide();
}

TEST_F(ArticleImport, HeaderLineIsSkippedUnlessTheFirstLineHoldsData) {
  // Both runs write into the same company. The first stores B7 only; the second takes the heading
  // as article "Nummer" and meets B7 again, which becomes B71.
  for (const bool first_line_data : {false, true}) {
    SCOPED_TRACE(first_line_data);
    import("Nummer;Name;x;y;z\r\nB7;\"Schraube; verzinkt\";x;y;z\r\n", {{1, 1}, {2, 4}}, first_line_data);
  }
  // The header line became an article only on the second run.
  EXPECT_EQ(stored("SELECT artikelnummer, kurzbezeichnung, matchcode, trenner FROM ast ORDER BY artikelnummer"),
            "B7|Schraube; verzinkt|SCHRAUBE; VERZINKT| / \n"
            "B71|Schraube; verzinkt|SCHRAUBE; VERZINKT| / \n"
            "Nummer|Name|NAME| / \n");
  // A new master does not come alone: it gets one single article, whose number is the master's
  // with *0000*0000 behind it, and a row numbered 0 called "ohne Namen" in each of av1 and av2.
  EXPECT_EQ(stored("SELECT artikelstamm, artikelnummer FROM aei WHERE artikelstamm='B7'"), "B7|B7*0000*0000\n");
  EXPECT_EQ(stored("SELECT nummer, name FROM av1 WHERE artikelnummer='B7'"), "0|ohne Namen\n");
  EXPECT_EQ(stored("SELECT var1nummer, nummer, name FROM av2 WHERE artikelnummer='B7'"), "0|0|ohne Namen\n");
}

// A number already taken gets a digit appended: A1 becomes A11. With 20 characters the last digit
// is raised instead, from ...890 to ...891. Empty numbers are counted as AAA000001 and on.
TEST_F(ArticleImport, NumbersAreMadeUniqueAndEmptyOnesCounted) {
  // Takes AAA000002 beforehand, so the second empty number has to pass over it to AAA000003. This
  // master has no name, which is why the query below can leave it out.
  company_.c1().AST.Append();
  company_.c1().AST.FieldByName("Artikelnummer").SetAsString("AAA000002");
  company_.c1().AST.Post();
  import("A1;eins;x;y;z\r\n"
         "A1;zwei;x;y;z\r\n"
         ";drei;x;y;z\r\n"
         ";vier;x;y;z\r\n"
         "12345678901234567890;lang;x;y;z\r\n"
         "12345678901234567890;lang2;x;y;z\r\n",
         {{1, 1}, {2, 4}}, true);
  EXPECT_EQ(stored("SELECT artikelnummer, kurzbezeichnung FROM ast WHERE kurzbezeichnung<>'' ORDER BY artikelnummer"),
            "12345678901234567890|lang\n"
            "12345678901234567891|lang2\n"
            "A1|eins\n"
            "A11|zwei\n"
            "AAA000001|drei\n"
            "AAA000003|vier\n");
}

// Group 32000 is kept, while 32001 and -1 become 0. Tax key 5 is kept; 6 and "x" become 1. Account
// 0 and 4711 are kept, but 1000000 gives way to 1590, the standard account from SetUp. A price of
// 12.50 is stored as 12.5 / 0.5 = 25, with point or comma alike; 1.234,56 holds both and counts as
// 0.
TEST_F(ArticleImport, RangesAndNumbersTakeTheirDefaults) {
  // Columns: number, group, tax key, balance account, net price, stock,
  // average cost, weight.
  import("G1;32000;5;0;12.50;12.50;10;-3\r\n"
         "G2;32001;6;1000000;12,50;12,50;x;250\r\n"
         "G3;-1;x;4711;1.234,56;1.234,56;;0\r\n",
         {{1, 1}, {2, 3}, {3, 6}, {4, 15}, {5, 5}, {6, 12}, {7, 14}, {8, 8}}, true);
  // Prices are entered in the shown unit and stored divided by the factor.
  EXPECT_EQ(stored("SELECT artikelnummer, warengruppe, steuersatz, bilanzkonto, vkpreis FROM ast ORDER BY artikelnummer"),
            "G1|32000|5|0|25\n"
            "G2|0|1|1590|25\n"
            "G3|0|1|4711|0\n");
  // Stock is a quantity and stays 12,5, while the average cost is an amount: 10 / 0.5 = 20. Text
  // that is no number gives 0, and so does the negative weight -3.
  EXPECT_EQ(stored("SELECT artikelstamm, bestand, ekmittel, gramm FROM aei ORDER BY artikelstamm"),
            "G1|12,5|20|0\nG2|12,5|0|250\nG3|0|0|0\n");
}

// In code page 437 the byte 0x84 is ä and 0x81 is ü. The match code is also derived from the
// converted name, with ü written as UE.
TEST_F(ArticleImport, DosCharactersAreReadAsCodePage437) {
  import("\x84pfel;Gr\x81n;x;y;z\r\n", {{1, 1}, {2, 4}}, true, true);
  EXPECT_EQ(stored("SELECT artikelnummer, kurzbezeichnung, matchcode FROM ast"), "äpfel|Grün|GRUEN\n");
}

TEST_F(ArticleImport, ALineThatFailsLeavesNothingOfItAndEarlierLinesStay) {
  TVDRTable& single = company_.c1().AEI;
  const auto before_post = single.BeforePost;
  // Makes the third line fail when its single article is posted, by its barcode. The handler in
  // place before still runs for the other lines, so they are stored as usual.
  single.BeforePost = [&before_post](TDataSet& table) {
    if (table.FieldByName("Barcode").AsString() == "KAPUTT") throw Exception("Schreibfehler");
    if (before_post) before_post(table);
  };
  ui::DialogScript script;
  std::vector<std::string> errors;
  // Collects messages that no script answers, so that the failure can be counted.
  ui::set_unscripted_sink([&errors](const std::string& what) { errors.push_back(what); });
  import("L1;4000001;eins;x;y\r\n"
         "L2;4000002;zwei;x;y\r\n"
         "L3;KAPUTT;drei;x;y\r\n"
         "L4;4000004;vier;x;y\r\n",
         {{1, 1}, {2, 2}, {3, 4}}, true);
  // The handler refers to the local before_post and must be taken off the table before that
  // variable ends.
  single.BeforePost = before_post;
  EXPECT_EQ(errors.size(), 1u);
  // L3 has left no master although the failure came at its single article, so the line is undone
  // as a whole. L4 is missing too: the import stops at the failure and does not go on to the next
  // line.
  EXPECT_EQ(stored("SELECT artikelnummer, kurzbezeichnung FROM ast ORDER BY artikelnummer"), "L1|eins\nL2|zwei\n");
  EXPECT_EQ(stored("SELECT artikelnummer, barcode FROM aei ORDER BY artikelnummer"),
            "L1*0000*0000|4000001\nL2*0000*0000|4000002\n");
  // The variant tables must hold nothing of L3 either, which a check of the masters alone would
  // not show.
  EXPECT_EQ(stored("SELECT artikelnummer FROM av1 ORDER BY artikelnummer"), "L1\nL2\n");
  EXPECT_EQ(stored("SELECT artikelnummer FROM av2 ORDER BY artikelnummer"), "L1\nL2\n");
}

// Files that broke the import: each gives its articles, the lines it
// cannot read are listed in one message and make no article.
TEST_F(ArticleImport, HostileFilesStoreTheirArticlesAndListTheirBadLines) {
  using namespace std::string_literals;
  // A sound line with all 15 columns opens each file, so every case also shows that what follows
  // it does no harm to an article already read. Its price 12.50 is expected as 25.
  const std::string art1 = "ART1;4001234567890;5;Artikel eins;12.50;1;Stk;100;1;2;3;50;5;6.5;3000\r\n";
  const std::string art1_row = "ART1|4001234567890|Artikel eins|25\n";
  struct fall {
    const char* name;
    std::string bytes;
    // number|barcode|name|net price (stored at factor 0.5), in the engine's
    // word order, which passes over punctuation
    std::string articles;
    // The one message expected, word for word; empty when the import has to end without any.
    std::string message;
  };
  // In a quoted column a doubled quote stands for one, but a quote inside a bare column is plain
  // text. The quoted line break swallows the ART4 line, which must not become an article of its
  // own. In the NUL case the s suffix keeps the text from ending at the first NUL, and the literal
  // is split so that the 6 is not read as part of the hex escape.
  const fall faelle[] = {
      {"quotes", art1 + "\"ART;2\";\"400\"\"1\";\"5\";\"Art \"\"zwei\"\"; \xE4\";\"12,50\";\"1\";\"Stk\";\"1\";\"1\";"
                        "\"1\";\"1\";\"1\";\"1\";\"1\";\"1\"\r\n",
       "ART;2|400\"1|Art \"zwei\"; ä|25\n" + art1_row, ""},
      {"bare quotes", art1 + "ROHR;;5;Rohr 1/2\" verzinkt;12,50;7;Stk;;;;;7;;;\r\nART'1\";;5;Quote;1;1;;;;;;;;;\r\n",
       "ART'1\"||Quote|2\n" + art1_row + "ROHR||Rohr 1/2\" verzinkt|25\n", ""},
      {"quoted line break", art1 + "ART3;;5;\"Zeile1\r\nART4;;5;Fremd\";1;1;;;;;;;;;\r\n", art1_row,
       "1 Datensatz wurde eingelesen, 1 Zeile wurde nicht eingelesen:\n"
       "Zeile 2: Zeilenumbruch in 04 Bezeichnung (80 Stellen)"},
      {"NUL", art1 + "ART\x00" "6;;5;Nul\x00" "Art;1;1;;;;;;;;;\r\n"s, art1_row,
       "1 Datensatz wurde eingelesen, 1 Zeile wurde nicht eingelesen:\nZeile 2: Steuerzeichen (Code 0) in Spalte 1"},
      // Stored as the tables can hold it, and listed.
      {"Cyrillic and emoji", art1 + "ART9;;5;\u0427\u0430\u0439 \U0001F600;1;1;\u0448\u0442;;;;;;;;\r\n",
       art1_row + "ART9||??? ?|2\n",
       "In 1 eingelesenen Datensatz wurden Zeichen als \"?\" gespeichert:\nZeile 2: Zeichen, die nicht gespeichert "
       "werden können: \u0427 \u0430 \u0439 \U0001F600 \u0448 \u0442"},
  };
  // Connects each column to the target of the same number, so the order of the fields in the lines
  // above is the order of the target list.
  const std::vector<std::pair<int, int>> columns = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
                                                    {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}};
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // All cases share one company, so the articles of the previous file are removed first.
    for (const char* table : {"aei", "av2", "av1", "ast"}) data::company_query(std::string("DELETE FROM ") + table)->ExecSQL();
    // Messages pile up over the cases; those from this position on belong to the current file.
    const size_t before = company_.messages().size();
    import(f.bytes, columns, true);
    EXPECT_EQ(stored("SELECT a.artikelnummer, e.barcode, a.kurzbezeichnung, a.vkpreis FROM ast a, aei e "
                     "WHERE e.artikelstamm = a.artikelnummer ORDER BY a.artikelnummer"),
              f.articles);
    // Every master has its single article.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM ast"), stored("SELECT COUNT(*) FROM aei"));
    const std::vector<std::string> messages(company_.messages().begin() + static_cast<std::ptrdiff_t>(before),
                                            company_.messages().end());
    // Comparing the whole list catches a surplus message as well as a missing or different one.
    EXPECT_EQ(messages, f.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.message});
  }
}

// Needs neither form nor company. Point and comma both serve as the decimal sign, and letters in
// front are passed over, as in "EUR 7,25". Of two points the last one counts, so "1.000.5" is
// 1000.5, while a point and a comma together give 0.
TEST(ArticleImportRules, DecimalNumbers) {
  const std::pair<const char*, double> cases[] = {
      {"12.50", 12.5}, {"12,50", 12.5}, {"1.234,56", 0}, {"1234", 1234}, {"-3.5", -3.5},
      {"EUR 7,25", 7.25}, {"", 0}, {"abc", 0}, {"1.000.5", 1000.5}};
  for (auto [text, value] : cases) EXPECT_DOUBLE_EQ(ai::zstr(text), value) << text;
  // Fills up to six digits with zeros, the width seen in numbers such as AAA000001.
  EXPECT_EQ(ai::nnstr(1), "000001");
  EXPECT_EQ(ai::nnstr(123456), "123456");
}

TEST_F(ArticleImport, TheRegistryMakesTheForm) {
  // Registering comes first, so that the key has a form to make.
  masterdata::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular(mainwindow::kTA44);
  ASSERT_NE(form, nullptr);
  // The cast checks the actual class of the form, which the caption alone would not prove.
  EXPECT_NE(dynamic_cast<TA44*>(form.get()), nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Import von Artikeldaten");
}

}  // namespace
