// The tax-audit run on a seeded company: the data files of 2005 to 2007
// against golden files, index.xml validated beside its document type, what
// "pruefcd" holds while the disc window is open and after, the image in the
// export folder, failures that stop the run, the year controls.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/SessionPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/session/Burner_.h"
#include "app/settings/D_X6_.h"
#include "app/settings/Formulare.h"
#include "app/settings/PruefIndex.h"
#include "app/settings/PruefRechnungen.h"
#include "platform/disc/Recorder.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using settings::steuerlage;

// Runs the form TD_X6 on a seeded company and checks the table files, the index and the disc image
// it produces. The fixture seeds the data, supplies the document type and replaces the disc drive
// with a file; a test then picks the years, scripts the dialogs and clicks the start button. The
// output folder is filled while the "Burner" window is open and emptied afterwards, so the script
// callbacks copy it with keep and the checks work on that copy. Further tests cover runs that stop
// early, the year controls and the choice of tax keys.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A data file as UTF-8 text with LF, after checking that every line ends
// in CR LF.
std::string text_of(const fs::path& file) {
  // Works on the raw bytes first: a CR is dropped once an LF is seen to follow, and an LF needs a
  // CR before it. A violation is reported with its byte offset and reading goes on. The conversion
  // to UTF-8 comes last, so the golden files can be kept as UTF-8 with plain LF.
  const std::string bytes = bytes_of(file);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << file << " byte " << i;
      continue;
    }
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << file << " byte " << i;
    }
    text += bytes[i];
  }
  return rtl::cp1252_to_utf8(text);
}

// Bare names of the direct entries, folders included, without descending into them. A missing
// folder throws, so an empty set means that the folder exists and holds nothing.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Appends one record and posts it. The table stays on the new record, which seed uses to read back
// the number of a purchase invoice it has just posted.
void put(TVDRTable& table, std::initializer_list<std::pair<const char*, TVariant>> fields) {
  table.Append();
  for (const auto& [name, value] : fields) table.FieldByName(name).SetAsVariant(value);
  table.Post();
}

// Hands a date over as its numeric day value, the form in which it is assigned to a field through
// a variant.
TVariant date(int y, int m, int d) { return TVariant(static_cast<double>(EncodeDate(y, m, d))); }

// Sales and purchase invoices of 2004 to 2007 with the cases that matter:
// discounts, shipping lines, a return each way, reverse charge, intra-EU,
// abroad, a position without price, an invoice without its operation.
void seed(TC1& c1) {
  // Company settings by number, stored with date 0. The ones that depend on a day follow
  // separately below.
  const std::pair<int, const char*> einstellungen[] = {
      {1, "Müller Handel"}, {2, "GmbH"}, {3, "Hauptstr. 1"},   {4, "12345"},       {5, "Köln"},
      {7, "0221 123"},      {9, "info@mueller.de"},           {25, "21/815/0815"}, {24, ""},
      {23, "DE999"},        {57, "TRUE"}};
  for (const auto& [art, wert] : einstellungen) c1.seteinstellung(art, 0, wert, "");
  // Dated: the invoices look them up on their own days.
  c1.seteinstellung(29, EncodeDate(2000, 1, 1), "1", "");
  // The period's first day sets the factor for all its years.
  c1.seteinstellung(42, EncodeDate(2004, 1, 1), "Euro|1", "");
  c1.seteinstellung(42, EncodeDate(2006, 1, 1), "Euro|2", "");
  // The last number is an offset for displayed document numbers. With 1000, the sales invoice
  // stored as 7 appears as 1007 in the message about omitted invoices.
  for (const auto& [art, offset] : {std::pair{73, 1000}, {78, 5000}, {72, 200}, {77, 700}})
    c1.setStandard(art, 0, 0, 0, 0, 3, 1, offset);

  put(c1.KK, {{"Nr", TVariant(10)}, {"Art", TVariant(1)}, {"Anrede", TVariant(3)}, {"Name1", TVariant("Kundin")},
              {"Name2", TVariant("Anna")}});
  put(c1.KK, {{"Nr", TVariant(11)}, {"Art", TVariant(1)}, {"Anrede", TVariant(1)}, {"Name1", TVariant("Bau AG")},
              {"UStIdNr", TVariant("DE123")}, {"Steuernummer", TVariant("99/1")}, {"Dreizehn", TVariant(true)}});
  put(c1.KK, {{"Nr", TVariant(20)}, {"Art", TVariant(2)}, {"Anrede", TVariant(1)}, {"Name1", TVariant("Öhler")},
              {"Name2", TVariant("KG")}, {"Steuernummer", TVariant("12/345")}});
  // Two parties that the chosen years should not bring in: 30 has an invoice in 2004 alone, and 40
  // has no operation at all.
  put(c1.KK, {{"Nr", TVariant(30)}, {"Art", TVariant(1)}, {"Anrede", TVariant(1)}, {"Name1", TVariant("Alt")}});
  put(c1.KK, {{"Nr", TVariant(40)}, {"Art", TVariant(1)}, {"Anrede", TVariant(1)}, {"Name1", TVariant("Nie")}});
  put(c1.KADR, {{"Nr", TVariant(10)}, {"Art", TVariant(0)}, {"IntPlz", TVariant("50667")}, {"Ort", TVariant("Köln")},
                {"Land", TVariant("D")}});
  // Only a letter address: the house address falls back to it.
  put(c1.KADR, {{"Nr", TVariant(11)}, {"Art", TVariant(1)}, {"IntPlz", TVariant("80331")},
                {"Ort", TVariant("München")}, {"Land", TVariant("D")}});
  put(c1.KADR, {{"Nr", TVariant(20)}, {"Art", TVariant(0)}, {"IntPlz", TVariant("1010")}, {"Ort", TVariant("Wien")},
                {"Land", TVariant("A")}});

  const struct {
    const char* stamm;
    const char* nummer;
    const char* name;
    int code;
    bool dreizehn;
  } artikel[] = {{"A1", "A1*0000*0000", "Apfel", 1, false}, {"B2", "B2*0001*0000", "Buch", 2, false},
                 {"N", "N*0000*0000", "Nie verkauft", 1, false}, {"Q", "Q*0000*0000", "Quark", 1, false},
                 {"R", "R*0000*0000", "Rohbau", 1, true},       {"Z", "Z*0000*0000", "Zange", 1, false}};
  // An article takes two records: the master data under the short stem and the sellable item under
  // its full number, which the positions refer to. "N" appears in no position and "Z" just in one
  // without a price.
  for (const auto& a : artikel) {
    put(c1.AST, {{"Artikelnummer", TVariant(a.stamm)}, {"Kurzbezeichnung", TVariant(a.name)},
                 {"Steuersatz", TVariant(a.code)}, {"Dreizehn", TVariant(a.dreizehn)}});
    put(c1.AEI, {{"Artikelstamm", TVariant(a.stamm)}, {"Artikelnummer", TVariant(a.nummer)}});
  }

  const auto verkauf = [&](int vg, int kunde, int steuer, int retoure) {
    put(c1.VK, {{"Nr", TVariant(vg)}, {"Kunde", TVariant(kunde)}, {"KSteuer", TVariant(steuer)},
                {"Retoure", TVariant(retoure)}});
  };
  const auto vposition = [&](int vg, const char* art, double anzahl, double preis, const char* rechnung,
                             const char* lieferung) {
    // A negative price means "no price": the position record is left out while the link to the
    // invoice is still written. This is how the 2007 case of an incomplete invoice is produced.
    if (preis >= 0)
      put(c1.VKPOS, {{"Nr", TVariant(vg)}, {"UPosNr", TVariant(1)}, {"Artikel", TVariant(art)},
                     {"Anzahl", TVariant(anzahl)}, {"EPreis", TVariant(preis)}});
    put(c1.VKART, {{"Artikel", TVariant(art)}, {"UPosNr", TVariant(1)}, {"VK", TVariant(vg)},
                   {"Rechnung", TVariant(rechnung)}, {"Lieferung", TVariant(lieferung)}});
  };
  const auto vrechnung = [&](int vg, int nr, TVariant datum) {
    put(c1.VKRECH, {{"Vorgang", TVariant(vg)}, {"Nr", TVariant(nr)}, {"Datum", datum}});
  };
  const auto vust = [&](int nr, int art, double satz, double netto) {
    put(c1.VKUST, {{"Nr", TVariant(nr)}, {"Art", TVariant(art)}, {"Satz", TVariant(satz)}, {"Netto", TVariant(netto)}});
  };

  // 2005: two positions with their delivery note, a discount of 2 on 100,
  // a taxed and an untaxed shipping charge.
  verkauf(1, 10, 0, 0);
  // The texts " 1(2)" and " 1(2,5)" name the document and, in brackets, the quantity with a
  // decimal comma. The net total is 2 * 12.5 + 2.5 * 4 = 35, the amount stored for the 16 % rate
  // below.
  vposition(1, "A1*0000*0000", 2, 12.5, " 1(2)", " 1(2)");
  vposition(1, "B2*0001*0000", 2.5, 4, " 1(2,5)", " 1(2,5)");
  put(c1.VKLIEF, {{"Vorgang", TVariant(1)}, {"Nr", TVariant(1)}, {"Datum", date(2005, 3, 1)}});
  vrechnung(1, 1, date(2005, 3, 5));
  vust(1, 1, 0.16, 35);
  vust(1, 11, 0.16, 4.95);
  vust(1, 12, 0, 2);
  // 2 on 100 is a discount of 2 %.
  put(c1.VKZ, {{"Nr", TVariant(1)}, {"Rechnung", TVariant(1)}, {"Betragangerechnet", TVariant(100.0)},
               {"Betragskonto", TVariant(2.0)}});
  // 2006: reverse charge without a delivery note; goods sent back to a
  // supplier; an invoice whose operation is gone.
  verkauf(2, 11, 1, 0);
  vposition(2, "R*0000*0000", 1, 1000, " 2(1)", "");
  vrechnung(2, 2, date(2006, 6, 15));
  verkauf(3, 10, 0, 1);
  vposition(3, "A1*0000*0000", 1, 3, " 3(1)", "");
  vrechnung(3, 3, date(2006, 7, 1));
  put(c1.VKZ, {{"Nr", TVariant(2)}, {"Rechnung", TVariant(3)}, {"Betragangerechnet", TVariant(10.0)},
               {"Betragskonto", TVariant(1.0)}});
  // No sale with number 99 is created, so this invoice can't be resolved. Runs that include 2006
  // skip it and name it in a message, which is why those tests script that answer.
  vrechnung(99, 7, date(2006, 2, 2));
  // 2004, outside the period: its party and article stay out.
  verkauf(4, 30, 0, 0);
  vposition(4, "Q*0000*0000", 1, 5, " 4(1)", "");
  vrechnung(4, 4, date(2004, 12, 31));
  // 2007: a position without price leaves its invoice out; abroad with a
  // large amount and untaxed shipping.
  verkauf(5, 10, 0, 0);
  vposition(5, "A1*0000*0000", 1, 7, " 5(1)", "");
  // The first position of this invoice has a price and this one has none; one gap is enough to
  // leave out the whole invoice.
  vposition(5, "Z*0000*0000", 1, -1, " 5(1)", "");
  vrechnung(5, 5, date(2007, 1, 5));
  verkauf(6, 10, 3, 0);
  vposition(6, "A1*0000*0000", 1, 30000000, " 6(1)", "");
  vrechnung(6, 6, date(2007, 2, 10));
  vust(6, 12, 0, 8.5);

  // 2006: an intra-EU purchase with its goods receipt and 3 % discount.
  put(c1.EK, {{"Nr", TVariant(1)}, {"Lieferant", TVariant(20)}, {"LSteuer", TVariant(2)}, {"Retoure", TVariant(0)}});
  put(c1.EKPOS, {{"Nr", TVariant(1)}, {"UPosNr", TVariant(1)}, {"Artikel", TVariant("B2*0001*0000")},
                 {"Anzahl", TVariant(4.0)}, {"EPreis", TVariant(2.5)}});
  put(c1.EKLIEF, {{"Vorgang", TVariant(1)}, {"Datum", date(2006, 1, 10)}});
  put(c1.EKRECH, {{"Vorgang", TVariant(1)}, {"Datum", date(2006, 1, 20)}});
  // The number is not set above but read back after posting, because the link text and the payment
  // record have to carry the same one.
  const int ek1 = c1.EKRECH.FieldByName("Nr").AsInteger();
  put(c1.EKART, {{"Artikel", TVariant("B2*0001*0000")}, {"UPosNr", TVariant(1)}, {"EK", TVariant(1)},
                 {"Lieferung", TVariant(" 1(4)")}, {"Rechnung", TVariant(" " + std::to_string(ek1) + "(4)")}});
  // 0.3 on 10 gives the 3 %.
  put(c1.EKZ, {{"Rechnung", TVariant(ek1)}, {"Lieferant", TVariant(20)}, {"Forderung", TVariant(10.0)},
               {"Skonto", TVariant(0.3)}});
  // 2007: goods taken back from a customer.
  put(c1.EK, {{"Nr", TVariant(2)}, {"Lieferant", TVariant(11)}, {"LSteuer", TVariant(0)}, {"Retoure", TVariant(1)}});
  put(c1.EKPOS, {{"Nr", TVariant(2)}, {"UPosNr", TVariant(1)}, {"Artikel", TVariant("A1*0000*0000")},
                 {"Anzahl", TVariant(2.0)}, {"EPreis", TVariant(12.5)}});
  put(c1.EKRECH, {{"Vorgang", TVariant(2)}, {"Datum", date(2007, 5, 5)}});
  const int ek2 = c1.EKRECH.FieldByName("Nr").AsInteger();
  put(c1.EKART, {{"Artikel", TVariant("A1*0000*0000")}, {"UPosNr", TVariant(1)}, {"EK", TVariant(2)},
                 {"Rechnung", TVariant(" " + std::to_string(ek2) + "(2)")}});
}

// Twelve names for three years: six files that don't depend on the year and two per year. The
// index and the document type are not in the list because they have no golden file here.
const std::vector<std::string> kDatenDateien = {
    "firma.txt",         "eingangsteuerkeys.txt",   "ausgangsteuerkeys.txt",   "rechnungseingang2005.txt",
    "rechnungsausgang2005.txt", "rechnungseingang2006.txt", "rechnungsausgang2006.txt", "rechnungseingang2007.txt",
    "rechnungsausgang2007.txt", "kundenlieferanten.txt",   "artikelsteuerkeys.txt",   "artikel.txt"};

class PruefCd : public ui::test::FormTest {
 protected:
  void SetUp() override {
    data::set_running_session(&company_.session_port());
    seed(company_.c1());
    // The run takes the document type from the company's "reserve" folder and refuses to start
    // without it. One test removes this copy again to provoke that.
    fs::create_directories(company_.folder() / "reserve");
    fs::copy_file(fs::path(ZR_SHARED_SCHEMAS) / settings::kGdpduDtd, company_.folder() / "reserve" / settings::kGdpduDtd,
                  fs::copy_options::overwrite_existing);
    // A pseudo-drive: a file that takes the disc's bytes.
    fs::create_directories(ZR_ARTEFACTS);
    laufwerk_ = fs::path(ZR_ARTEFACTS) / "pruefcd-disc.img";
    // An image left by an earlier run would otherwise be read as the result of this one.
    fs::remove(laufwerk_);
    // The factory is shared by all Burner windows and captures this fixture, so TearDown has to
    // reset it. With the hardware scan off and one file-backed drive added, the test doesn't
    // depend on a real recorder.
    TBurner::SetRecorderFactory([this] {
      disc::RecorderOptions options;
      options.scan_hardware = false;
      options.pseudo_drives.push_back("stdio:" + laufwerk_.string());
      return disc::open_recorders(options);
    });
  }
  void TearDown() override {
    TBurner::SetRecorderFactory(nullptr);
    data::set_running_session(nullptr);
  }

  std::unique_ptr<TD_X6> form(int von, int bis) {
    auto f = CreateForm<TD_X6>();
    f->Show();
    // Both year boxes start at 2006 and influence each other. The end is set while the start is
    // still 2006, so 2007 is accepted; the start then goes down to 2005 without moving the end.
    f->UpDown2.setValue(bis);
    f->UpDown1.setValue(von);
    return f;
  }
  // A copy of what "pruefcd" holds, kept as the run's artefact.
  fs::path keep(const fs::path& pruefvz, const std::string& name) {
    const fs::path ziel = fs::path(ZR_ARTEFACTS) / name;
    // Clears the previous copy, so files from an earlier run can't mix with the new ones. Has to
    // be called from inside the Burner callback, because the source folder is empty once that
    // window has closed.
    fs::remove_all(ziel);
    fs::create_directories(ziel);
    for (const auto& e : fs::directory_iterator(pruefvz)) fs::copy_file(e.path(), ziel / e.path().filename());
    return ziel;
  }
  static bool valid(const fs::path& folder) {
    // The document type has to lie in the same folder as the index. The report is written there as
    // well, so from then on the folder holds one more file than the run produced; later checks
    // look for single names in it. A missing xmllint also counts as invalid.
    const std::string command = "xmllint --noout --valid '" + (folder / settings::kIndexDatei).string() + "' > '" +
                                (folder / "xmllint.txt").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The Joliet file names of an image, read with pycdlib.
  static std::set<std::string> image_files(const fs::path& image) {
    const fs::path liste = image.string() + ".txt";
    // Errors of the reader go into the same list file, whose content is shown when the command
    // fails.
    const std::string command =
        "/usr/bin/python3 -c \"import pycdlib,sys\n"
        "iso=pycdlib.PyCdlib(); iso.open(sys.argv[1])\n"
        "for d,_,files in iso.walk(joliet_path='/'):\n"
        "  [print(f) for f in files]\" '" + image.string() + "' > '" + liste.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << bytes_of(liste);
    std::set<std::string> namen;
    std::istringstream zeilen(bytes_of(liste));
    // The file version ";1" belongs to the format, not to the name.
    for (std::string z; std::getline(zeilen, z);) namen.insert(z.substr(0, z.rfind(";1")));
    return namen;
  }

  data::testing::company_fixture company_;
  fs::path laufwerk_;
};

TEST_F(PruefCd, ThreeYearsGiveTheGoldenFilesAndTheFolderIsEmptyAfterTheDiscWindow) {
  const fs::path prozessordner = fs::current_path();
  auto f = form(2005, 2007);
  fs::path kopie;
  std::set<std::string> gesehen;
  ui::DialogScript script;
  // Runs while the modal window is open, the one moment at which the complete folder can be
  // inspected. Names and copy are stored in locals and compared after the run; the modal result at
  // the end closes the window.
  script.form("Burner", [&](TForm& fenster) {
    auto& b = dynamic_cast<TBurner&>(fenster);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(b.eVolLabel.text().toStdString(), "GDPdU-CD");
    EXPECT_EQ(b.startdir, f->pruefvz().string());
    EXPECT_EQ(b.StaticText1.text().toStdString(), f->pruefvz().string());
    EXPECT_EQ(fs::path(b.isofilename).filename(), "gdpdu.iso");
    // The image has to lie outside the folder being burned, because that folder is emptied when
    // the window closes.
    EXPECT_NE(fs::path(b.isofilename).parent_path(), f->pruefvz());
    EXPECT_TRUE(b.RadioButton1.isChecked());
    for (QWidget* aus : std::initializer_list<QWidget*>{&b.RadioButton1, &b.RadioButton2, &b.Button1})
      EXPECT_FALSE(aus->isEnabled());
    gesehen = files_in(f->pruefvz());
    kopie = keep(f->pruefvz(), "pruefcd-2005-2007");
    b.SetModalResult(mrCancel);
  });
  script.answer("Diese Rechnungen wurden ausgelassen, weil ihr Vorgang fehlt:\nRechnung 1007 (Vorgang 99)", mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();

  // The run must not leave the process in another working directory or with a busy cursor.
  EXPECT_EQ(fs::current_path(), prozessordner);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // Under the company's data folder, and empty again.
  EXPECT_EQ(f->pruefvz(), fs::path(company_.c1().getaliaspath()) / "pruefcd");
  EXPECT_TRUE(files_in(f->pruefvz()).empty());
  EXPECT_FALSE(f->isVisible());
  for (QCheckBox* box : {&f->CheckBox1, &f->CheckBox2, &f->CheckBox3, &f->CheckBox4, &f->CheckBox5})
    EXPECT_TRUE(box->isChecked()) << box->text().toStdString();

  std::set<std::string> erwartet(kDatenDateien.begin(), kDatenDateien.end());
  // The folder must hold the twelve data files plus these two and nothing else, so a forgotten
  // temporary file would fail too.
  erwartet.insert({"index.xml", "gdpdu-01-08-2002.dtd"});
  EXPECT_EQ(gesehen, erwartet);
  // Stops here if the Burner window did not open, as the paths below would otherwise be built on
  // an empty folder name.
  ASSERT_FALSE(kopie.empty());
  for (const std::string& name : kDatenDateien) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text_of(kopie / name), bytes_of(fs::path(ZR_PRUEF_GOLDEN) / name));
  }
  EXPECT_TRUE(valid(kopie)) << bytes_of(kopie / "xmllint.txt");
  const std::string xml = bytes_of(kopie / settings::kIndexDatei);
  size_t tabellen = 0;
  for (size_t at = xml.find("<Table>"); at != std::string::npos; at = xml.find("<Table>", at + 1)) ++tabellen;
  EXPECT_EQ(tabellen, 12u);
  // The name is joined from three company settings, and "ü" appears as a numeric character
  // reference. The loop below confirms that the index is plain ASCII throughout.
  EXPECT_NE(xml.find("<Name>M&#x00FC;ller Handel GmbH; info@mueller.de</Name>"), std::string::npos);
  for (const char c : xml) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

// The fields of each line of a data file, read as the index declares:
// ";" between fields, a value that starts with a double quote runs to the
// next one. Two readers must count alike: one that takes a doubled quote
// inside a value for one quote, and one that knows no escape of the
// encapsulator (the description standard defines none), for which the
// value ends at any quote and the field at the next separator.
std::vector<size_t> field_counts(const std::string& bytes, bool doubled_quote_escapes) {
  enum class state { start, plain, quoted };
  // For the field text "a""b;c" in its outer quotes, the first reader sees one field. The second
  // ends the value after a, treats the next quote as an ordinary character and splits at the
  // semicolon, which gives two. A last line without LF is not counted.
  std::vector<size_t> counts;
  size_t fields = 1;
  state at = state::start;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (at == state::quoted) {
      // Skips the second quote of a pair and stays inside the value. Separators and line breaks
      // inside a value are swallowed by the continue below and don't count.
      if (c == '"' && doubled_quote_escapes && i + 1 < bytes.size() && bytes[i + 1] == '"') ++i;
      else if (c == '"') at = state::plain;
      continue;
    }
    // A quote opens a value just at the start of a field; later in a plain field it is an ordinary
    // character.
    if (c == '"' && at == state::start) {
      at = state::quoted;
    } else if (c == ';') {
      ++fields;
      at = state::start;
    } else if (c == '\n') {
      counts.push_back(fields);
      fields = 1;
      at = state::start;
    } else {
      at = state::plain;
    }
  }
  return counts;
}

// Table file -> the number of columns index.xml declares for it.
std::map<std::string, size_t> declared_columns(const std::string& xml) {
  std::map<std::string, size_t> columns;
  for (size_t at = xml.find("<Table>"); at != std::string::npos; at = xml.find("<Table>", at + 1)) {
    // Cuts out one table element, so that the tags counted below can't come from the next table.
    const std::string table = xml.substr(at, xml.find("</Table>", at) - at);
    const size_t url = table.find("<URL>") + 5;
    size_t n = 0;
    // Key columns and ordinary columns use different tags, and both are fields of the record. The
    // tags are searched with their closing bracket, so longer tag names don't match.
    for (const char* tag : {"<VariablePrimaryKey>", "<VariableColumn>"})
      for (size_t p = table.find(tag); p != std::string::npos; p = table.find(tag, p + 1)) ++n;
    columns[table.substr(url, table.find("</URL>") - url)] = n;
  }
  return columns;
}

// Quotes before separators, line breaks and tabs in the company's, a
// party's and an article's names: every record keeps its declared fields
// for every reader and the index stays valid.
TEST_F(PruefCd, HostileNamesKeepEveryRecordsDeclaredFields) {
  TC1& c1 = company_.c1();
  c1.seteinstellung(1, 0, "Firma \"Sonne\"; Handel\r\nZweite\tZeile", "");
  c1.seteinstellung(5, 0, "K\xC3\xB6ln \"Nord\";", "");
  const auto rename = [](TVDRTable& table, const char* key, TVariant value, const char* field, const char* name) {
    // A fatal assertion in a lambda leaves just the lambda. Its use here is to prevent an edit on
    // the wrong record when the key is not found.
    ASSERT_TRUE(table.Locate(key, value, {}));
    table.Edit();
    table.FieldByName(field).SetAsString(name);
    table.Post();
  };
  rename(c1.KK, "Nr", TVariant(10), "Name1", "Kundin \"Anna\"; M\xC3\xBCller\nNeu");
  rename(c1.KK, "Nr", TVariant(20), "Name2", "\"Wien\"");
  rename(c1.KADR, "Nr", TVariant(10), "IntPlz", "50667;\"\t");
  rename(c1.AST, "Artikelnummer", TVariant("A1"), "Kurzbezeichnung", "Apfel \"rot\";\r\ngr\xC3\xBCn");
  auto f = form(2005, 2007);
  fs::path kopie;
  ui::DialogScript script;
  script.form("Burner", [&](TForm& fenster) {
    kopie = keep(f->pruefvz(), "pruefcd-feindlich");
    fenster.SetModalResult(mrCancel);
  });
  script.answer("Diese Rechnungen wurden ausgelassen, weil ihr Vorgang fehlt:\nRechnung 1007 (Vorgang 99)", mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();
  ASSERT_FALSE(kopie.empty());
  EXPECT_TRUE(valid(kopie)) << bytes_of(kopie / "xmllint.txt");
  const std::map<std::string, size_t> columns = declared_columns(bytes_of(kopie / settings::kIndexDatei));
  ASSERT_EQ(columns.size(), 12u);
  for (const auto& [file, count] : columns) {
    for (const bool escapes : {true, false}) {
      SCOPED_TRACE(file + (escapes ? ", \"\" read as one quote" : ", no escape"));
      const std::vector<size_t> counts = field_counts(bytes_of(kopie / file), escapes);
      // Without records the loop below would pass without checking anything.
      ASSERT_FALSE(counts.empty());
      for (size_t line = 0; line < counts.size(); ++line) EXPECT_EQ(counts[line], count) << "line " << line + 1;
    }
  }
  // Quotes turn into apostrophes, CR and LF into one space each (hence the two spaces after
  // "Handel") and a tab into one space. The semicolon may stay because the whole value is enclosed
  // in quotes.
  EXPECT_NE(text_of(kopie / "firma.txt").find("\"Firma 'Sonne'; Handel  Zweite Zeile GmbH\";\"Deutschland\";\"12345\";"
                                              "\"Köln 'Nord';\";"),
            std::string::npos);
  EXPECT_NE(text_of(kopie / "artikel.txt").find("\"Apfel 'rot';  grün\""), std::string::npos);
  EXPECT_NE(text_of(kopie / "kundenlieferanten.txt").find("\"Kundin 'Anna'; Müller Neu"), std::string::npos);
  // The tab at the end of the postal code is gone, not turned into a space before the closing
  // quote.
  EXPECT_NE(text_of(kopie / "kundenlieferanten.txt").find(";\"50667;'\";"), std::string::npos);
}

TEST_F(PruefCd, OneYearGivesEightValidTables) {
  auto f = form(2006, 2006);
  fs::path kopie;
  ui::DialogScript script;
  script.form("Burner", [&](TForm& fenster) {
    kopie = keep(f->pruefvz(), "pruefcd-2006");
    fenster.SetModalResult(mrCancel);
  });
  script.answer("Diese Rechnungen wurden ausgelassen, weil ihr Vorgang fehlt:\nRechnung 1007 (Vorgang 99)", mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();
  ASSERT_FALSE(kopie.empty());
  EXPECT_TRUE(valid(kopie)) << bytes_of(kopie / "xmllint.txt");
  const std::string xml = bytes_of(kopie / settings::kIndexDatei);
  size_t tabellen = 0;
  for (size_t at = xml.find("<Table>"); at != std::string::npos; at = xml.find("<Table>", at + 1)) ++tabellen;
  // Six tables that don't depend on the year and two for 2006.
  EXPECT_EQ(tabellen, 8u);
  const std::set<std::string> dateien = files_in(kopie);
  EXPECT_TRUE(dateien.count("rechnungseingang2006.txt") && dateien.count("rechnungsausgang2006.txt"));
  // 2006's own factor, 2, converts when the period starts in 2006.
  EXPECT_NE(text_of(kopie / "rechnungsausgang2006.txt").find(";2000,00;2000,00;0,00;2000,00;"), std::string::npos);
  EXPECT_FALSE(dateien.count("rechnungseingang2005.txt") || dateien.count("rechnungsausgang2007.txt"));
}

TEST_F(PruefCd, TheDiscAndAnImageAskedForListEveryFileAndTheImageSurvivesInTheExportFolder) {
  auto f = form(2006, 2006);
  std::string abbild;
  ui::DialogScript script;
  script.form("Burner", [&](TForm& fenster) {
    auto& b = dynamic_cast<TBurner&>(fenster);
    // The path is known while the window is open, so it is kept here. The same window then burns
    // to the pseudo-drive and saves the image, which lets one run check both outputs.
    abbild = b.isofilename;
    ui::test::click(b.bBurn);
    ui::test::click(b.bSaveISO);
    b.SetModalResult(mrCancel);
  });
  script.answer("Diese Rechnungen wurden ausgelassen, weil ihr Vorgang fehlt:\nRechnung 1007 (Vorgang 99)", mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();
  ASSERT_FALSE(abbild.empty());
  ASSERT_TRUE(fs::exists(abbild));
  EXPECT_TRUE(files_in(f->pruefvz()).empty());
  // image_files writes its listing next to the image it reads; working on the copy keeps the
  // export folder free of it.
  fs::copy_file(abbild, fs::path(ZR_ARTEFACTS) / "gdpdu.iso", fs::copy_options::overwrite_existing);
  const std::set<std::string> erwartet = {"firma.txt", "eingangsteuerkeys.txt", "ausgangsteuerkeys.txt",
                                          "rechnungseingang2006.txt", "rechnungsausgang2006.txt",
                                          "kundenlieferanten.txt", "artikelsteuerkeys.txt", "artikel.txt",
                                          "index.xml", "gdpdu-01-08-2002.dtd"};
  EXPECT_EQ(image_files(fs::path(ZR_ARTEFACTS) / "gdpdu.iso"), erwartet);
  EXPECT_EQ(image_files(laufwerk_), erwartet);
}

TEST_F(PruefCd, AMissingDocumentTypeStopsBeforeTheFirstFile) {
  // Removed before the run starts. The document type is needed first, so the folder stays empty,
  // no disc window opens and the form remains visible with erlaubt set.
  fs::remove(company_.folder() / "reserve" / settings::kGdpduDtd);
  auto f = form(2006, 2006);
  ui::DialogScript script;
  // The message shows the path in normalized form, so the expected text has to be normalized as
  // well.
  script.answer("Die Datei \"gdpdu-01-08-2002.dtd\" fehlt im Ordner \"" +
                    (company_.folder() / "reserve").lexically_normal().string() + "\" oder konnte nicht kopiert werden.",
                mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();
  EXPECT_TRUE(files_in(f->pruefvz()).empty());
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->erlaubt);
}

TEST_F(PruefCd, AFileThatCannotBeWrittenNamesItAndStopsTheRun) {
  auto f = form(2006, 2006);
  // A folder in the way of the party file: the files before it are
  // written, nothing after it, and no disc window opens.
  fs::create_directories(f->pruefvz() / "kundenlieferanten.txt");
  ui::DialogScript script;
  script.answer("Die Datei \"kundenlieferanten.txt\" konnte nicht geschrieben werden.", mrOk);
  ui::test::click(f->BitBtn4);
  script.verify();
  // A failed run doesn't clear the folder: the files written before the failure remain. The check
  // boxes show how far it got, with CheckBox3 ticked and CheckBox2 not.
  const std::set<std::string> dateien = files_in(f->pruefvz());
  EXPECT_TRUE(dateien.count("firma.txt") && dateien.count("rechnungsausgang2006.txt"));
  EXPECT_FALSE(dateien.count("artikel.txt") || dateien.count("index.xml"));
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->CheckBox3.isChecked());
  EXPECT_FALSE(f->CheckBox2.isChecked());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(PruefCd, AnEndYearBeforeTheStartGivesTheTaxKeyFilesOnly) {
  const fs::path ordner = fs::path(ZR_ARTEFACTS) / "pruef-leer";
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  settings::pruefsammlung sammlung;
  // Called directly, without the form, because the form's controls don't let the end fall before
  // the start. The loop over the years then has nothing to do, so no invoice file is written and
  // no party or article is collected.
  settings::erzeugerechnungsfiles(ordner / settings::kEingangMuster, ordner / settings::kAusgangMuster, 2007, 2006, 1,
                                  sammlung);
  EXPECT_EQ(files_in(ordner), (std::set<std::string>{"eingangsteuerkeys.txt", "ausgangsteuerkeys.txt"}));
  EXPECT_TRUE(sammlung.parteien.empty());
  EXPECT_TRUE(sammlung.artikel.empty());
}

TEST_F(PruefCd, TheYearsKeepTheEndAtOrAfterTheStartAndTheBoxesStayUnticked) {
  settings::formulare_registrieren();
  auto modul = session::erzeuge_modul(mainwindow::kTD_X6);
  // The raw pointer is a typed view of the module; modul keeps the ownership until the test ends.
  auto* f = dynamic_cast<TD_X6*>(modul.get());
  ASSERT_NE(f, nullptr);
  f->Show();
  EXPECT_EQ(f->Caption(), "Prüf-CD GDPdU");
  EXPECT_EQ(f->Edit1.text().toStdString(), "01");
  EXPECT_EQ(f->Edit3.text().toStdString(), "12");
  EXPECT_EQ(f->UpDown1.value(), 2006);
  EXPECT_EQ(f->UpDown2.value(), 2006);
  EXPECT_EQ(f->UpDown1.minimum(), 1996);
  EXPECT_EQ(f->UpDown2.maximum(), 2060);

  // From 2006 the start goes to 2009 and pulls the end along. The step of -2 on the end would give
  // 2007, below the start, so it returns to 2009. With +2 the end reaches 2011, and lowering the
  // start to 2005 leaves it there.
  f->UpDown1.stepBy(3);
  EXPECT_EQ(f->UpDown1.value(), 2009);
  EXPECT_EQ(f->UpDown2.value(), 2009);
  f->UpDown2.stepBy(-2);
  EXPECT_EQ(f->UpDown2.value(), 2009);
  f->UpDown2.stepBy(2);
  f->UpDown1.stepBy(-4);
  EXPECT_EQ(f->UpDown1.value(), 2005);
  EXPECT_EQ(f->UpDown2.value(), 2011);

  // The boxes report the progress of a run and are not options, so a click by the user doesn't
  // tick them.
  ui::test::click(f->CheckBox2);
  EXPECT_FALSE(f->CheckBox2.isChecked());
  EXPECT_TRUE(ui::test::save_png(*f, std::string(ZR_ARTEFACTS) + "/td_x6.png"));
}

TEST(PruefSteuerschluessel, TheCompanyAndPartyStatusDecide) {
  struct fall {
    // The article's tax code, the company's status and the party's status, followed by the
    // direction of the document and the reverse charge mark. A return swaps the direction: with
    // party status 2, a returned purchase gives 15 like a delivery, and a returned sale with code
    // 1 gives 13 like an acquisition. Acquisitions map code 1 to 13 and code 2 to 14.
    int k, b, s;
    bool verkauf, retoure, dreizehn;
    int erwartet;
  } faelle[] = {
      {1, 0, 0, true, false, false, 0},     // small business
      {1, 1, 0, true, false, false, 1},     // normal
      {0, 1, 0, true, false, false, 17},    // tax free article
      {1, 1, 1, true, false, true, 11},     // reverse charge, normal rate
      {2, 1, 5, false, false, true, 12},    // reverse charge, reduced rate
      {3, 1, 0, true, false, true, 3},      // reverse charge leaves other codes
      {2, 1, 2, true, false, false, 15},    // intra-EU delivery
      {2, 1, 2, false, true, false, 15},    // customer's return of an EU delivery
      {2, 1, 2, false, false, false, 14},   // intra-EU acquisition, reduced
      {1, 1, 2, true, true, false, 13},     // sent back to an EU supplier
      {0, 1, 2, false, false, false, 15},
      {3, 1, 2, false, false, false, 3},
      {1, 1, 3, true, false, false, 16},    // abroad
      {1, 1, 4, true, false, false, 0},     // party under §19
      {1, 1, 7, true, false, false, 1},     // unknown party status
      {0, 1, 7, true, false, false, 0},
      {4, 2, 2, true, false, false, 13},    // flat-rate farmer
      {2, 2, 2, true, false, false, 14},
      {0, 2, 2, true, false, false, 15},
      {7, 2, 2, true, false, false, 7},
      {1, 2, 3, true, false, false, 16},
      {1, 2, 4, true, false, false, 0},
      {0, 2, 0, true, false, true, 0},
      {2, 9, 0, true, false, false, 2},     // unknown company status
  };
  for (const fall& f : faelle) {
    // Names the failing row by its inputs, since the loop gives no other hint as to which case
    // broke.
    SCOPED_TRACE(testing::Message() << "k " << f.k << " B " << f.b << " S " << f.s << " verkauf " << f.verkauf
                                    << " retoure " << f.retoure << " 13b " << f.dreizehn);
    EXPECT_EQ(settings::steuerschluessel({f.k, f.b, f.s, f.verkauf, f.retoure, f.dreizehn}), f.erwartet);
  }
  // Shipping charges take the key of the goods unless their rate is practically zero: 0.001 counts
  // as untaxed and gives 17, while 0.07 keeps key 2. Keys 0 and 16 stay as they are even at rate
  // 0.
  EXPECT_EQ(settings::versandschluessel(2, 0.001), 17);
  EXPECT_EQ(settings::versandschluessel(5, 0), 17);
  EXPECT_EQ(settings::versandschluessel(2, 0.07), 2);
  EXPECT_EQ(settings::versandschluessel(0, 0), 0);
  EXPECT_EQ(settings::versandschluessel(16, 0), 16);
}

}  // namespace
