// The bank directory read from the central bank's bank-code file: hand-made
// lines for the rules of a line, the published file for the whole, and the
// dialog that starts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/BLZImport_.h"
#include "app/payments/Payments.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace payments {
namespace {

namespace fs = std::filesystem;

// A line of the file: code at 1, short name at 108, BIC at 140, in the
// file's code page.
std::string zeile(const std::string& blz, const std::string& name, const std::string& bic) {
  std::string z(150, ' ');
  z.replace(0, blz.size(), blz);
  const std::string n = rtl::utf8_to_cp1252(name);
  z.replace(107, n.size(), n);
  z.replace(139, bic.size(), bic);
  return z + "\r\n";
}

struct bank {
  std::string name, bic;
  bool operator==(const bank&) const = default;
};

class BlzImport : public ui::test::FormTest {
 protected:
  std::string datei(const std::string& inhalt) {
    const fs::path pfad = company_.folder() / "blz.txt";
    std::ofstream(pfad, std::ios::binary) << inhalt;
    return pfad.string();
  }
  static bank gespeichert(const std::string& blz) {
    const auto q = data::company_query("SELECT bank, bic FROM ibk WHERE blz='" + blz + "'");
    q->Open();
    return q->Eof() ? bank{"<keine>", ""} : bank{q->Fields()[0].AsString(), q->Fields()[1].AsString()};
  }
  static int zeilen() {
    const auto q = data::company_query("SELECT COUNT(*) FROM ibk");
    q->Open();
    return q->Fields()[0].AsInteger();
  }
  void vorhanden(const std::string& blz, const std::string& name, const std::string& bic) {
    TC1& c1 = company_.c1();
    c1.IBK.Append();
    c1.IBK.FieldByName("Blz").SetAsString(blz);
    c1.IBK.FieldByName("Bank").SetAsString(name);
    c1.IBK.FieldByName("BIC").SetAsString(bic);
    c1.IBK.Post();
  }

  data::testing::company_fixture company_;
};

TEST_F(BlzImport, LinesOfTheFile) {
  vorhanden("99999999", "Bleibt", "");
  const std::string pfad = datei(zeile("10020500", "Zentrale", "BFSWDE33XXX") + zeile("10020500", "Filiale A", "") +
                                 zeile("10020500", "Filiale Bär", "BFSWDE33BER") +
                                 zeile("10000000", "Bundesbank Köln   ", "MARKDEF1XXX") +
                                 zeile("50010517", "ING", "INGDDEFFXXX") + zeile("50010517", "ING Filiale", "") +
                                 // Blanks and tabs around a name go; a no-break space is no blank.
                                 zeile("20010020", "\t Postbank\t ", " PBNKDEFF") +
                                 zeile("20050550", "\u00A0Hamburger Sparkasse\u00A0 ", "") + "1234\r\n");
  const int vorher = zeilen();
  const blz_bericht bericht = blz_einlesen(company_.c1(), pfad, {});
  const std::vector<std::pair<std::string, bank>> erwartet = {
      {"10020500", {"Filiale Bär", "BFSWDE33"}},
      {"10000000", {"Bundesbank Köln", "MARKDEF1"}},
      {"50010517", {"ING Filiale", "INGDDEFF"}},
      {"20010020", {"Postbank", "PBNKDEF"}},
      {"20050550", {"\u00A0Hamburger Sparkasse\u00A0", ""}},
      {"99999999", {"Bleibt", ""}},
      // A line too short for a bank code of 8 digits is listed, not stored.
      {"1234", {"<keine>", ""}},
  };
  for (const auto& [blz, b] : erwartet) EXPECT_EQ(gespeichert(blz), b) << blz;
  EXPECT_EQ(zeilen(), vorher + 4);
  EXPECT_EQ(bericht.erste, std::vector<std::string>{"Zeile 9: keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)"});

  blz_spalten breit;
  breit.bic_bis = 150;
  blz_einlesen(company_.c1(), pfad, breit);
  EXPECT_EQ(gespeichert("10020500").bic, "BFSWDE33BER");
}

// Blank lines, control characters and refused lines give one summary with
// counts and the first lines, not a message each; the good lines stay.
TEST_F(BlzImport, SkippedLinesAreCountedInOneSummary) {
  std::string inhalt = zeile("12030000", "Deutsche Kreditbank", "BYLADEM1001");
  for (int i = 0; i < 1000; ++i) inhalt += "\r\n";
  std::string nul = zeile("12030001", "Ba", "BYLADEM1001");
  nul[108] = '\0';
  inhalt += nul;
  // Longer than the table's bank code.
  blz_spalten breit;
  breit.blz_bis = 12;
  const std::string pfad = datei(inhalt);
  const int vorher = zeilen();
  const blz_bericht bericht = blz_einlesen(company_.c1(), pfad, {});
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
  EXPECT_EQ(bericht.eingelesen, 1);
  EXPECT_EQ(bericht.abgelehnt, 1001);
  EXPECT_EQ(bericht.meldung(),
            "1 Zeile wurde eingelesen, 1001 Zeilen wurden übersprungen:\n"
            "1 × Steuerzeichen (Code 0)\n1000 × keine Bankleitzahl\n\nDie ersten:\n"
            "Zeile 2: keine Bankleitzahl\nZeile 3: keine Bankleitzahl\nZeile 4: keine Bankleitzahl\n"
            "Zeile 5: keine Bankleitzahl\nZeile 6: keine Bankleitzahl\nZeile 7: keine Bankleitzahl\n"
            "Zeile 8: keine Bankleitzahl\nZeile 9: keine Bankleitzahl\nZeile 10: keine Bankleitzahl\n"
            "Zeile 11: keine Bankleitzahl");
  EXPECT_EQ(gespeichert("12030000"), (bank{"Deutsche Kreditbank", "BYLADEM1"}));
  EXPECT_EQ(gespeichert("12030001").name, "<keine>");
  EXPECT_EQ(zeilen(), vorher + 1);

  // A bank code longer than the table holds is not cut to a wrong one.
  const blz_bericht zu_lang =
      blz_einlesen(company_.c1(), datei(std::string(150, ' ').replace(0, 12, "123456789012") + "\r\n"), breit);
  EXPECT_EQ(zu_lang.erste, std::vector<std::string>{"Zeile 1: keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)"});
  EXPECT_EQ(gespeichert("12345678").name, "<keine>");
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
}

// A control character skips its line wherever it stands: in the first
// bytes, in the middle, in the last bytes of a line of any length; a tab
// and the code page's upper half do not.
TEST_F(BlzImport, AControlCharacterAnywhereSkipsItsLine) {
  struct fall {
    const char* blz;
    size_t stelle;
    char zeichen;
    const char* grund;  // nullptr: the line is read
  };
  const fall faelle[] = {
      {"20000001", 9, '\x01', "Steuerzeichen (Code 1)"},   {"20000002", 63, '\x1F', "Steuerzeichen (Code 31)"},
      {"20000003", 120, '\x7F', "Steuerzeichen (Code 127)"}, {"20000004", 149, '\x0B', "Steuerzeichen (Code 11)"},
      {"20000005", 151, '\x1B', "Steuerzeichen (Code 27)"},  {"20000006", 121, '\t', nullptr},
      {"20000007", 122, '\x9F', nullptr},                     {"20000008", 120, ' ', nullptr},
  };
  std::string inhalt;
  for (const fall& f : faelle) {
    std::string z = zeile(f.blz, "Bank " + std::string(f.blz), "");
    // A line of 152 bytes and one of 155 end in a part word.
    z.insert(z.size() - 2, std::string(f.stelle >= 150 ? 5 : 2, 'x'));
    z[f.stelle] = f.zeichen;
    inhalt += z;
  }
  const blz_bericht bericht = blz_einlesen(company_.c1(), datei(inhalt), {});
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.blz);
    EXPECT_EQ(gespeichert(f.blz).name == "<keine>", f.grund != nullptr);
    if (f.grund != nullptr) {
      EXPECT_EQ(bericht.gruende.count(f.grund), 1u);
    }
  }
  EXPECT_EQ(bericht.abgelehnt, 5);
}

// A bank code is 8 digits, the first not 0: any other is listed with its
// line and stores nothing, where it would have made a bank no one finds.
TEST_F(BlzImport, ABankCodeNotOfEightDigitsIsListed) {
  const char* falsch[] = {"1203000 ", "12O30000", "02030000", "1203-000", "\xEF\xBB\xBF" "12030"};
  std::string inhalt = zeile("12030000", "Deutsche Kreditbank", "BYLADEM1001");
  for (const char* blz : falsch) inhalt += zeile(blz, "Falsch", "BYLADEM1001");
  const int vorher = zeilen();
  const blz_bericht bericht = blz_einlesen(company_.c1(), datei(inhalt), {});
  EXPECT_EQ(bericht.eingelesen, 1);
  EXPECT_EQ(bericht.abgelehnt, 5);
  std::vector<std::string> erste;
  for (int z = 2; z <= 6; ++z)
    erste.push_back("Zeile " + std::to_string(z) + ": keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)");
  EXPECT_EQ(bericht.erste, erste);
  EXPECT_EQ(zeilen(), vorher + 1);
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
}

// A line longer than a record of the layout is listed, not stored: its
// columns would give a bank read from whatever it holds (a line of five
// million digits gave the bank 11111111). A record of full length is read,
// in a UTF-8 file by its characters, not its bytes; a last column asked
// for beyond the record lengthens the layout.
TEST_F(BlzImport, ALineLongerThanTheLayoutIsListed) {
  const auto auf_laenge = [](std::string z, size_t laenge) {
    z.resize(z.size() - 2);
    z.resize(laenge, ' ');
    return z + "\r\n";
  };
  const std::string zu_lang = "länger als die 168 Zeichen eines Datensatzes";
  std::string inhalt = std::string(5'000'000, '1') + "\r\n";
  inhalt += auf_laenge(zeile("21000001", "Lang", "BYLADEM1001"), 169);
  inhalt += auf_laenge(zeile("21000002", "Voll", "BYLADEM1001"), 168);
  const blz_bericht bericht = blz_einlesen(company_.c1(), datei(inhalt), {});
  EXPECT_EQ(bericht.eingelesen, 1);
  EXPECT_EQ(bericht.erste, (std::vector<std::string>{"Zeile 1: " + zu_lang, "Zeile 2: " + zu_lang}));
  EXPECT_EQ(gespeichert("11111111").name, "<keine>");
  EXPECT_EQ(gespeichert("21000001").name, "<keine>");
  EXPECT_EQ(gespeichert("21000002"), (bank{"Voll", "BYLADEM1"}));

  // 168 characters of UTF-8 are more bytes.
  std::string utf8 = "\xEF\xBB\xBF" "21000003" + std::string(99, ' ') + "Bäckerbank" + std::string(22, ' ') +
                     "BYLADEM1001";
  utf8 += std::string(168 - rtl::utf8_length(utf8.substr(3)), ' ') + "\r\n";
  EXPECT_EQ(blz_einlesen(company_.c1(), datei(utf8), {}).abgelehnt, 0);
  EXPECT_EQ(gespeichert("21000003"), (bank{"Bäckerbank", "BYLADEM1"}));

  blz_spalten weit;
  weit.bic_bis = 180;
  const blz_bericht weiter = blz_einlesen(company_.c1(), datei(auf_laenge(zeile("21000004", "Weit", "X"), 180)), weit);
  EXPECT_EQ(weiter.abgelehnt, 0);
  EXPECT_EQ(gespeichert("21000004").name, "Weit");
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
}

// A byte-order mark before the first line marks a UTF-8 file: the mark is
// no part of the bank code, and the columns count characters, so a name
// with umlauts keeps its letters and the BIC after it its place. A mark
// before a later line (files put together) leaves a code that is listed.
TEST_F(BlzImport, AByteOrderMarkOpensAUtf8File) {
  const auto utf8_zeile = [](const std::string& blz, const std::string& name, const std::string& bic) {
    std::string z = blz + std::string(107 - blz.size(), ' ') + name;
    z += std::string(139 - rtl::utf8_length(z), ' ') + bic;
    return z + std::string(150 - rtl::utf8_length(z), ' ') + "\r\n";
  };
  const std::string pfad = datei("\xEF\xBB\xBF" + utf8_zeile("12030000", "Erste mit BOM Köln", "BYLADEM1001") +
                                 utf8_zeile("37040044", "Zweite Grüße", "COBADEFFXXX") + "\xEF\xBB\xBF" +
                                 utf8_zeile("70150000", "Dritte", "SSKMDEMMXXX"));
  const int vorher = zeilen();
  const blz_bericht bericht = blz_einlesen(company_.c1(), pfad, {});
  EXPECT_EQ(gespeichert("12030000"), (bank{"Erste mit BOM Köln", "BYLADEM1"}));
  EXPECT_EQ(gespeichert("37040044"), (bank{"Zweite Grüße", "COBADEFF"}));
  EXPECT_EQ(gespeichert("\u00EF\u00BB\u00BF" "12030").name, "<keine>");
  EXPECT_EQ(gespeichert("70150000").name, "<keine>");
  EXPECT_EQ(bericht.erste, std::vector<std::string>{"Zeile 3: keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)"});
  EXPECT_EQ(zeilen(), vorher + 1);

  // The same file in the code page, as published: read as before.
  const blz_bericht ohne = blz_einlesen(company_.c1(), datei(zeile("12030000", "Ohne Marke Köln", "BYLADEM1001")), {});
  EXPECT_EQ(ohne.abgelehnt, 0);
  EXPECT_EQ(gespeichert("12030000"), (bank{"Ohne Marke Köln", "BYLADEM1"}));
}

TEST_F(BlzImport, FileThatCannotBeReadChangesNothing) {
  const int vorher = zeilen();
  EXPECT_THROW(blz_einlesen(company_.c1(), (company_.folder() / "fehlt.txt").string(), {}), EInOutError);
  EXPECT_EQ(gespeichert("37040044"), (bank{"Commerzbank", "COBADEFFXXX"}));
  EXPECT_EQ(zeilen(), vorher);
}

TEST_F(BlzImport, PublishedFileGivesOneRowPerCode) {
  std::vector<fs::path> dateien;
  for (const auto& e : fs::directory_iterator("/usr/share/ktoblzcheck"))
    if (e.path().filename().string().rfind("blz_", 0) == 0) dateien.push_back(e.path());
  ASSERT_FALSE(dateien.empty()) << "bank-code file of the ktoblzcheck package";
  std::set<std::string> codes;
  std::ifstream ein(dateien.front(), std::ios::binary);
  for (std::string z; std::getline(ein, z);) codes.insert(z.substr(0, 8));
  blz_einlesen(company_.c1(), dateien.front().string(), {});
  EXPECT_EQ(zeilen(), static_cast<int>(codes.size()));
  EXPECT_EQ(gespeichert("10020500"), (bank{"Bank für Sozialwirtschaft", "BFSWDE33"}));
}

TEST_F(BlzImport, DialogStartsOnlyWithAnExistingFile) {
  payments::formulare_registrieren();
  auto formular = mainwindow::erzeuge_formular(mainwindow::kTBLZImport);
  ASSERT_NE(formular, nullptr);
  auto& dialog = dynamic_cast<TBLZImport&>(formular->fenster());
  EXPECT_EQ(dialog.Caption(), "BLZ - Import");
  EXPECT_FALSE(dialog.Button2.isEnabled());
  {
    ui::DialogScript skript;
    skript.choose(ui::DialogKind::open_file, (company_.folder() / "fehlt.txt").string());
    dialog.Button1.click();
    ui::test::settle();
  }
  EXPECT_TRUE(dialog.Edit1.text().isEmpty());
  EXPECT_FALSE(dialog.Button2.isEnabled());
  const std::string pfad = datei(zeile("37040044", "Commerzbank Neu", "COBADEFFXXX"));
  {
    ui::DialogScript skript;
    skript.choose(ui::DialogKind::open_file, pfad);
    dialog.Button1.click();
    ui::test::settle();
  }
  ASSERT_TRUE(dialog.Button2.isEnabled());
  dialog.Edit7.setText("150");
  dialog.Button2.click();
  ui::test::settle();
  EXPECT_EQ(gespeichert("37040044"), (bank{"Commerzbank Neu", "COBADEFFXXX"}));
}

}  // namespace
}  // namespace payments
