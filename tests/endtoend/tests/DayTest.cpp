// One business day through the real program: a fresh data folder, the
// stand-in data server as its own process, the program's own start in this
// process, and every step done through the windows a person uses. After
// each step the database and the files are checked; every window is
// grabbed under <build dir>/artefacts/endtoend.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <array>
#include <map>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "engine/access/VDRQuery.h"
#include "app/masterdata/Artikelverwaltung_.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/settings/EinstellHistorie_.h"
#include "app/settings/Einstell_.h"
#include "app/purchasing/A25_.h"
#include "app/purchasing/A28_.h"
#include "app/purchasing/V1_.h"
#include "app/payments/SEPA_.h"
#include "app/payments/W1_.h"
#include "app/payments/X1_.h"
#include "app/purchasing/PL_.h"
#include "app/purchasing/Q1_.h"
#include "app/purchasing/S1_.h"
#include "app/purchasing/T1_.h"
#include "app/purchasing/U1_.h"
#include "app/payments/Zahlungseingang_.h"
#include "app/sales/I1_.h"
#include "app/session/Burner_.h"
#include "app/settings/A24_.h"
#include "app/settings/D_X6_.h"
#include "app/sales/J1_.h"
#include "app/sales/K1_.h"
#include "app/sales/Lieferauswahl.h"
#include "app/mainwindow/ALP_.h"
#include "app/sales/Rechnungsformular.h"
#include "app/report/testing/ReportTest.h"
#include "platform/print/PrinterList.h"
#include "app/mainwindow/A1_.h"
#include "app/session/D_O1_.h"
#include "app/session/D_O3_.h"
#include "app/session/D_O4_.h"
#include "app/session/D_O5_.h"
#include "app/zr45v2/Programm.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"
#include "tests/endtoend/StandIn.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirma = "Muster Handel GmbH";
constexpr const char* kKennwort = "Tagwerk7";
constexpr int kPlatz = 1;
constexpr const char* kMailKonto = "versand";
constexpr const char* kMailKennwort = "Post4711";
constexpr const char* kMandat = "KW2026001";

// The day runs on a desktop-sized screen, as the desktop tests do: windows
// are fitted onto the screen, and the offscreen platform's default screen
// is smaller than the designs of the larger windows.
[[maybe_unused]] const bool desktop_screen = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string(platform) == "offscreen") {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZR_SOURCE_DIR "/tests/endtoend/tests/screen.json", 1);
  }
  return true;
}();

fs::path artefacts() {
  const fs::path folder = ZR_ARTEFACTS;
  fs::create_directories(folder);
  return folder;
}

// Grabs the window as the step left it; a grab that fails names the window.
void grab(TForm& form, const std::string& name) {
  EXPECT_TRUE(ui::test::save_png(form, (artefacts() / (name + ".png")).string())) << name;
}


// The first value the query answers, "<none>" without a row.
std::string stored(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Eof() ? "<none>" : query->Fields()[0].AsString();
}
int count(const std::string& sql) { return std::stoi(stored(sql)); }
double betrag(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Eof() ? 0 : query->Fields()[0].AsFloat();
}

// What the day left in the company: row counts of its working tables, the
// stock of every article, the settings it typed, the balances.
std::map<std::string, std::string> bestandsaufnahme() {
  std::map<std::string, std::string> zahlen;
  for (const char* table : {"kk", "kadr", "kbk", "kmandate", "ast", "aei", "av1", "vk", "vkpos", "vkang", "vkbest",
                            "vklief", "vkrech", "vkzst", "vkz", "sepa_st", "sepa_e", "mahn", "ek", "ekpos", "ekbest",
                            "eklief", "ekrech", "ekz", "dinv_st", "dinv", "l_s", "l_spos", "dpn", "einstellungen"})
    zahlen[table] = stored(std::string("SELECT COUNT(*) FROM ") + table);
  zahlen["bestand"] = stored("SELECT SUM(bestand) FROM aei");
  zahlen["salden"] = stored("SELECT SUM(saldo) FROM kk");
  zahlen["forderungen"] = stored("SELECT SUM(forderung) FROM vkrech");
  zahlen["bezahlt"] = stored("SELECT SUM(bezahlt) FROM vkrech");
  zahlen["eingangsrechnungen bezahlt"] = stored("SELECT SUM(bezahlt) FROM ekrech");
  zahlen["mandate"] = stored("SELECT mandat FROM kmandate");
  zahlen["lastschrift"] = stored("SELECT exported FROM vkzst WHERE art=5");
  return zahlen;
}

// Replaces the text of an edit as a person does: focus, select, type.
void retype(QLineEdit& edit, const std::string& text) {
  ui::test::focus(edit);
  edit.selectAll();
  ui::test::type_text(edit, text);
}

// A dated value changed through its history editor: a new row from today
// with the given cells.
void history(TEinstell& settings, int editor, const std::vector<std::string>& cells) {
  ui::DialogScript script;
  script.form("Einstell0" + std::to_string(editor), [&](TForm& form) {
    auto& historie = dynamic_cast<TEinstellHistorie&>(form);
    historie.Button2Click();
    const int row = historie.HyperGrid1.RowCount() - 1;
    for (size_t c = 0; c < cells.size(); ++c) historie.HyperGrid1.SetCells(static_cast<int>(c) + 1, row, cells[c]);
    historie.Button1.click();
  });
  settings.Aendern[static_cast<size_t>(editor - 1)]->click();
  ui::test::settle();
  script.verify();
}

struct Partei {
  const char* art;  // "Kunde", "Lieferant"
  const char* name;
  const char* strasse;
  const char* plz;
  const char* ort;
  const char* land;
  const char* email;
};


struct Artikel {
  const char* nummer;
  const char* name;
  const char* preis;  // as typed, German
  bool lager;
  std::vector<std::pair<int, const char*>> varianten;  // first level
};

// The pop-up of a grid, opened with a right click, and one of its entries.
void grid_popup(TDBGrid& grid, QMenu& menu, QAction* action) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), grid.View().viewport()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(grid.View().viewport(), &event);
  ui::test::settle();
  ASSERT_TRUE(menu.isVisible());
  action->trigger();
  menu.hide();
  ui::test::settle();
}

// Types into the cell of the current row and column, as F2 opens it.
void grid_cell(TDBGrid& grid, int column, const std::string& text) {
  QTableView& view = grid.View();
  view.setCurrentIndex(view.model()->index(std::max(view.currentIndex().row(), 0), column));
  ui::test::press_key(view, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, &view);
  QTest::keyClicks(editor, QString::fromStdString(text));
  ui::test::press_key(*editor, Qt::Key_Return);
}

// The words pdftotext reads from a PDF, in reading order.
std::string pdf_text(const fs::path& pdf) {
  return report_test::run("pdftotext -layout '" + pdf.string() + "' -");
}

// Whether the file validates against the published schema of that name.
void schema_pruefen(const fs::path& datei, const std::string& schema) {
  int status = -1;
  const std::string out = report_test::run(
      "xmllint --noout --schema '" + std::string(ZR_SCHEMAS) + "/" + schema + "' '" + datei.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class Day : public ui::test::FormTest {
 protected:
  // Runs the program on the data folder; walk runs inside its message loop
  // once the selection window has listed the server's slots, and ends by
  // closing that window. Answers the program's exit code.
  int run_program(const std::function<void(TD_O1&)>& walk) {
    bool walked = false;
    // The walk waits in the program's own loop: the start makes its windows
    // while it already pumps messages, so a walk that waited inside an
    // early timer would hold the start up.
    QTimer poll;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const bool listed = D_O1 != nullptr && D_O1->isVisible() && D_O1->datensaetze > 0;
      if (!listed && std::chrono::steady_clock::now() < deadline) return;
      poll.stop();
      if (listed) {
        walk(*D_O1);
        walked = true;
      } else {
        ADD_FAILURE() << "selection window: the server's slots never came";
      }
      if (D_O1 != nullptr) {
        D_O1->Close();
      } else {
        Application->Terminate();
      }
    });
    poll.start(100);
    ui::test::clear_quit_request();
    const int code = zr45v2::programm({"--data=" + data_.string()});
    EXPECT_TRUE(walked);
    return code;
  }

  // Sets up slot kPlatz with the company's name and password; session runs
  // inside the open company's main window, which it ends.
  void set_up_company(TD_O1& selection, const std::function<void(TA1&)>& session) {
    selection.StringGrid1.SetRow(kPlatz);
    ui::test::settle();
    ASSERT_EQ(selection.Button2.text().toStdString(), "Einrichten") << "selection window";
    ui::DialogScript script;
    script.form("D_O4", [](TForm& form) {
      auto& dialog = dynamic_cast<TD_O4&>(form);
      grab(dialog, "01_neuer_Betrieb");
      ui::test::type_text(dialog.Edit2, kFirma);
      ui::test::type_text(dialog.Edit3, kKennwort);
      ui::test::click(dialog.BitBtn1);
    });
    script.form("A1", [&](TForm& form) {
      auto& window = dynamic_cast<TA1&>(form);
      session(window);
    });
    ui::test::click(selection.Button2);
    script.verify();
  }


  // Starts the company of slot kPlatz with its password; session runs inside
  // its main window, which it ends.
  void start_company(TD_O1& selection, const std::function<void(TA1&)>& session) {
    selection.StringGrid1.SetRow(kPlatz);
    ui::test::settle();
    ASSERT_EQ(selection.Button2.text().toStdString(), "Starten") << "selection window";
    ui::DialogScript script;
    script.form("D_O5", [](TForm& form) {
      auto& dialog = dynamic_cast<TD_O5&>(form);
      ui::test::type_text(dialog.Edit1, kKennwort);
      ui::test::click(dialog.Button1);
    });
    script.form("A1", [&](TForm& form) { session(dynamic_cast<TA1&>(form)); });
    ui::test::click(selection.Button2);
    script.verify();
  }

  // Step 4: a purchase operation for a supplier with its positions, entered
  // on the purchase page as (article, quantity, unit price).
  int einkauf(TA1& window, int lieferant, const std::vector<std::array<std::string, 3>>& positionen) {
    SCOPED_TRACE("step 4, main window purchase page");
    window.PageControl1.setCurrentWidget(&window.TabSheet2);
    ui::test::settle();
    ui::test::click(window.EKNeu);
    ui::test::type_text(window.DBEdit101, std::to_string(lieferant));
    ui::test::focus(window.DBEdit108);
    for (const auto& [artikel, anzahl, preis] : positionen) {
      ui::test::click(window.EKPlus);
      // The purchase grid keeps the field's text on entering: the new
      // position's placeholder is typed over.
      retype(window.EKArtikel, artikel);
      ui::test::focus(window.EKAnzahl);
      retype(window.EKAnzahl, anzahl);
      ui::test::focus(window.EKEpreis);
      retype(window.EKEpreis, preis);
      ui::test::focus(window.DBEdit108);
    }
    const int nr = std::stoi(stored("SELECT MAX(nr) FROM ek"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ekpos WHERE nr=" + std::to_string(nr)), static_cast<int>(positionen.size()));
    EXPECT_EQ(stored("SELECT lieferant FROM ek WHERE nr=" + std::to_string(nr)), std::to_string(lieferant));
    grab(window, "14_Einkauf_" + std::to_string(nr));
    return nr;
  }

  // The goods of the shown purchase operation received as ordered and
  // stored with "Speichern <--"; the waiting customer orders are shown.
  void wareneingang(TA1& window) {
    SCOPED_TRACE("step 4, window Lieferungseingang");
    ui::DialogScript script;
    script.form("T1", [](TForm& form) {
      auto& f = dynamic_cast<TT1&>(form);
      grab(f, "16_Lieferungseingang");
      ui::test::click(f.BitBtn2);
    });
    script.form("S1", [](TForm& form) {
      grab(form, "17_Offene_Lieferungen");
      dynamic_cast<TS1&>(form).SetModalResult(mrOk);
    });
    ui::test::click(window.Lieferungseingang);
    script.verify();
  }

  // Step 5: the customer's bank transfer for what the shown operation's
  // invoices claim, through the payment form.
  void zahlungseingang(TA1& window, const std::string& betrag) {
    SCOPED_TRACE("step 5, window Zahlungseingang");
    ui::DialogScript script;
    script.form("Zahlungseingang", [&](TForm& form) {
      auto& f = dynamic_cast<TZahlungseingang&>(form);
      ASSERT_TRUE(f.neu());
      // The form offers what is open: the invoice's total.
      EXPECT_EQ(f.EditAlign[0].text().toStdString(), betrag);
      retype(f.EditAlign[0], betrag);
      ui::test::settle();
      grab(f, "19_Zahlungseingang");
      f.Close();
    });
    ui::test::click(window.Zahlungseingang);
    script.verify();
  }

  // Step 6: the booking list built and written as a file; answers the file.
  fs::path buchungsliste(TA1& window) {
    SCOPED_TRACE("step 6, window Buchen");
    ui::DialogScript script;
    script.form("A24", [&](TForm& form) {
      auto& f = dynamic_cast<TA24&>(form);
      EXPECT_GT(count("SELECT COUNT(*) FROM dpn"), 0) << "the booking list is empty";
      // "QM17 v2 (->)": the file here and its copy on the data server.
      f.RadioGroup1.Button(0).click();
      ui::test::settle();
      ui::DialogScript erzeugt;
      erzeugt.answer(settings::kDateiErzeugt, mrOk);
      ui::test::click(f.BitBtn20);
      erzeugt.verify();
      grab(f, "20_Buchungsliste");
      ui::test::click(f.BitBtn3);
    });
    window.Buchen1->trigger();
    ui::test::settle();
    script.verify();
    for (const auto& entry : fs::recursive_directory_iterator(data_))
      if (entry.path().filename() == "ZR1.TXT")
        return entry.path();
    ADD_FAILURE() << "no booking file under " << data_;
    return {};
  }

  // Step 6: the tax-audit export of this year; while the disc window is
  // open, its folder is kept and index.xml checked against the DTD.
  void pruefcd(TA1& window) {
    SCOPED_TRACE("step 6, window Prüf-CD");
    const fs::path kopie = artefacts() / "22_GDPdU";
    ui::DialogScript script;
    script.form("D_X6", [&](TForm& form) {
      auto& f = dynamic_cast<TD_X6&>(form);
      // This year's books.
      const int jahr = QDate::currentDate().year();
      f.UpDown2.setValue(jahr);
      f.UpDown1.setValue(jahr);
      grab(f, "22_PruefCD");
      ui::DialogScript brenner;
      brenner.form("Burner", [&](TForm& disc) {
        grab(disc, "23_CD_Brenner");
        fs::path ordner;
        for (const auto& entry : fs::recursive_directory_iterator(data_))
          if (entry.path().filename() == "index.xml") ordner = entry.path().parent_path();
        ASSERT_FALSE(ordner.empty()) << "no index.xml while the disc window is open";
        fs::create_directories(kopie);
        fs::copy(ordner, kopie, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        disc.Close();
      });
      ui::test::click(f.BitBtn4);
      brenner.verify();
      f.Close();
    });
    window.PruefCD1->trigger();
    ui::test::settle();
    script.verify();
    int status = -1;
    const std::string out =
        report_test::run("cd '" + kopie.string() + "' && xmllint --noout --valid --nonet index.xml 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    const std::string rechnungen = "rechnungsausgang" + std::to_string(QDate::currentDate().year()) + ".txt";
    ASSERT_TRUE(fs::exists(kopie / rechnungen)) << rechnungen;
    EXPECT_GT(fs::file_size(kopie / rechnungen), 0u);
  }

  // Step 4: the supplier's invoice for the shown purchase operation,
  // entered as offered and stored.
  void rechnungseingang(TA1& window) {
    SCOPED_TRACE("step 4, window Rechnungseingang");
    ui::DialogScript script;
    script.form("U1", [](TForm& form) {
      auto& f = dynamic_cast<TU1&>(form);
      EXPECT_EQ(f.ComboBox1.currentText().toStdString(), TU1::kNeu);
      grab(f, "17_Rechnungseingang");
      ui::test::click(f.BitBtn2);
    });
    ui::test::click(window.Rechnungseingang);
    script.verify();
  }

  // Step 4: a stock-taking from the menu: the counting sheet as the stock
  // stands, stored untouched.
  void inventur(TA1& window) {
    SCOPED_TRACE("step 4, window Inventur");
    ui::DialogScript script;
    script.form("A25", [](TForm& form) {
      auto& f = dynamic_cast<TA25&>(form);
      grab(f, "27_Inventur");
      ui::test::click(f.BitBtn3);
      f.Close();
    });
    window.Inventur1->trigger();
    ui::test::settle();
    script.verify();
  }

  // Step 4: a stock voucher of shrinkage: one line typed into the voucher
  // form the stock page's button opens, stored with "OK".
  void schwund(TA1& window, const std::string& artikel, const std::string& anzahl) {
    SCOPED_TRACE("step 4, window Schwund");
    window.PageControl1.setCurrentWidget(&window.TabSheet4);
    ui::test::settle();
    ui::DialogScript script;
    script.form("PL", [&](TForm& form) {
      auto& f = dynamic_cast<TPL&>(form);
      EXPECT_EQ(f.Caption(), "Schwund");
      ui::test::type_text(f.DBEdit3, artikel);
      ui::test::press_key(f.DBEdit3, Qt::Key_Return);
      retype(f.DBEdit4, anzahl);
      ui::test::press_key(f.DBEdit4, Qt::Key_Return);
      grab(f, "26_Schwund");
      ui::test::click(f.BitBtn1);
    });
    ui::test::click(*window.Lagerbuttons[4]);
    script.verify();
    window.PageControl1.setCurrentWidget(&window.TabSheet1);
    ui::test::settle();
  }

  // Step 4: the reorder proposal from the menu: its lines are checked in the
  // table it fills and its list printed; the orders are typed on the
  // purchase page, with the supplier's prices.
  void bestellvorschlag(TA1& window, const std::map<std::string, std::string>& erwartet) {
    SCOPED_TRACE("step 4, window Bestellungen");
    const fs::path pdf = artefacts() / "13_Bestellvorschlag.pdf";
    fs::remove(pdf);
    report_test::printer_to_pdf(pdf.string(), 150);
    ui::DialogScript script;
    script.form("A28", [&](TForm& form) {
      auto& f = dynamic_cast<TA28&>(form);
      for (const auto& [artikel, menge] : erwartet)
        EXPECT_EQ(stored("SELECT bestellen FROM bestellbedarf WHERE artikel='" + artikel + "'"), menge) << artikel;
      grab(f, "13_Bestellvorschlag");
      ui::DialogScript drucker;
      drucker.print_to_file(pdf.string(), 1);
      ui::test::click(f.BitBtn1);
      drucker.verify();
      ui::test::click(f.BitBtn3);
    });
    window.Bestellen1->trigger();
    ui::test::settle();
    script.verify();
    // "Schließen" creates no operation.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ek"), 0);
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    const std::string text = pdf_text(pdf);
    for (const char* expected : {"Schraube M8 x 40", "Akkuschrauber 18 V"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Montagestunde"), std::string::npos) << "a service is no stock article\n" << text;
  }

  // Step 3: the payment kind of the shown sales operation chosen with the
  // keyboard in its box.
  static void zahlungsart(TA1& window, const std::string& name) {
    ui::test::focus(window.Zahlungsart);
    for (int i = 0; i < window.Zahlungsart.count() && window.Zahlungsart.currentText().toStdString() != name; ++i)
      ui::test::press_key(window.Zahlungsart, Qt::Key_Down);
    ASSERT_EQ(window.Zahlungsart.currentText().toStdString(), name) << "sales page, box Zahlungsart";
    ui::test::focus(window.DBEdit10);
    ui::test::settle();
  }

  // The invoice of the shown operation for the positions whose picker line
  // names one of the articles; answers the PDF's text.
  std::string rechnung_drucken(TA1& window, const std::string& name, const std::vector<std::string>& artikel) {
    return drucken(window.Rechnung, "L1", name, [&](TForm& form) -> QPushButton& {
      auto& f = dynamic_cast<TRechnungsformular&>(form);
      ui::DialogScript auswahl;
      auswahl.form("ARP", [&](TForm& picker) {
        QListWidget& list = static_cast<TPositionsauswahl&>(picker).ListBox1;
        for (int i = 0; i < list.count(); ++i) {
          bool gewaehlt = false;
          for (const std::string& a : artikel) gewaehlt = gewaehlt || list.item(i)->text().contains(QString::fromStdString(a));
          list.item(i)->setSelected(gewaehlt);
        }
        picker.SetModalResult(mrOk);
      });
      ui::test::click(f.BitBtn2);
      auswahl.verify();
      ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5, &f.CheckBox7});
      return f.BitBtn20;
    });
  }

  // Step 5: the SEPA window from the menu makes the submission of what is
  // due (after a stored one with "Neue SEPA-Einreichung") and writes its
  // file; answers the file.
  fs::path sepa(TA1& window, const std::string& name, bool neue_einreichung) {
    SCOPED_TRACE("step 5, window SEPA Zahlungsverkehr");
    fs::path pfad;
    const fs::path liste = artefacts() / (name + "_Liste.pdf");
    fs::remove(liste);
    report_test::printer_to_pdf(liste.string(), 150);
    ui::DialogScript script;
    script.form("SEPA", [&](TForm& form) {
      auto& f = dynamic_cast<TSEPA&>(form);
      if (neue_einreichung) {
        EXPECT_EQ(f.BitBtn2.text().toStdString(), payments::kSepaStornieren) << "the stored submission first";
        ui::test::click(f.BitBtn7);
      }
      ASSERT_TRUE(f.neu());
      pfad = f.DBEdit2.text().toStdString();
      EXPECT_EQ(f.BitBtn2.text().toStdString(), payments::kDateiErzeugen);
      // With its list for the files.
      if (!f.CheckBox1.isChecked()) f.CheckBox1.click();
      grab(f, name);
      ui::DialogScript datei;
      datei.answer("Datei wurde korrekt erzeugt!", mrOk);
      datei.print_to_file(liste.string(), 1);
      ui::test::click(f.BitBtn2);
      datei.verify();
      EXPECT_EQ(f.BitBtn2.text().toStdString(), payments::kSepaStornieren);
      grab(f, name + "_erzeugt");
      f.Close();
    });
    window.SEPA1->trigger();
    ui::test::settle();
    script.verify();
    EXPECT_TRUE(fs::exists(liste)) << liste;
    if (!fs::exists(pfad)) {
      ADD_FAILURE() << "no SEPA file at '" << pfad << "'";
      return {};
    }
    const fs::path kopie = artefacts() / (name + ".xml");
    fs::copy_file(pfad, kopie, fs::copy_options::overwrite_existing);
    return kopie;
  }

  // Step 5: the due dunning items from the menu, all marked and sent as PDF
  // by mail; answers the letter's PDF, kept among the artefacts.
  fs::path mahnen(TA1& window, const std::string& rechnung, const std::string& kunde) {
    SCOPED_TRACE("step 5, window Mahnungen");
    fs::path brief;
    ui::DialogScript script;
    script.form("X1", [&](TForm& form) {
      auto& f = dynamic_cast<TX1&>(form);
      ASSERT_EQ(f.DBGrid1.rowCount(), 1) << "one overdue invoice";
      EXPECT_EQ(f.DBGrid1.item(0, TX1::cRechnung)->text().toStdString(), rechnung);
      EXPECT_EQ(f.DBGrid1.item(0, TX1::cKundenname)->text().toStdString(), kunde);
      ui::test::click(f.Button1);
      EXPECT_EQ(f.Label1.text().toStdString(), "1 von 1 Datensätzen markiert");
      grab(f, "32_Mahnungen");
      ASSERT_TRUE(f.BitBtn2.isEnabled());
      ui::test::click(f.BitBtn2);
      brief = f.myfilename;
      f.Close();
    });
    window.Mahnen1->trigger();
    ui::test::settle();
    script.verify();
    if (!fs::exists(brief)) {
      ADD_FAILURE() << "no dunning letter at '" << brief << "'";
      return {};
    }
    const fs::path kopie = artefacts() / "33_Mahnung.pdf";
    fs::copy_file(brief, kopie, fs::copy_options::overwrite_existing);
    return kopie;
  }

  // Step 5: the purchase payment run from the purchase page: the supplier's
  // open invoice paid by transfer from the firm's bank.
  void zahlungslauf(TA1& window, const std::string& lieferant) {
    SCOPED_TRACE("step 5, window Zahlungen");
    window.PageControl1.setCurrentWidget(&window.TabSheet2);
    ui::test::settle();
    ui::DialogScript script;
    script.form("W1", [&](TForm& form) {
      auto& f = dynamic_cast<TW1&>(form);
      // Everything due within a month.
      ui::test::focus(f.UpDown1);
      f.UpDown1.selectAll();
      ui::test::type_text(f.UpDown1, "30");
      ui::test::settle();
      grab(f, "34_Zahlungen");
      int zeile = -1;
      std::string zeilen;
      for (int row = 0; row < f.Grid.rowCount(); ++row) {
        for (int col = TW1::cRechnung; col < TW1::cArt; ++col) zeilen += f.Grid.item(row, col)->text().toStdString() + " | ";
        zeilen += "\n";
        if (f.Grid.item(row, TW1::cLieferant)->text().contains(QString::fromStdString(lieferant))) zeile = row;
      }
      if (zeile < 0) {
        f.Close();
        FAIL() << "no open invoice of " << lieferant << " due by " << f.Edit1.text().toStdString() << ":\n" << zeilen;
      }
      auto* art = qobject_cast<QComboBox*>(f.Grid.cellWidget(zeile, TW1::cArt));
      ASSERT_NE(art, nullptr);
      ui::test::focus(*art);
      for (int i = 0; i < art->count() && !art->currentText().startsWith(QString::fromUtf8("Ü ")); ++i)
        ui::test::press_key(*art, Qt::Key_Down);
      ASSERT_TRUE(art->currentText().startsWith(QString::fromUtf8("Ü "))) << art->currentText().toStdString();
      ui::test::settle();
      grab(f, "34_Zahlungen_gewaehlt");
      ui::test::click(f.BitBtn1);
    });
    ui::test::click(window.Zahlung);
    script.verify();
    window.PageControl1.setCurrentWidget(&window.TabSheet1);
    ui::test::settle();
  }

  // The stored invoice of the shown operation printed again; answers the
  // PDF's text.
  std::string rechnung_nachdrucken(TA1& window, const std::string& name) {
    return drucken(window.Rechnung, "L1", name, [](TForm& form) -> QPushButton& {
      auto& f = dynamic_cast<TRechnungsformular&>(form);
      const int stored = f.ComboBox1.findText("neu") == 0 ? 1 : 0;
      ui::test::focus(f.ComboBox1);
      f.ComboBox1.setCurrentIndex(stored);
      ui::test::focus(f.UpDown1);
      return f.BitBtn20;
    });
  }

  // Step 6: a local backup of the company of slot kPlatz into folder, from
  // the selection window's menu; answers the archive.
  fs::path lokal_sichern(TD_O1& selection, const fs::path& folder) {
    SCOPED_TRACE("step 6, window Sicherungsverzeichnis");
    fs::create_directories(folder);
    selection.StringGrid1.SetRow(kPlatz);
    ui::test::settle();
    ui::DialogScript script;
    script.form("D_O5", [](TForm& form) {
      auto& dialog = dynamic_cast<TD_O5&>(form);
      ui::test::type_text(dialog.Edit1, kKennwort);
      ui::test::click(dialog.Button1);
    });
    script.form("D_O3", [&](TForm& form) {
      auto& dialog = dynamic_cast<TD_O3&>(form);
      grab(dialog, "24_Sicherungsverzeichnis");
      retype(dialog.Edit2, folder.string());
      ui::test::click(dialog.BitBtn1);
    });
    selection.Sichern1->trigger();
    ui::test::settle();
    script.verify();
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".zip") return entry.path();
    ADD_FAILURE() << "no backup archive in " << folder;
    return {};
  }

  // Step 1, second half: the settings, page by page.
  void einstellungen(TA1& window, int smtp_port) {
    SCOPED_TRACE("step 1, window Einstellungen");
    ui::DialogScript script;
    script.form("Einstell", [&](TForm& form) {
      auto& settings = dynamic_cast<TEinstell&>(form);
      history(settings, 1, {kFirma, "Werkzeuge und Beschläge"});
      history(settings, 2, {"Hauptstraße 1", "79098", "Freiburg"});
      // The chart of accounts the bookkeeping uses.
      const auto skr03 = settings.ListBox8->findItems("SKR03", Qt::MatchExactly);
      ASSERT_EQ(skr03.size(), 1);
      settings.ListBox8->setCurrentItem(skr03.front());
      ui::test::click(*settings.Button12);
      retype(settings.edit(7), "0761 123456");
      retype(settings.edit(9), "info@muster-handel.example");
      retype(settings.edit(12), "Sparkasse Freiburg");
      retype(settings.edit(13), "FRSPDE66XXX");
      retype(settings.edit(14), "DE94680501011234567890");
      retype(settings.edit(171), kFirma);
      settings.check(172).setChecked(true);
      retype(settings.edit(175), "DE98ZZZ09999999999");
      retype(settings.edit(23), "DE123456789");
      retype(settings.edit(101), "localhost");
      retype(settings.edit(102), kMailKonto);
      retype(settings.edit(103), kMailKennwort);
      retype(settings.edit(report::kMailZertifikatsdatei), certificate_.certificate().string());
      settings.combo(168).setCurrentText(QString::number(smtp_port));
      settings.check(169).setChecked(false);
      retype(settings.edit(104), "versand@muster-handel.example");
      retype(settings.edit(105), "Muster Handel Versand");
      grab(settings, "03_Einstellungen");
      ui::test::click(settings.OKButton);
    });
    window.Einstellungen1->trigger();
    ui::test::settle();
    script.verify();
    EXPECT_EQ(C1->geteinstellungstr(1, 0, Now()), kFirma);
    EXPECT_EQ(C1->geteinstellungstr(5, 0, Now()), "Freiburg");
    EXPECT_EQ(C1->geteinstellungstr(14, 0, Now()), "DE94680501011234567890");
    EXPECT_EQ(C1->geteinstellungstr(175, 0, Now()), "DE98ZZZ09999999999");
    EXPECT_EQ(C1->geteinstellungstr(168, 0, Now()), std::to_string(smtp_port));
  }

  // Step 2: customers and suppliers through their form.
  void parteien(TA1& window, const std::vector<Partei>& parteien) {
    SCOPED_TRACE("step 2, window Kunden und Lieferanten");
    ui::DialogScript script;
    script.form("KundenLieferanten", [&](TForm& form) {
      auto& f = dynamic_cast<TKundenLieferanten&>(form);
      for (const Partei& p : parteien) {
        SCOPED_TRACE(p.name);
        ui::test::click(f.BitBtn5);
        // The kind is chosen with the keyboard, as a person does.
        ui::test::focus(f.DBComboBox1);
        for (int i = 0; i < f.DBComboBox1.count() && f.DBComboBox1.currentText() != p.art; ++i)
          ui::test::press_key(f.DBComboBox1, Qt::Key_Down);
        ui::test::type_text(f.DBEdit1, p.name);
        ui::test::type_text(f.DBEdit6, p.strasse);
        ui::test::type_text(f.DBEdit7, p.plz);
        ui::test::type_text(f.DBEdit8, p.ort);
        ui::test::type_text(f.DBEdit9, p.land);
        ui::test::type_text(f.DBEdit4, p.email);
        ui::test::focus(f.DBEdit1);
      }
      grab(f, "04_Kunden_Lieferanten");
      ui::test::click(f.BitBtn7);
    });
    window.KundenLieferanten1->trigger();
    ui::test::settle();
    script.verify();
    for (const Partei& p : parteien) {
      EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM kk WHERE name1='") + p.name + "'"), 1) << p.name;
      EXPECT_EQ(stored(std::string("SELECT art FROM kk WHERE name1='") + p.name + "'"),
                std::string(p.art) == "Kunde" ? "1" : "2")
          << p.name;
    }
  }


  // Step 2: a party shown through the form's jump field, as a person types
  // its number.
  static void zur_partei(TKundenLieferanten& f, int nr, const std::string& name) {
    ui::test::click(f.BitBtn47);
    retype(f.Edit1, std::to_string(nr));
    ui::test::focus(f.DBEdit4);
    ui::test::settle();
    ASSERT_EQ(f.DBEdit1.text().toStdString(), name) << "party " << nr;
  }

  // Step 2: a bank account added on the bank page through the grid's pop-up.
  static void bankverbindung(TKundenLieferanten& f, const std::string& inhaber, const std::string& iban,
                             const std::string& bic) {
    SCOPED_TRACE("bank account of " + inhaber);
    f.PageControl1.setCurrentWidget(&f.TabSheet2);
    ui::test::settle();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.DBCtrlGrid1.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&f.DBCtrlGrid1, &event);
    ui::test::settle();
    ASSERT_TRUE(f.PopupMenu1.isVisible());
    f.Datensatzhinzufgen1->trigger();
    f.PopupMenu1.hide();
    ui::test::settle();
    retype(f.DBEdit20, inhaber);
    ui::test::focus(f.DBEdit23);
    retype(f.DBEdit23, iban);
    ui::test::focus(f.DBEdit24);
    ui::test::settle();
    retype(f.DBEdit24, bic);
    ui::test::focus(f.DBEdit25);
    ui::test::settle();
  }

  // Step 2: a signed first-time core mandate for the account just entered.
  static void mandat(TKundenLieferanten& f, const std::string& referenz, const std::string& unterschrieben) {
    SCOPED_TRACE("mandate " + referenz);
    ASSERT_TRUE(f.BitBtn9.isVisible()) << "no button for a new mandate";
    ui::test::click(f.BitBtn9);
    ui::test::settle();
    ui::test::focus(f.DBComboBox10);
    for (int i = 0; i < f.DBComboBox10.count() && f.DBComboBox10.currentText() != "B erstmalig"; ++i)
      ui::test::press_key(f.DBComboBox10, Qt::Key_Down);
    ASSERT_EQ(f.DBComboBox10.currentText().toStdString(), "B erstmalig");
    ui::test::focus(f.DBEdit26);
    retype(f.DBEdit26, referenz);
    ui::test::focus(f.DBEdit27);
    retype(f.DBEdit27, unterschrieben);
    ui::test::focus(f.DBEdit26);
    ui::test::settle();
  }

  // Step 2: the bank data and the customer terms that the money steps use:
  // customer 1's account with its mandate, supplier 4's account for
  // transfers, and customer 2 dunned without grace days.
  void bankdaten(TA1& window, const std::string& mandatsreferenz, const std::string& unterschrieben) {
    SCOPED_TRACE("step 2, window Kunden und Lieferanten, page Banken");
    ui::DialogScript script;
    script.form("KundenLieferanten", [&](TForm& form) {
      auto& f = dynamic_cast<TKundenLieferanten&>(form);
      zur_partei(f, 1, "Kaufmann Werkstatt GmbH");
      bankverbindung(f, "Kaufmann Werkstatt GmbH", "DE89370400440532013000", "COBADEFFXXX");
      mandat(f, mandatsreferenz, unterschrieben);
      grab(f, "04_Bank_und_Mandat");
      zur_partei(f, 2, "Erika Mustermann");
      f.PageControl1.setCurrentWidget(&f.TabSheet2);
      ui::test::settle();
      ui::test::focus(f.UpDown1);
      f.UpDown1.selectAll();
      ui::test::type_text(f.UpDown1, "0");
      ui::test::focus(f.DBEdit70);
      EXPECT_EQ(f.Edit2.text().toStdString(), "0");
      grab(f, "04_Mahnkarenz");
      zur_partei(f, 4, "Stahlwerk Nord AG");
      bankverbindung(f, "Stahlwerk Nord AG", "DE02120300000000202051", "BYLADEM1001");
      grab(f, "04_Bank_Lieferant");
      ui::test::click(f.BitBtn7);
    });
    window.KundenLieferanten1->trigger();
    ui::test::settle();
    script.verify();
    EXPECT_EQ(stored("SELECT iban FROM kbk WHERE ktonr=1"), "DE89370400440532013000");
    // The account number and bank code come from the German IBAN.
    EXPECT_EQ(stored("SELECT blz FROM kbk WHERE ktonr=1"), "37040044");
    EXPECT_EQ(stored("SELECT iban FROM kbk WHERE ktonr=4"), "DE02120300000000202051");
    EXPECT_EQ(stored("SELECT mandat FROM kmandate"), mandatsreferenz);
    EXPECT_EQ(stored("SELECT art FROM kmandate"), "3");
    EXPECT_EQ(stored("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "True") << "the signed mandate is not noted";
    EXPECT_EQ(stored("SELECT mahnkarenz FROM kk WHERE nr=2"), "0");
  }

  // Step 2, second half: the articles through the article manager.
  void artikel(TA1& window, const std::vector<Artikel>& artikel) {
    SCOPED_TRACE("step 2, window Artikelverwaltung");
    ui::DialogScript script;
    script.form("Artikelverwaltung", [&](TForm& form) {
      auto& f = dynamic_cast<TArtikelverwaltung&>(form);
      for (const Artikel& a : artikel) {
        SCOPED_TRACE(a.nummer);
        ui::test::click(f.BitBtn5);
        ui::test::type_text(f.DBEdit88, a.nummer);
        ui::test::focus(f.DBEdit1);
        ui::test::type_text(f.DBEdit1, a.name);
        retype(f.DBEdit4, a.preis);
        if (f.DBCheckBox1.isChecked() != a.lager) f.DBCheckBox1.click();
        if (!a.lager) {
          // The single article is kept out of stock on its own page.
          f.PageControl1.setCurrentWidget(&f.TabSheet3);
          ui::test::settle();
          if (f.DBCheckBox4.isChecked()) f.DBCheckBox4.click();
          f.PageControl1.setCurrentWidget(&f.TabSheet1);
          ui::test::settle();
        }
        for (const auto& [nummer, name] : a.varianten) {
          grid_popup(f.DBGrid1, f.PopupMenu1, f.Datensatzhinzufgen1);
          grid_cell(f.DBGrid1, 0, std::to_string(nummer));
          grid_cell(f.DBGrid1, 1, name);
          ui::test::press_key(f.DBGrid1.View(), Qt::Key_Up);
        }
        ui::test::focus(f.DBEdit1);
        grab(f, std::string("05_Artikel_") + a.nummer);
      }
      ui::test::click(f.BitBtn7);
    });
    window.Artikelverwaltung1->trigger();
    ui::test::settle();
    script.verify();
    for (const Artikel& a : artikel) {
      const std::string ast = std::string(" FROM ast WHERE artikelnummer='") + a.nummer + "'";
      EXPECT_EQ(stored(std::string("SELECT lagerartikel FROM aei WHERE artikelstamm='") + a.nummer + "'"),
                a.lager ? "True" : "False")
          << a.nummer;
      EXPECT_EQ(stored("SELECT kurzbezeichnung" + ast), a.name) << a.nummer;
      EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM aei WHERE artikelstamm='") + a.nummer + "'"),
                1 + static_cast<int>(a.varianten.size()))
          << a.nummer;
    }
  }

  // Step 3: a sales operation for a customer with its positions, entered on
  // the sales page.
  int vorgang(TA1& window, int kunde, const std::vector<std::pair<std::string, std::string>>& positionen) {
    SCOPED_TRACE("step 3, main window sales page");
    ui::test::click(window.Neu);
    ui::test::type_text(window.DBEdit2, std::to_string(kunde));
    ui::test::focus(window.DBEdit10);
    bool erste = true;
    for (const auto& [artikel, anzahl] : positionen) {
      // The first position starts when the grid is entered, each further one
      // with "+".
      if (erste) {
        ui::test::focus(window.VKArtikel);
      } else {
        ui::test::click(window.VKPlus);
      }
      erste = false;
      ui::test::type_text(window.VKArtikel, artikel);
      ui::test::focus(window.VKAnzahl);
      retype(window.VKAnzahl, anzahl);
      ui::test::focus(window.DBEdit10);
    }
    const int nr = std::stoi(stored("SELECT MAX(nr) FROM vk"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkpos WHERE nr=" + std::to_string(nr)),
              static_cast<int>(positionen.size()));
    EXPECT_EQ(stored("SELECT kunde FROM vk WHERE nr=" + std::to_string(nr)), std::to_string(kunde));
    grab(window, "06_Vorgang_" + std::to_string(nr));
    return nr;
  }

  // A document form opened by its button on the sales page: prepare sets
  // it up and answers its print button, which prints one copy through the
  // printer dialog into <name>.pdf; answers the PDF's text.
  std::string drucken(QPushButton& button, const std::string& form_name, const std::string& name,
                      const std::function<QPushButton&(TForm&)>& prepare,
                      const std::vector<std::string>& meldungen = {}) {
    return drucken([&] { ui::test::click(button); }, form_name, name, prepare, meldungen);
  }
  // The same for a form that a menu entry opens.
  std::string drucken(QAction& entry, const std::string& form_name, const std::string& name,
                      const std::function<QPushButton&(TForm&)>& prepare,
                      const std::vector<std::string>& meldungen = {}) {
    return drucken(
        [&] {
          entry.trigger();
          ui::test::settle();
        },
        form_name, name, prepare, meldungen);
  }
  std::string drucken(const std::function<void()>& open, const std::string& form_name, const std::string& name,
                      const std::function<QPushButton&(TForm&)>& prepare, const std::vector<std::string>& meldungen) {
    SCOPED_TRACE("window " + form_name);
    const fs::path pdf = artefacts() / (name + ".pdf");
    fs::remove(pdf);
    report_test::printer_to_pdf(pdf.string(), 150);
    ui::DialogScript script;
    script.form(form_name, [&](TForm& form) {
      QPushButton& print = prepare(form);
      grab(form, name);
      ui::test::click(print);
    });
    // Messages the print brings up before the printer dialog, confirmed.
    for (const std::string& meldung : meldungen) script.answer(meldung, mrOk);
    script.print_to_file(pdf.string(), 1);
    open();
    script.verify();
    EXPECT_TRUE(fs::exists(pdf)) << pdf;
    return pdf_text(pdf);
  }

  // Whether mail n at the sink carries a PDF.
  bool pdf_angehaengt(int n) const {
    for (const std::string& line : sink_.with(n, "part="))
      if (line.find("application/pdf") != std::string::npos) return true;
    return false;
  }

  // Ticks the boxes a person wants on a document.
  static void ankreuzen(std::initializer_list<QCheckBox*> boxes) {
    for (QCheckBox* box : boxes)
      if (!box->isChecked()) box->click();
  }

  // The instance lock of this test's program is its own.
  os::TempFolder runtime_folder_{"zr45-e2e-runtime"};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", runtime_folder_.path()};
  os::TempFolder temp_{"zr45-e2e"};
  // The mail server the company's SMTP settings point at.
  report_test::sink_certificate certificate_;
  report_test::MailSink sink_{"starttls", certificate_.certificate(), certificate_.key(),
                              std::string(kMailKonto) + ":" + kMailKennwort};
  fs::path data_ = fs::path(temp_.path()) / "daten";
  const endtoend::StandIn* standin_ = nullptr;
};

TEST_F(Day, FromAFreshMachineThroughTheWholeDay) {
  // The folder shows this run's day only.
  fs::remove_all(ZR_ARTEFACTS);
  fs::create_directories(data_);
  endtoend::StandIn standin(ZR_SOURCE_DIR, data_);
  standin_ = &standin;


  // Step 1: the first start sets up the company; its main window opens.
  std::map<std::string, std::string> bestand;
  std::string rechnung;
  const int code = run_program([&](TD_O1& selection) {
    grab(selection, "00_Betriebsauswahl");
    set_up_company(selection, [&](TA1& window) {
      SCOPED_TRACE("step 1, main window");
      EXPECT_EQ(window.Caption(), std::string("ZR45 (") + kFirma + ")");
      ASSERT_NE(C1, nullptr);
      grab(window, "02_Hauptfenster");
      einstellungen(window, sink_.port());
      parteien(window, {{"Kunde", "Kaufmann Werkstatt GmbH", "Industriestr. 5", "79100", "Freiburg", "D",
                         "einkauf@kaufmann.example"},
                        {"Kunde", "Erika Mustermann", "Rosenweg 3", "79102", "Freiburg", "D", "erika@example.org"},
                        {"Kunde", "Atelier Dupont SARL", "12 rue Victor Hugo", "67000", "Strasbourg", "F",
                         "achat@dupont.example"},
                        {"Lieferant", "Stahlwerk Nord AG", "Hafenstr. 9", "20457", "Hamburg", "D",
                         "vertrieb@stahlwerk.example"},
                        {"Lieferant", "Holz und Werkzeug KG", "Waldweg 2", "70173", "Stuttgart", "D",
                         "info@holzwerkzeug.example"}});
      bankdaten(window, kMandat, QDate::currentDate().addDays(-10).toString("dd.MM.yyyy").toStdString());
      artikel(window, {{"1001", "Schraube M8 x 40", "0,35", true, {}},
                       {"1002", "Winkelbeschlag", "4,90", true, {{1, "verzinkt"}, {2, "Edelstahl"}}},
                       {"1003", "Montagestunde", "58,00", false, {}},
                       {"1004", "Akkuschrauber 18 V", "149,00", true, {}},
                       {"1005", "Holzleim 500 g", "6,40", true, {}}});
      const int vg1 = vorgang(window, 1, {{"1001", "100"}, {"1004", "2"}, {"1003", "3"}});
      {
        SCOPED_TRACE("step 3, the offer");
        const std::string text = drucken(window.Angebot, "I1", "08_Angebot", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TI1&>(form);
          ui::test::click(f.SpeedButton5);
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5, &f.CheckBox9, &f.CheckBox10, &f.CheckBox12});
          return f.BitBtn20;
        });
        EXPECT_EQ(report_test::pdf_info((artefacts() / "08_Angebot.pdf").string(), "Pages"), "1");
        for (const char* expected : {"Angebot", "Schraube M8 x 40", "Akkuschrauber 18 V", "Montagestunde", "507,00"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
      }
      {
        SCOPED_TRACE("step 3, the offer mailed");
        ui::DialogScript script;
        script.form("I1", [](TForm& form) {
          auto& f = dynamic_cast<TI1&>(form);
          ASSERT_TRUE(f.BitBtn1.isEnabled());
          ui::test::click(f.BitBtn1);
        });
        ui::test::click(window.Angebot);
        script.verify();
        ASSERT_TRUE(ui::test::run_until([&] { return sink_.count() == 1; }, 20000)) << "no mail at the mail sink";
        EXPECT_EQ(sink_.with(1, "rcpt="), std::vector<std::string>{"rcpt=einkauf@kaufmann.example"});
        EXPECT_TRUE(pdf_angehaengt(1)) << "the offer's PDF is not attached";
      }
      {
        SCOPED_TRACE("step 3, the order confirmation");
        const std::string text = drucken(window.Bestaetigung, "J1", "09_Bestaetigung", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TJ1&>(form);
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5, &f.CheckBox12, &f.CheckBox14});
          return f.BitBtn20;
        });
        for (const char* expected : {"Auftragsbestätigung", "Akkuschrauber 18 V", "Gesamtbetrag"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM vkbest WHERE vorgang=" + std::to_string(vg1)), 1);
      }
      {
        // Nothing is in stock yet: the service goes out, the rest waits.
        SCOPED_TRACE("step 3, the partial delivery note");
        const std::string text = drucken(
            window.Lieferung, "K1", "10_Lieferschein",
            [](TForm& form) -> QPushButton& {
              auto& f = dynamic_cast<TK1&>(form);
              ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5, &f.CheckBox10});
              return f.BitBtn20;
            },
            {sales::kNichtLieferbar});
        for (const char* expected : {"Lieferschein", "Montagestunde", "Noch zu liefern", "Akkuschrauber 18 V"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // The service went out; the stock articles wait for the goods.
        EXPECT_LT(text.find("Montagestunde"), text.find("Noch zu liefern")) << text;
        EXPECT_GT(text.find("Akkuschrauber 18 V"), text.find("Noch zu liefern")) << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM vklief WHERE vorgang=" + std::to_string(vg1)), 1);
      }
      {
        SCOPED_TRACE("step 3, the invoice for what went out");
        // What the delivery note sent: the service.
        const std::string text = rechnung_drucken(window, "11_Rechnung", {"1003"});
        for (const char* expected : {"Rechnung", "Montagestunde", "174,00", "Gesamtbetrag"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(text.find("Akkuschrauber 18 V"), std::string::npos) << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM vkrech WHERE vorgang=" + std::to_string(vg1)), 1);
      }
      // Nothing in stock, the order confirmed: the proposal asks for what the
      // customer waits for.
      bestellvorschlag(window, {{"1001*0000*0000", "100"}, {"1004*0000*0000", "2"}});
      const int ek1 = einkauf(window, 4, {{"1001", "500", "0,12"}, {"1004", "5", "89,00"}});
      {
        SCOPED_TRACE("step 4, the purchase order");
        const std::string text = drucken(window.Bestellung, "Q1", "15_Bestellung", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TQ1&>(form);
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox4, &f.CheckBox6, &f.CheckBox12});
          return f.BitBtn20;
        });
        for (const char* expected : {"Bestellung", "Stahlwerk Nord AG", "Menge", "500", "Akkuschrauber 18 V", "445,00"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM ekbest WHERE vorgang=" + std::to_string(ek1)), 1);
      }
      wareneingang(window);
      EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1001*0000*0000'"), "500");
      EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1004*0000*0000'"), "5");
      {
        SCOPED_TRACE("step 4, the incoming invoice");
        const double saldo = betrag("SELECT saldo FROM kk WHERE nr=4");
        rechnungseingang(window);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + std::to_string(ek1)), 1);
        // 500 × 0,12 + 5 × 89,00 = 505,00 net: the claim moves the supplier's balance.
        EXPECT_GT(betrag("SELECT forderung FROM ekrech WHERE vorgang=" + std::to_string(ek1)), 0);
        EXPECT_NE(betrag("SELECT saldo FROM kk WHERE nr=4"), saldo);
      }
      {
        // The glue comes from a supplier the firm pays by its own credit
        // note: it books the receipt and the invoice in one.
        SCOPED_TRACE("step 4, the credit note to the supplier");
        const int ek2 = einkauf(window, 5, {{"1005", "24", "3,10"}});
        const double saldo = betrag("SELECT saldo FROM kk WHERE nr=5");
        const std::string text = drucken(window.GutschriftErteilen, "V1", "18_Gutschrift", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TV1&>(form);
          EXPECT_TRUE(f.neu());
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox4, &f.CheckBox5});
          if (f.UpDown1.value() < 1) f.UpDown1.setValue(1);
          return f.BitBtn20;
        });
        const fs::path pdf = artefacts() / "18_Gutschrift.pdf";
        EXPECT_EQ(report_test::pdf_info(pdf.string(), "Pages"), "1");
        ASSERT_EQ(count("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + std::to_string(ek2)), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM eklief WHERE vorgang=" + std::to_string(ek2)), 1);
        const std::string nr = stored("SELECT nr FROM ekrech WHERE vorgang=" + std::to_string(ek2));
        // 24 × 3,10 = 74,40 net, 88,54 with 19 % VAT.
        for (const std::string& expected : {std::string("Gutschrift"), nr, std::string("Holzleim 500 g"),
                                            std::string("74,40"), std::string("88,54")})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1005*0000*0000'"), "24");
        EXPECT_NEAR(betrag("SELECT saldo FROM kk WHERE nr=5"),
                    saldo - betrag("SELECT forderung FROM ekrech WHERE vorgang=" + std::to_string(ek2)), 0.001);
      }
      window.PageControl1.setCurrentWidget(&window.TabSheet1);
      ui::test::settle();
      {
        SCOPED_TRACE("step 3, the rest delivered");
        const std::string text = drucken(window.Lieferung, "K1", "18_Lieferschein_Rest", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TK1&>(form);
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5});
          return f.BitBtn20;
        });
        for (const char* expected : {"Schraube M8 x 40", "Akkuschrauber 18 V"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1001*0000*0000'"), "400");
        EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1004*0000*0000'"), "3");
      }
      {
        // Customer 1 signed a mandate: the rest is collected by direct debit.
        SCOPED_TRACE("step 3, the rest invoiced by direct debit");
        zahlungsart(window, "Lastschrift");
        const std::string text = rechnung_drucken(window, "19_Rechnung_Rest", {"1001", "1004"});
        // 100 × 0,35 + 2 × 149,00 + 2,11 shipping = 335,11 net, 398,78 with 19 % VAT.
        for (const char* expected : {"Rechnung", "Schraube M8 x 40", "Akkuschrauber 18 V", "398,78"})
          EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM vkrech WHERE vorgang=" + std::to_string(vg1)), 2);
        // The debit is a payment of kind 5 with the mandate, settling the invoice.
        ASSERT_EQ(count("SELECT COUNT(*) FROM vkzst"), 1);
        EXPECT_EQ(stored("SELECT art FROM vkzst"), "5");
        EXPECT_EQ(stored("SELECT zmiban FROM vkzst"), "DE89370400440532013000");
        const std::string re = " FROM vkrech WHERE nr=" + stored("SELECT MAX(nr) FROM vkrech");
        EXPECT_NEAR(betrag("SELECT forderung" + re), betrag("SELECT bezahlt" + re), 0.001);
      }
      {
        SCOPED_TRACE("step 4, the stock-taking");
        const std::string vorher = stored("SELECT SUM(bestand) FROM aei");
        inventur(window);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dinv_st"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dinv"),
                  count("SELECT COUNT(*) FROM aei WHERE (lagerartikel=true) AND (bestand>0)"));
        EXPECT_EQ(stored("SELECT SUM(bestand) FROM aei"), vorher);
      }
      schwund(window, "1001", "2");
      EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1001*0000*0000'"), "398");
      {
        SCOPED_TRACE("step 5, the payment");
        // The bank statement shows what the invoice asked for.
        zahlungseingang(window, "209,57");
        EXPECT_EQ(count("SELECT COUNT(*) FROM vkzst"), 2);
        // Amounts are stored in the base unit; the invoice is settled.
        EXPECT_NEAR(betrag("SELECT SUM(forderung) FROM vkrech") - betrag("SELECT SUM(bezahlt) FROM vkrech"), 0, 0.01);
      }
      {
        SCOPED_TRACE("step 5, the direct debit collected");
        const fs::path datei = sepa(window, "28_SEPA_Lastschriften", false);
        ASSERT_FALSE(datei.empty());
        schema_pruefen(datei, "pain.008.003.02.xsd");
        const std::string xml = report_test::run("cat '" + datei.string() + "'");
        for (const std::string& expected :
             {std::string("<MndtId>KW2026001</MndtId>"), std::string("DE89370400440532013000"),
              std::string("DE98ZZZ09999999999"), std::string("<InstdAmt Ccy=\"EUR\">398.78</InstdAmt>"),
              std::string("<SeqTp>FRST</SeqTp>")})
          EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
        // The file's mandate reference keeps the letters and digits of the
        // typed one. The payment is flagged with its submission and the
        // mandate goes on from first to recurring.
        EXPECT_EQ(stored("SELECT exported FROM vkzst WHERE art=5"), stored("SELECT nummer FROM sepa_st"));
        EXPECT_EQ(stored("SELECT art FROM kmandate"), "4");
      }
      {
        // The consumer pays on invoice and does not: she is reminded at once,
        // her terms give no grace days.
        SCOPED_TRACE("step 5, the overdue invoice dunned");
        const int vg2 = vorgang(window, 2, {{"1005", "4"}});
        drucken(window.Lieferung, "K1", "30_Lieferschein_Mustermann", [](TForm& form) -> QPushButton& {
          auto& f = dynamic_cast<TK1&>(form);
          ankreuzen({&f.CheckBox1, &f.CheckBox2, &f.CheckBox3, &f.CheckBox5});
          return f.BitBtn20;
        });
        const std::string text = rechnung_drucken(window, "31_Rechnung_Mustermann", {"1005"});
        EXPECT_NE(text.find("Holzleim 500 g"), std::string::npos) << text;
        ASSERT_EQ(count("SELECT COUNT(*) FROM vkrech WHERE vorgang=" + std::to_string(vg2)), 1);
        EXPECT_EQ(stored("SELECT bestand FROM aei WHERE artikelnummer='1005*0000*0000'"), "20");
        const std::string re = stored("SELECT nr FROM vkrech WHERE vorgang=" + std::to_string(vg2));
        const int mails = sink_.count();
        const fs::path brief = mahnen(window, re, "Erika Mustermann");
        ASSERT_FALSE(brief.empty());
        EXPECT_EQ(report_test::pdf_info(brief.string(), "Pages"), "1");
        const std::string mahnung = pdf_text(brief);
        // The reminder names the invoice and what it asks, 4 × 6,40 + 2,11 shipping with 19 % VAT.
        for (const std::string& expected :
             {std::string("Zahlungserinnerung"), std::string("Erika Mustermann"), re, std::string("32,97")})
          EXPECT_NE(mahnung.find(expected), std::string::npos) << expected << "\n" << mahnung;
        ASSERT_TRUE(ui::test::run_until([&] { return sink_.count() == mails + 1; }, 20000)) << "no dunning mail";
        EXPECT_EQ(sink_.with(mails + 1, "rcpt="), std::vector<std::string>{"rcpt=erika@example.org"});
        EXPECT_TRUE(pdf_angehaengt(mails + 1)) << "the letter's PDF is not attached";
        // The first stage is dated and the item leaves the due list.
        EXPECT_EQ(count("SELECT COUNT(*) FROM mahn WHERE re=" + re), 1);
        EXPECT_EQ(stored("SELECT faellig FROM mahn WHERE re=" + re), "False");
      }
      {
        SCOPED_TRACE("step 5, the purchase payment run");
        const std::string re = " FROM ekrech WHERE vorgang=" + std::to_string(ek1);
        const double saldo = betrag("SELECT saldo FROM kk WHERE nr=4");
        zahlungslauf(window, "Stahlwerk Nord AG");
        ASSERT_EQ(count("SELECT COUNT(*) FROM ekz"), 1);
        EXPECT_EQ(stored("SELECT lieferant FROM ekz"), "4");
        EXPECT_NEAR(betrag("SELECT zahlung FROM ekz"), betrag("SELECT forderung" + re), 0.001);
        EXPECT_NEAR(betrag("SELECT bezahlt" + re), betrag("SELECT forderung" + re), 0.001);
        EXPECT_NEAR(betrag("SELECT saldo FROM kk WHERE nr=4"), saldo + betrag("SELECT zahlung FROM ekz"), 0.001);
      }
      {
        // The transfer the run booked goes to the bank in a SEPA file.
        SCOPED_TRACE("step 5, the transfer file");
        const fs::path datei = sepa(window, "35_SEPA_Ueberweisungen", true);
        ASSERT_FALSE(datei.empty());
        schema_pruefen(datei, "pain.001.003.03.xsd");
        const std::string xml = report_test::run("cat '" + datei.string() + "'");
        // 500 × 0,12 + 5 × 89,00 = 505,00 net, 600,95 with 19 % VAT.
        for (const char* expected : {"<Nm>Stahlwerk Nord AG</Nm>", "DE02120300000000202051", "BYLADEM1001",
                                     "<InstdAmt Ccy=\"EUR\">600.95</InstdAmt>"})
          EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
        EXPECT_EQ(count("SELECT COUNT(*) FROM sepa_st"), 2);
        EXPECT_NE(stored("SELECT exported FROM ekz"), "");
      }
      {
        SCOPED_TRACE("step 6, the books");
        const fs::path datei = buchungsliste(window);
        ASSERT_FALSE(datei.empty());
        fs::copy_file(datei, artefacts() / "21_Buchungsliste.txt", fs::copy_options::overwrite_existing);
        EXPECT_GT(fs::file_size(datei), 0u);
        EXPECT_GT(count("SELECT COUNT(*) FROM dpn"), 0);
        // The server's copy is the file, byte for byte.
        const fs::path kopie = standin_->file("companies/ZR00001/Buchungen/ZR1.PN");
        ASSERT_TRUE(fs::exists(kopie)) << kopie;
        EXPECT_EQ(report_test::run("cmp '" + datei.string() + "' '" + kopie.string() + "' && echo gleich"), "gleich\n");
        pruefcd(window);
      }
      // What customers owe is what their invoices ask less what they paid.
      EXPECT_NEAR(betrag("SELECT SUM(saldo) FROM kk WHERE art=1"),
                  betrag("SELECT SUM(forderung) FROM vkrech") - betrag("SELECT SUM(bezahlt) FROM vkrech"), 0.001);
      bestand = bestandsaufnahme();
      rechnung = rechnung_nachdrucken(window, "12_Rechnung_nachgedruckt");
      window.Beenden1->trigger();
    });
    const fs::path archiv = lokal_sichern(selection, fs::path(temp_.path()) / "sicherung");
    if (!archiv.empty()) {
      fs::copy_file(archiv, artefacts() / "25_Sicherung.zip", fs::copy_options::overwrite_existing);
      const std::string listing = report_test::run("unzip -l '" + archiv.string() + "'");
      EXPECT_NE(listing.find("zr45v2.vdr"), std::string::npos) << listing;
    }
  });
  EXPECT_EQ(code, 0);
  // Step 6: the session closed, the company went up to the stand-in.
  EXPECT_GT(fs::file_size(standin.file("companies/ZR00001/zr45v2.vdr")), 0u);

  // Step 7: a second start on the same data folder finds the day as it was.
  const int again = run_program([&](TD_O1& selection) {
    start_company(selection, [&](TA1& window) {
      SCOPED_TRACE("step 7, second start");
      EXPECT_EQ(bestandsaufnahme(), bestand);
      window.Letzter.click();
      ui::test::settle();
      EXPECT_EQ(rechnung_nachdrucken(window, "13_Rechnung_zweiter_Start"), rechnung);
      window.Beenden1->trigger();
    });
  });
  EXPECT_EQ(again, 0);
}

}  // namespace
