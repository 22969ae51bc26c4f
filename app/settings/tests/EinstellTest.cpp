// The settings dialog driven as a person drives it, on a fresh company:
// opening and closing keeps the store, the close box saves, the database
// mode, values that cannot be read or saved, dated grids, print defaults,
// accounts, dunning days, reference pages and the mail account.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/Email_.h"
#include "app/settings/Codecs.h"
#include "app/settings/EinstellHistorie_.h"
#include "app/settings/Einstell_.h"
#include "app/settings/Formulare.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/Placement.h"
#include "platform/ui/UiTest.h"

namespace {

using Rows = std::vector<std::string>;

// Every row of a settings table as "art|ab|wert".
Rows rows_of(TVDRTable& table) {
  Rows rows;
  // The loop moves the table's own cursor and leaves it at the end, so whoever needs a current
  // record afterwards has to position the table again.
  for (table.First(); !table.Eof(); table.Next())
    rows.push_back(table.FieldByName("Art").AsString() + "|" + DateToStr(table.FieldByName("Ab").AsDateTime()) + "|" +
                   table.FieldByName("Wert").AsString());
  return rows;
}

std::string stored(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Eof() ? "<none>" : query->Fields()[0].AsString();
}

// Joins the fields of each row with a bar, in the order the query delivers them. Tests that
// compare several rows therefore need an ORDER BY in their statement.
Rows all_of(const std::string& sql) {
  Rows rows;
  const auto query = data::company_query(sql);
  query->Open();
  for (; !query->Eof(); query->Next()) {
    std::string row;
    for (int i = 0; i < query->FieldCount(); ++i) row += (i ? "|" : "") + query->Fields()[i].AsString();
    rows.push_back(row);
  }
  return rows;
}

// Each test gets its own company, the data module b1_ on top of it and at most one open dialog in
// form_. The members are declared in that order so that they are destroyed the other way round:
// dialog, data module, company.
class Einstellungen : public ui::test::FormTest {
 protected:
  // The forms are registered first, because open() asks the form factory for the dialog by its
  // key. The data module is created on the company that the member company_ has already set up.
  void SetUp() override {
    settings::formulare_registrieren();
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
  }
  // A dialog is left here when a test ended without closing it or stopped at a failed ASSERT. It
  // is hidden and its pending events are worked off before it is destroyed, and it goes before
  // b1_, whose tables it uses.
  void TearDown() override {
    if (form_) {
      form_->hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // Creates the dialog through the factory, as the program does, and waits until its events have
  // run. The returned reference ends when close_box() returns true or when open() is called again,
  // since both replace form_.
  TEinstell& open() {
    std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(mainwindow::kTEinstell);
    form_.reset(dynamic_cast<TEinstell*>(form.release()));
    EXPECT_NE(form_, nullptr);
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // The window's close box; true when the dialog closed.
  bool close_box() {
    form_->close();
    ui::test::settle();
    // A dialog that refuses to close, for example over a bad value, stays visible. In that case
    // form_ is kept, so the test can correct the entry and close once more.
    const bool closed = !form_->isVisible();
    if (closed) form_.reset();
    return closed;
  }
  // Writes a setting without a date (0). Dated values call seteinstellung() directly.
  void set(int art, const std::string& wert) { company_.c1().seteinstellung(art, 0, wert, ""); }
  Rows einstellungen() { return rows_of(company_.c1().EINSTELLUNGEN); }
  Rows eud() { return rows_of(company_.c1().EUD); }

  data::testing::company_fixture company_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TEinstell> form_;
};

TEST_F(Einstellungen, OpenAndCloseKeepsEveryRowAndOnlyAddsMissingOnes) {
  // Both tables are copied before the dialog exists, so that whatever opening it adds or alters
  // shows up in the comparison.
  const Rows before = einstellungen();
  const Rows before_eud = eud();
  open();
  ASSERT_TRUE(close_box());
  const Rows after = einstellungen();
  // The first round is compared row by row and not as a whole, because closing may add rows that
  // were missing.
  for (const std::string& row : before)
    EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << "changed or lost: " << row;
  for (const std::string& row : before_eud) {
    const Rows now = eud();
    // The folders were empty: they are now the data folder's fallbacks.
    if (row.rfind("43|", 0) == 0 || row.rfind("44|", 0) == 0 || row.rfind("45|", 0) == 0) continue;
    EXPECT_NE(std::find(now.begin(), now.end(), row), now.end()) << "changed or lost: " << row;
  }
  // A second round finds everything it writes and changes nothing at all.
  const Rows settled = einstellungen();
  // From here the comparison is exact, including the number and order of the rows.
  const Rows settled_eud = eud();
  open();
  ASSERT_TRUE(close_box());
  EXPECT_EQ(einstellungen(), settled);
  EXPECT_EQ(eud(), settled_eud);
  EXPECT_TRUE(company_.messages().empty());
}

// A new company's print defaults are what "Standardformulare/ Darstellung"
// shows for each kind and stores again when the user changes nothing on
// it: no bit of them lies on a box the page disables and would clear.
TEST_F(Einstellungen, ANewCompanysPrintDefaultsAreKeptByTheirPage) {
  for (const data::print_default& kind : data::new_company_print_defaults()) {
    int eroeffnung = -1, schluss = -1, anlage = -1, positionen = 0, formular = 0, kopien = 0, offset = -1;
    company_.c1().getStandard(kind.kind, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
    // First the plain round trip: the seven values getStandard() read must give the stored text
    // again, so reading loses nothing.
    EXPECT_EQ(settings::druckvorgaben_text({eroeffnung, schluss, anlage, positionen, formular, kopien, offset}),
              kind.value)
        << kind.kind;
    // The following lines build by hand the state the page would show for these values, so that
    // checkpanel() can be tested without opening a dialog.
    const settings::panel panel = settings::makepanel(kind.kind);
    settings::panelzustand shown;
    shown.briefkopf = formular;
    // Masking with the enabled boxes imitates the page. A stored bit on a disabled box disappears
    // here and makes the comparison of positionen below fail.
    shown.haken = std::bitset<14>(static_cast<unsigned long>(positionen)) & panel.aktiv;
    // Bits 4096 and 8192 come from buttons instead of boxes, but only for kinds whose panel shows
    // these buttons.
    shown.a_gedrueckt = panel.art_av && (positionen & 4096) != 0;
    shown.brutto = panel.netto_brutto && (positionen & 8192) != 0;
    shown.textnummern = {eroeffnung, schluss, anlage};
    shown.kopien = IntToStr(kopien);
    shown.offset = IntToStr(offset);
    const settings::druckvorgaben stored = settings::checkpanel(kind.kind, shown);
    EXPECT_EQ(stored.positionen, positionen) << kind.kind;
    // Besides surviving the page, each default must name form 3 and one copy.
    EXPECT_EQ(stored.formular, 3) << kind.kind;
    EXPECT_EQ(stored.kopien, 1) << kind.kind;
  }
}

// The workstation's folders, set in one session, are shown by the next one
// and kept when it closes the dialog: they are never put back to the
// fallbacks because the dialog did not read them.
TEST_F(Einstellungen, TheFoldersOfAnEarlierSessionAreShownAndKept) {
  const std::filesystem::path base = company_.folder() / "Ordner";
  const std::pair<int, std::string> folders[] = {
      {43, (base / "Buchhaltung").string()}, {44, (base / "Zahlungsverkehr").string()}, {45, (base / "PDF").string()}};
  for (const auto& [art, folder] : folders) {
    std::filesystem::create_directories(folder);
    set(art, folder);
  }
  // The data module is dropped before the company is reopened and built anew afterwards, as in
  // SetUp(), so the second session takes over nothing from the first.
  b1_.reset();
  company_.reopen();
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  // The first round shows the folders of the earlier session, the second those that closing the
  // first round has written.
  for (int round = 1; round <= 2; ++round) {
    TEinstell& form = open();
    for (const auto& [art, folder] : folders) EXPECT_EQ(form.edit(art).text().toStdString(), folder) << art;
    ASSERT_TRUE(close_box());
    for (const auto& [art, folder] : folders) EXPECT_EQ(company_.c1().geteinstellungstr(art, 0, 0), folder) << art;
  }
  EXPECT_TRUE(company_.messages().empty());
}

// Screens' areas, less room for a window manager's title bar and frame:
// every page and "OK" stay inside; the pages scroll only on the small one.
TEST_F(Einstellungen, TheDialogFitsTheScreenAndItsPagesScrollOnlyOnASmallOne) {
  struct Case {
    QRect area;
    bool scrolls;
  };
  // The small area is 738 high after the deduction of 30, the large one 970.
  for (const Case& c : {Case{QRect(0, 0, 1366, 768 - 30), true}, Case{QRect(0, 0, 1600, 1000 - 30), false}}) {
    SCOPED_TRACE(std::to_string(c.area.width()) + "x" + std::to_string(c.area.height()));
    // Placed before it shows, as every opener places it.
    std::unique_ptr<mainwindow::formular> made = mainwindow::erzeuge_formular(mainwindow::kTEinstell);
    // open() cannot be used here, because it shows the dialog at once and the placement has to
    // come before that.
    form_.reset(dynamic_cast<TEinstell*>(made.release()));
    ASSERT_NE(form_, nullptr);
    TEinstell& form = *form_;
    ui::place_on_screen(form, form.ClientBounds(), c.area);
    form.Show();
    // A frame the platform adds after the show is fitted in when it comes.
    ui::test::run_until([&] { return c.area.contains(form.frameGeometry()); }, 3000);
    const QRect frame = form.frameGeometry();
    EXPECT_TRUE(c.area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // Gathers the result over all pages: on the small screen one scrolling page is enough, on the
    // large one no page may scroll.
    bool scrolled = false;
    for (int page = 0; page < form.PageControl1.count(); ++page) {
      SCOPED_TRACE(form.PageControl1.tabText(page).toStdString());
      form.PageControl1.setCurrentIndex(page);
      ui::test::settle();
      // The button's position is relative to its parent, so it is mapped into the dialog before
      // the two rectangles are compared.
      const QRect ok(form.OKButton.mapTo(&form, QPoint(0, 0)), form.OKButton.size());
      EXPECT_TRUE(form.rect().contains(ok));
      // Every page must itself be a scroll area; otherwise its scroll bars could not be asked for.
      const auto* rahmen = qobject_cast<const QScrollArea*>(form.PageControl1.currentWidget());
      ASSERT_NE(rahmen, nullptr);
      scrolled = scrolled || rahmen->verticalScrollBar()->isVisible() || rahmen->horizontalScrollBar()->isVisible();
    }
    EXPECT_EQ(scrolled, c.scrolls);
    ASSERT_TRUE(close_box());
  }
}

TEST_F(Einstellungen, CloseBoxSavesAsOkDoes) {
  TEinstell& form = open();
  form.edit(7).setText("0761 4711");
  form.check(57).setChecked(true);
  // The combo box is set by index but stored by its text, here "BY Bayern".
  form.combo(176).setCurrentIndex(2);
  ASSERT_TRUE(close_box());
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=7"), "0761 4711");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=57"), "TRUE");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=176"), "BY Bayern");
  // Saving also fills the column inhalt with the name of the setting.
  EXPECT_EQ(stored("SELECT inhalt FROM einstellungen WHERE art=7"), "Telefon");

  // "OK" of the modal dialog saves the same way.
  std::unique_ptr<mainwindow::formular> modal = mainwindow::erzeuge_formular(mainwindow::kTEinstell);
  // The script has to stand before ShowModal(), which returns only after the dialog has closed;
  // the script is what fills the field and clicks "OK" meanwhile.
  ui::DialogScript script;
  script.form("Einstell", [](TForm& form) {
    auto& dialog = dynamic_cast<TEinstell&>(form);
    dialog.edit(7).setText("0761 9");
    dialog.OKButton.click();
  });
  EXPECT_EQ(modal->fenster().ShowModal(), mrOk);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=7"), "0761 9");
}

TEST_F(Einstellungen, DatabaseModeChangeWritesTheIniKeyAndTellsOnce) {
  // The database mode lies in the INI file under the company's slot number and not in the settings
  // table.
  const std::string section = IntToStr(company_.c1().company_slot());
  {
    TEinstell& form = open();
    form.RadioGroup5->SetItemIndex(1);
    ui::DialogScript script;
    script.answer("Die Änderung des Datenbankmodus wird erst nach Neustart des Betriebes wirksam.", mrOk);
    ASSERT_TRUE(close_box());
    EXPECT_TRUE(script.done());
    // The file is read afresh after closing. The default -1 is no valid mode, so a missing key
    // cannot pass for a written one.
    const TIniFile ini(settings::einstell_modell::ini_datei());
    EXPECT_EQ(ini.ReadInteger(section, "Datenbankmodus", -1), 1);
  }
  {
    // Changed and changed back: nothing written, nothing said.
    const std::filesystem::file_time_type written =
        std::filesystem::last_write_time(settings::einstell_modell::ini_datei());
    TEinstell& form = open();
    // The new dialog reads the mode that the first block has written.
    EXPECT_EQ(form.RadioGroup5->ItemIndex(), 1);
    form.RadioGroup5->SetItemIndex(0);
    form.RadioGroup5->SetItemIndex(1);
    ASSERT_TRUE(close_box());
    // An unchanged time stamp shows that the file was not written at all, not even with the same
    // value.
    EXPECT_EQ(std::filesystem::last_write_time(settings::einstell_modell::ini_datei()), written);
  }
}

TEST_F(Einstellungen, UnreadableValuesStillLoadEveryPage) {
  set(35, "abc");
  set(101, "mail.muster.example");
  // The currency line of 2002 keeps its name but has a factor that is no number; it loads as 0,
  // while the line above it stays intact.
  company_.c1().seteinstellung(42, EncodeDate(2002, 1, 1), "Euro|x", "");
  TEinstell& form = open();
  EXPECT_EQ(form.RadioGroup6->ItemIndex(), 0);  // "Keine"
  EXPECT_EQ(form.Raster[0]->Cells(1, 1), "DM");
  EXPECT_EQ(form.Raster[0]->Cells(1, 2), "Euro");
  EXPECT_EQ(form.Raster[0]->Cells(2, 2), "0");
  // The pages loaded after the grids are filled.
  EXPECT_EQ(form.edit(101).text().toStdString(), "mail.muster.example");
  EXPECT_EQ(form.ComboBox14->count(), 5);
  // Row 0 is the heading, so more than one row means that accounts were loaded.
  EXPECT_GT(form.HyperGrid7->RowCount(), 1);

  // A factor of 0 cannot be saved: the dialog stays open on its page.
  const Rows before = einstellungen();
  ui::DialogScript script;
  script.answer("Seite \"Rechengrößen\", \"Systemwährung\", Zeile 2: \"0\" ist kein gültiger Faktor (nicht 0).",
                mrOk);
  // The factor is stored as its reciprocal, which 0 does not have, so closing is refused with a
  // message naming page, grid and line.
  EXPECT_FALSE(close_box());
  EXPECT_TRUE(script.done());
  // The dialog turns to the page with the faulty entry.
  EXPECT_EQ(form.PageControl1.currentIndex(), settings::kRechengroessen);
  // The check comes before the first write: a refused closing leaves every row as it was, not only
  // the currency.
  EXPECT_EQ(einstellungen(), before);
  form.Raster[0]->SetCells(2, 2, "1,95583");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(all_of("SELECT wert FROM einstellungen WHERE art=42 ORDER BY ab"),
            (Rows{"DM|1", "Euro|0,511291881196218"}));
  // The unreadable "abc" was shown as choice 0, and that choice is what closing stores.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=35"), "0");
}

TEST_F(Einstellungen, BadGridDateKeepsTheDialogOpenAndTheStoreUnchanged) {
  TEinstell& form = open();
  // Column 0 holds the date, and row 2 is the second line below the heading, the one of 1998.
  // February has no 31st.
  form.Raster[1]->SetCells(0, 2, "31.02.1998");
  const Rows before = einstellungen();
  {
    ui::DialogScript script;
    script.answer("Seite \"Rechengrößen\", \"Allgem. Umsatzsteuersatz\", Zeile 2: \"31.02.1998\" ist kein gültiges "
                  "Datum.",
                  mrOk);
    EXPECT_FALSE(close_box());
    EXPECT_TRUE(script.done());
  }
  // Although only one grid is wrong, nothing from any page has been stored.
  EXPECT_EQ(einstellungen(), before);
  // The corrected date lets the same dialog close, and the three lines of setting 51 are stored in
  // order.
  form.Raster[1]->SetCells(0, 2, "01.04.1998");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=51 ORDER BY ab"),
            (Rows{"01.01.1993|0,15", "01.04.1998|0,16", "01.01.2007|0,19"}));
}

TEST_F(Einstellungen, DatedGridsStoreDefaultsAndForgetRemovedLines) {
  // Without any row for the two settings, the dialog has to offer its built-in lines and store
  // them at closing.
  for (int art : {42, 51}) data::testing::run_sql("DELETE FROM einstellungen WHERE art=" + IntToStr(art));
  ASSERT_EQ(stored("SELECT wert FROM einstellungen WHERE art=51"), "<none>");
  TEinstell& form = open();
  // Three default rates and the heading row.
  EXPECT_EQ(form.Raster[1]->RowCount(), 4);
  // The grid shows percent while the table keeps fractions: 0,19 appears as 19.
  EXPECT_EQ(form.Raster[1]->Cells(1, 3), "19");
  // Removing the line of 1998 from the reduced rate's twin grid 56.
  form.Raster[5]->SelectCell(0, 2);
  // Deleting works on the selected line, so the selection above has to come first.
  form.raster_loeschen(5);
  form.raster_hinzufuegen(2);
  // Grid 2 had one line from 1993, so the added one is row 2. The typed 8,5 is stored as 0,085.
  form.Raster[2]->SetCells(1, 2, "8,5");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=51 ORDER BY ab"),
            (Rows{"01.01.1993|0,15", "01.04.1998|0,16", "01.01.2007|0,19"}));
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=56 ORDER BY ab"),
            (Rows{"01.01.1993|0,15", "01.01.2007|0,19"}));
  // The added line is dated the first of the fixture's month.
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=52 ORDER BY ab"),
            (Rows{"01.01.1993|0,07", "01.03.2026|0,085"}));
  EXPECT_EQ(all_of("SELECT ab, wert FROM einstellungen WHERE art=42 ORDER BY ab"),
            (Rows{"01.01.1950|DM|1", "01.01.2002|€|0,511291881196218"}));
  // Reopened, the removed line stays gone.
  TEinstell& again = open();
  // The heading and two lines: the removed line is not filled in again from the defaults, because
  // the setting still has rows.
  EXPECT_EQ(again.Raster[5]->RowCount(), 3);
}

TEST_F(Einstellungen, OwnBankDataAreStoredNormalisedOrRefusedAsABankWould) {
  TEinstell& form = open();
  const Rows before = einstellungen();
  const struct {
    int nummer;
    std::string typed, message;
  } refused[] = {
      {14, "DE03120300000000202051",
       "Seite \"Betrieb (Stammdaten)\", \"IBAN (1)\": \"DE03120300000000202051\" ist ungültig: Prüfziffer der IBAN "
       "falsch."},
      {14, "DE99120300000000202051",
       "Seite \"Betrieb (Stammdaten)\", \"IBAN (1)\": \"DE99120300000000202051\" ist ungültig: Prüfziffern 99 der "
       "IBAN gibt es nicht, sie liegen zwischen 02 und 98."},
      {19, "AT61190430023457320100",
       "Seite \"Betrieb (Stammdaten)\", \"IBAN (2)\": \"AT61190430023457320100\" ist ungültig: IBAN hat 22 Zeichen, "
       "für AT gehören 20 dazu."},
      {18, "COBADEF",
       "Seite \"Betrieb (Stammdaten)\", \"BIC (2)\": \"COBADEF\" ist ungültig: BIC hat nicht 8 oder 11 Zeichen."},
      {175, "DE99ZZZ09999999999",
       "Seite \"Betrieb (Stammdaten)\", \"Gläubiger Id\": \"DE99ZZZ09999999999\" ist ungültig: Prüfziffer der "
       "Gläubiger-Id falsch."},
  };
  // Each round has one bad field. It is emptied at the end, so that the next refusal can come only
  // from its own entry and the expected message matches.
  for (const auto& r : refused) {
    form.edit(r.nummer).setText(QString::fromStdString(r.typed));
    ui::DialogScript script;
    script.answer(r.message, mrOk);
    EXPECT_FALSE(close_box()) << r.typed;
    EXPECT_TRUE(script.done()) << r.typed;
    // The refusal must leave the whole store untouched, each time compared with the state before
    // the first entry.
    EXPECT_EQ(einstellungen(), before);
    form.edit(r.nummer).setText("");
  }
  // Typed in small letters and with blanks, as on paper; checked and stored without blanks and in
  // capitals.
  form.edit(14).setText("de89 3704 0044 0532 0130 00");
  form.edit(13).setText("cobadeffxxx");
  form.edit(175).setText("de98 zzz 0999 9999 999");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=14"), "DE89370400440532013000");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=13"), "COBADEFFXXX");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=175"), "DE98ZZZ09999999999");
}

TEST_F(Einstellungen, DunningDaysGoToCustomersOnlyAsWholeNumbers) {
  // A customer with a dunning period of 10 days, so that both a wrong overwrite and a right one
  // can be seen.
  company_.c1().KK.Append();
  company_.c1().KK.FieldByName("Nr").SetAsInteger(1);
  company_.c1().KK.FieldByName("Art").SetAsInteger(1);
  company_.c1().KK.FieldByName("Mahnkarenz").SetAsInteger(10);
  company_.c1().KK.Post();
  TEinstell& form = open();
  form.edit(33).setText("3x");
  {
    ui::DialogScript script;
    script.answer("Die Tage müssen ganze Zahlen sein. Es wurde kein Kunde geändert.", mrOk);
    // The button writes the days straight to the customers without waiting for the dialog to
    // close. "3x" is no whole number, so it stops before it changes any customer.
    form.Button18->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(stored("SELECT mahnkarenz FROM kk WHERE nr=1"), "10");
  form.edit(33).setText("30");
  form.edit(34).setText("7");
  // With 30 and 7 in place, field 33 goes to mahnkarenz and field 34 to mahnabstand.
  form.Button18->click();
  ui::test::settle();
  EXPECT_EQ(stored("SELECT mahnkarenz FROM kk WHERE nr=1"), "30");
  EXPECT_EQ(stored("SELECT mahnabstand FROM kk WHERE nr=1"), "7");
}

TEST_F(Einstellungen, InterestAndFeesRoundTrip) {
  set(35, "1");
  set(30, "5");
  TEinstell& form = open();
  EXPECT_EQ(form.RadioGroup6->ItemIndex(), 1);
  // Choice 1 shows its percentage in the field although only the 1 is stored.
  EXPECT_EQ(form.Edit58->text().toStdString(), "5,12");
  // Choice 3 is the one whose percentage is the user's own, so 8 is stored as the fraction 0,08
  // and shown as 8 again after reopening.
  form.RadioGroup6->SetItemIndex(3);
  form.Edit58->setText("8");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=35"), "0,08");
  // A fee shown and left alone keeps its stored value exactly.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=30"), "5");
  TEinstell& again = open();
  EXPECT_EQ(again.RadioGroup6->ItemIndex(), 3);
  EXPECT_EQ(again.Edit58->text().toStdString(), "8");
}

TEST_F(Einstellungen, StaleChoicesAreSavedEmptyAndLabelPartIAsRead) {
  company_.c1().seteinstellung(94, 0, "Nicht mehr da", "");
  set(176, "XX Nirgendwo");
  company_.c1().seteinstellung(93, 0, "A2B5C1D2E3F4G5H6IxJ", "");  // part I no number
  // Without a row for the tax status the dialog shows the text of status 0.
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=29");
  TEinstell& form = open();
  // A stored text that is no longer among the choices selects nothing; the old text is not shown
  // as if it were still valid.
  EXPECT_EQ(form.combo(94).currentText().toStdString(), "");
  EXPECT_EQ(form.combo(176).currentText().toStdString(), "");
  EXPECT_EQ(form.anzeige(29).text().toStdString(), "§19 UStG(Kleinunternehmer)");
  EXPECT_EQ(form.Etiketten[0]->text().toStdString(), "2");
  ASSERT_TRUE(close_box());
  EXPECT_EQ(company_.c1().geteinstellungstr(94, 0, 0), "");
  // Closing stores the empty choice, so the stale text disappears from the table.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=176"), "");
  EXPECT_EQ(company_.c1().geteinstellungstr(93, 0, 0), "A2B5C1D2E3F4G5H6I1J");
}

TEST_F(Einstellungen, PriceGroupsAreStoredAtEachChangeAndAtClosing) {
  set(67, "15|OHNE 3, 7");
  set(68, "");
  TEinstell& form = open();
  // Row 1 of the list belongs to setting 67, row 2 to setting 68.
  form.ListBox1->setCurrentRow(1);
  EXPECT_EQ(form.Edit43->text().toStdString(), "15");
  EXPECT_EQ(form.RadioGroup1->ItemIndex(), 1);
  EXPECT_EQ(form.Memo2->toPlainText().toStdString(), "3, 7");
  form.RadioGroup1->Item(2).click();
  // The click alone has stored the group, with the dialog still open. OHNE is gone because the
  // same list now names the included groups.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=67"), "15|3, 7");
  form.ListBox1->setCurrentRow(2);
  EXPECT_EQ(form.Edit43->text().toStdString(), "0");
  EXPECT_EQ(form.RadioGroup1->ItemIndex(), 0);
  ASSERT_TRUE(close_box());
  // The empty setting was shown as 0 percent on all groups and is stored in that form.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=68"), "0|ALLE");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=67"), "15|3, 7");
}

TEST_F(Einstellungen, FeeTypedInEuroIsStoredInTheBaseUnit) {
  TEinstell& form = open();
  form.EditAlign1->setText("5 €");
  ASSERT_TRUE(close_box());
  // 5 divided by the euro's stored factor gives about 9.77915. The expected text is computed with
  // the same division, so that it agrees to the last digit.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=30"), FloatToStr(5 / 0.511291881196218));
}

TEST_F(Einstellungen, PrintDefaultsAreStoredAtEachChange) {
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kStandardformulare);
  ui::test::settle();
  form.Belegarten[0]->setCurrentRow(5);  // "Vorgang"
  // Setting the current row is not a click in Qt, so the test calls the click handler itself, here
  // and after each later change of kind.
  form.ListBox2Click(0);
  EXPECT_FALSE(form.Kopien->isVisible());
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=75"), "<none>");  // selecting stores nothing
  form.Offset->setFocus();
  // Selecting the old text first makes the typed digits replace it; otherwise they would be added
  // to what is there.
  form.Offset->selectAll();
  ui::test::type_text(*form.Offset, "1000");
  // Already stored while the dialog is open. For this kind everything but the offset is 0.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=75"), "Ö0S0A0P0F0K0O1000E");

  // A caption a kind changed stays on its disabled box until another
  // kind changes it.
  form.Belegarten[0]->setCurrentRow(1);  // "Auftragsbestätigung": bit 11 "Preise"
  form.ListBox2Click(0);
  form.Belegarten[0]->setCurrentRow(3);  // "Rechnung" leaves bit 11 alone
  form.ListBox2Click(0);
  EXPECT_EQ(form.Spalten[11]->text().toStdString(), "Preise");
  EXPECT_FALSE(form.Spalten[11]->isEnabled());
  form.Belegarten[0]->setCurrentRow(0);  // "Angebot"
  form.ListBox2Click(0);
  // "Angebot" sets the caption of box 11 itself, so the leftover "Preise" is replaced.
  EXPECT_EQ(form.Spalten[11]->text().toStdString(), "Gesamtsumme angeben");
  EXPECT_TRUE(form.ButtonA->isVisible());
  ui::test::click(*form.ButtonA);
  ui::test::click(*form.Brutto);
  const std::string angebot = stored("SELECT wert FROM einstellungen WHERE art=70");
  // The box bits are the number between P and F in the stored text, cut out here to be tested as a
  // number.
  const size_t p = angebot.find('P'), f = angebot.find('F');
  ASSERT_NE(p, std::string::npos);
  // Only the two bits of the buttons are compared; the other boxes may hold whatever the default
  // has ticked.
  EXPECT_EQ(StrToInt(angebot.substr(p + 1, f - p - 1)) & (4096 + 8192), 4096 + 8192);
}

TEST_F(Einstellungen, ChartFillsAccountsStoredAtClosing) {
  TEinstell& form = open();
  form.ListBox8->setCurrentRow(1);  // SKR03
  // The button fills the account fields from the selected chart; the values are read from the
  // store only after closing.
  form.Button12->click();
  ui::test::settle();
  ASSERT_TRUE(close_box());
  // Accounts are stored under 2000 plus their key: key 100 is setting 2100, key 21 is 2021 and key
  // 83 is 2083.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=2100"), "1000");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=2021"), "8000");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=2083"), "3730");
  // Setting 37 remembers the position of the chart in the list, not its name.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=37"), "1");
}

TEST_F(Einstellungen, LanguagesAndDefaultLanguageAreStoredAtClosing) {
  TEinstell& form = open();
  form.Sprachnamen[1]->setText("Englisch");
  form.ComboBox14->setCurrentIndex(1);
  ASSERT_TRUE(close_box());
  // stored() returns the first row only, so the order by art and unterart decides which language
  // is compared.
  EXPECT_EQ(stored("SELECT t2 FROM sprache ORDER BY art, unterart"), "Englisch");
  // The default language is kept as its index in the combo box.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=58"), "1");
}

TEST_F(Einstellungen, MailTrustSwitchesLoadAndStore) {
  set(report::kMailZertifikatPruefen, "FALSE");
  set(report::kMailZertifikatsdatei, "/etc/ssl/eigen.pem");
  set(report::kMailAnmeldungOhneTls, "TRUE");
  TEinstell& form = open();
  // All three switches start with values set before opening, and two are then turned round, so
  // both loading and storing are seen to work in either direction.
  EXPECT_FALSE(form.check(report::kMailZertifikatPruefen).isChecked());
  EXPECT_EQ(form.edit(report::kMailZertifikatsdatei).text().toStdString(), "/etc/ssl/eigen.pem");
  EXPECT_TRUE(form.check(report::kMailAnmeldungOhneTls).isChecked());
  // The field of setting 103 shows dots instead of the typed characters.
  EXPECT_EQ(form.edit(103).echoMode(), QLineEdit::Password);
  form.check(report::kMailZertifikatPruefen).setChecked(true);
  form.check(report::kMailAnmeldungOhneTls).setChecked(false);
  ASSERT_TRUE(close_box());
  // The statements use the plain numbers 180 to 182, which ties the named constants to the numbers
  // in the store. Switches are stored as the words TRUE and FALSE.
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=180"), "TRUE");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=181"), "/etc/ssl/eigen.pem");
  EXPECT_EQ(stored("SELECT wert FROM einstellungen WHERE art=182"), "FALSE");
}

TEST_F(Einstellungen, Port465ChecksSslAndOtherPortsLeaveIt) {
  TEinstell& form = open();
  // Cleared first, so that the tick can only come from choosing the port.
  form.check(169).setChecked(false);
  form.combo(168).setCurrentText("465");
  EXPECT_TRUE(form.check(169).isChecked());
  form.combo(168).setCurrentText("587");
  // Port 587 leaves the tick alone: the coupling works in one direction and never clears the box.
  EXPECT_TRUE(form.check(169).isChecked());
}

TEST_F(Einstellungen, TextBlockUsagesListTheCommonVariables) {
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kTextbausteine);
  ui::test::settle();
  ASSERT_GT(form.ListBox7->count(), 0);
  // Each click changes the usage set of the current text block and stores it; the dialog is not
  // closed before the query.
  ui::test::click(*form.Verwendung[10]);
  ui::test::click(*form.Verwendung[11]);
  const std::string name = form.ListBox7->currentItem()->text().toStdString();
  // Only the part "*10*11*" is looked for, because the block may have had other usages before.
  EXPECT_EQ(stored("SELECT verwendung FROM itxt WHERE name=\"" + name + "\"").find("*10*11*") != std::string::npos,
            true);
  Rows listed;
  for (int i = 0; i < form.ListBox6->count(); ++i) listed.push_back(form.ListBox6->item(i)->text().toStdString());
  // The list on the page must equal what the rule makes of the stored set, so page and store
  // cannot drift apart unnoticed.
  EXPECT_EQ(settings::variablen_fuer(settings::verwendungen_lesen(
                stored("SELECT verwendung FROM itxt WHERE name=\"" + name + "\""))),
            listed);
}

TEST_F(Einstellungen, TextBlocksAddOnceAndKeepTheProtectedOnes) {
  // The block is created before the dialog opens, so that its list already contains it.
  company_.c1().ITXT.Append();
  company_.c1().ITXT.FieldByName("Name").SetAsString("Erinnerung");
  company_.c1().ITXT.FieldByName("Verwendung").SetAsString("*32*");
  company_.c1().ITXT.Post();
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kTextbausteine);
  ui::test::settle();
  const int count = form.ListBox7->count();
  // Clicking twice adds one block only, since "NEU" exists after the first click; the second must
  // not create a duplicate name.
  form.Button10->click();
  form.Button10->click();
  ui::test::settle();
  EXPECT_EQ(form.ListBox7->count(), count + 1);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM itxt WHERE name=\"NEU\""), "1");
  EXPECT_EQ(form.ListBox6->count(), 29);  // no usage: every variable

  const QList<QListWidgetItem*> erinnerung = form.ListBox7->findItems("Erinnerung", Qt::MatchExactly);
  ASSERT_EQ(erinnerung.size(), 1);
  form.ListBox7->setCurrentItem(erinnerung.front());
  // The handler is called directly, because selecting an item in code is not a click. "Löschen"
  // works on the block chosen this way.
  form.ListBox7Click();
  {
    ui::DialogScript script;
    script.answer("Der Textbaustein \"Erinnerung\" darf nicht gelöscht werden!", mrOk);
    // "Erinnerung" is refused with a message and no question, and the row stays in the table.
    form.Button11->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(stored("SELECT COUNT(*) FROM itxt WHERE name=\"Erinnerung\""), "1");
  const QList<QListWidgetItem*> neu = form.ListBox7->findItems("NEU", Qt::MatchExactly);
  form.ListBox7->setCurrentItem(neu.front());
  form.ListBox7Click();
  {
    ui::DialogScript script;
    // An ordinary block is deleted only after the question is answered with yes.
    script.answer("Wollen Sie den Textbaustein \"NEU\" löschen?", mrYes);
    form.Button11->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(stored("SELECT COUNT(*) FROM itxt WHERE name=\"NEU\""), "0");
  EXPECT_EQ(form.ListBox7->count(), count);
}

TEST_F(Einstellungen, AccompanyingTextShowsItsVariables) {
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kEmailTexte);
  ui::test::settle();
  // The button belongs to the mail-text page and is shown only while that page is current.
  EXPECT_TRUE(form.BitBtn5.isVisible());
  EXPECT_TRUE(form.Memo4->toPlainText().startsWith("ANREDE (setzt Gruß-"));
  form.ComboBox13->setCurrentIndex(6);  // "Versandmitteilung als PDF-Anhang"
  // Changing the index in code is followed by an explicit call that loads the chosen text.
  form.begleitmailauswahl();
  // Entry 6 belongs to the block "ZR45V2(07)", so the numbers in the names run one ahead of the
  // index. If the row were missing, the checks below would say nothing.
  ASSERT_EQ(stored("SELECT COUNT(*) FROM itxt WHERE name=\"ZR45V2(07)\""), "1");
  EXPECT_EQ(form.Memo4->toPlainText().toStdString(), "\nABSENDER");
  // The editor edits the shown block.
  EXPECT_EQ(b1_->ITXT.FieldByName("Name").AsString(), "ZR45V2(07)");
  // The table already stands in edit mode on this record, so typing in the editor changes the
  // block that is shown.
  EXPECT_EQ(b1_->ITXT.State(), dsEdit);
  form.PageControl1.setCurrentIndex(settings::kSystem);
  ui::test::settle();
  // Leaving the page hides the button again.
  EXPECT_FALSE(form.BitBtn5.isVisible());
}

// Watches a control for being hidden.
class hide_counter : public QObject {
 public:
  int hidden = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only hide events are counted; the event is then passed on, so the watched control behaves as
    // it would without the filter.
    if (event->type() == QEvent::Hide) ++hidden;
    return QObject::eventFilter(watched, event);
  }
};

// The pages of the dialog go before their tab control; each one leaving
// makes another page current, and a page change then would run on a
// dialog half gone: "Testen", shown on the mail-text page, is never hidden
// by it.
TEST_F(Einstellungen, TheDialogGoingAwayRunsNoPageChange) {
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kEmailTexte);
  ui::test::settle();
  // The button must be visible first, because a control already hidden would give no hide event
  // and the count of 0 would prove nothing.
  ASSERT_TRUE(form.BitBtn5.isVisible());
  hide_counter testen;
  form.BitBtn5.installEventFilter(&testen);
  // The dialog is destroyed while still shown, without close_box() and its saving. The counter is
  // a local object and outlives it, so it can still be read.
  form_.reset();
  EXPECT_EQ(testen.hidden, 0);
}

TEST_F(Einstellungen, PaymentMethodsAreAddedAndDeletedAtOnce) {
  TEinstell& form = open();
  form.PageControl1.setCurrentIndex(settings::kZahlungsarten);
  ui::test::settle();
  const std::string count = stored("SELECT COUNT(*) FROM iza");
  // The button starts a new record in the payment table; the test fills it and posts it through
  // the same data module the dialog uses.
  form.BitBtn2->click();
  ui::test::settle();
  b1_->IZA.FieldByName("Name").SetAsString("Vorkasse");
  b1_->IZA.Post();
  // The new method is in the table while the dialog is still open.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM iza WHERE name=\"Vorkasse\""), "1");
  {
    ui::DialogScript script;
    script.answer("Bitte bestätigen Sie die Löschung!", mrCancel);
    form.BitBtn3->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  // Cancelling the question keeps the record, and it stays current for the second attempt.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM iza WHERE name=\"Vorkasse\""), "1");
  {
    ui::DialogScript script;
    script.answer("Bitte bestätigen Sie die Löschung!", mrOk);
    form.BitBtn3->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  // The total is back at its starting value, so exactly the added record was deleted.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM iza"), count);
}

TEST_F(Einstellungen, HistoryEditorFromTheDialogShowsTodaysValueAfterwards) {
  TEinstell& form = open();
  ui::DialogScript script;
  // The script is set up before the click, because the editor runs modally and the click returns
  // only when it has closed.
  script.form("Einstell03", [](TForm& editor) {
    EXPECT_EQ(editor.Caption(), "Absenderzeilenänderung");
    auto& historie = dynamic_cast<TEinstellHistorie&>(editor);
    // Button2Click() appends a line, so the last row is the new one and takes the sender text in
    // column 1.
    historie.Button2Click();
    historie.HyperGrid1.SetCells(1, historie.HyperGrid1.RowCount() - 1, "Muster GmbH - Weg 1 - 79098 Freiburg");
    historie.Button1.click();
  });
  form.Aendern[2]->click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // After the editor has closed, the dialog reads the value valid today again and shows the new
  // line without being reopened.
  EXPECT_EQ(form.anzeige(6).text().toStdString(), "Muster GmbH - Weg 1 - 79098 Freiburg");
}

// Derived directly from FormTest, because the bank test has to build its company with a reference
// file of its own, while Einstellungen creates one without options.
class EinstellungenBanken : public ui::test::FormTest {};

TEST_F(EinstellungenBanken, SearchPositionsOnTheFirstCodeNotBelowTheTypedOne) {
  data::testing::company_fixture::options how;
  // Each line gives code, name and BIC, separated by semicolons. 36990000 lies just below 37 and
  // must be passed over by the search.
  how.reference_files["IBK"] =
      "10000000;Bundesbank;MARKDEF1100\r\n36990000;Vorher;AAAADEFFXXX\r\n37000001;Erste;BBBBDEFFXXX\r\n"
      "37040044;Zweite;COBADEFFXXX\r\n";
  data::testing::company_fixture company(how);
  settings::formulare_registrieren();
  TB1 b1;
  b1.B1Create();
  auto form = CreateForm<TEinstell>();
  form->Show();
  ui::test::settle();
  form->Edit48->setText("37");
  // The typed digits count as the beginning of a code: 36990000 is too low, so 37000001 is the
  // first match. With 3704 that one is too low as well, and the search goes on to 37040044.
  EXPECT_EQ(b1.IBK.FieldByName("BLZ").AsString(), "37000001");
  form->Edit48->setText("3704");
  EXPECT_EQ(b1.IBK.FieldByName("BLZ").AsString(), "37040044");
  form->Edit48->setText("");
  // An empty search field does not move the table; the last bank found stays current.
  EXPECT_EQ(b1.IBK.FieldByName("BLZ").AsString(), "37040044");
  form->hide();
}

}  // namespace
