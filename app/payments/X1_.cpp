/*
 * Lists invoices to be dunned and prints or mails the letters for the marked ones. The filter on
 * B1->MAHN decides what zeige_liste puts in the grid; the selection handler keeps the marked
 * invoice numbers in markiert_, in the order of marking. BitBtn1Click works through them:
 * mache_brief sets the letterhead and stamp controls, PRINTmahnung reads those controls and makes
 * the output, and vermerke records an item only if its letter went out. Because the controls carry
 * the options from step to step, they are saved before the run and put back after it.
 */
#include "app/payments/X1_.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include <QHeaderView>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/Auswahl.h"
#include "app/report/DocumentOutput.h"
#include "platform/db/Field.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"

namespace {

using payments::mahnposten;

constexpr const char* kNichtsMarkiert = "Anzufertigende Mahnungen müssen zunächst markiert werden";
// Dunning is due and the item is not closed; the narrower of the two filters.
constexpr const char* kFilterFaellig = "FAELLIG AND NOT ERLEDIGT";
constexpr const char* kFilterOffen = "NOT ERLEDIGT";
// Print defaults and copies of the correspondence kind; its printer family.
constexpr int kDruckvorgabe = 87, kKorrespondenzdrucker = 1;
// Settings: the default language, the mail server (host, user, password),
// whether a mailed PDF is printed as well.
constexpr int kSpracheVorgabe = 58, kMailServer = 101, kMailBenutzer = 102, kMailPasswort = 103, kPdfAuchDrucken = 98;
constexpr int kMaxKopien = 10, kStartKopien = 2;
// Letter options: letter paper, letterhead picture, standard letterhead,
// stamp; the language above the low byte.
constexpr int kOptPapier = 1, kOptGrafik = 2, kOptStandard = 4, kOptStempel = 8, kOptSprache = 256;
// Bit 10 of the print defaults' column mask asks for the stamp.
constexpr int kMaskeStempel = 1 << 9;
// The grid shares its width in seventieths.
constexpr std::array<int, TX1::spalten> kAnteile{3, 8, 5, 8, 30, 16};

// Stage fields of stages 1 to 4: date and (1 to 3) letter options.
struct stufe_felder {
  const char* datum;
  // Null for stage 4, which has no letter options; check it before using the name.
  const char* optionen;
};
// Indexed by the stage minus one: stage 2 uses "1Mdat" and "1Mform".
constexpr std::array<stufe_felder, 4> kStufen{
    {{"Edat", "Eform"}, {"1Mdat", "1Mform"}, {"2Mdat", "2Mform"}, {"MBdat", nullptr}}};

// The begleitmail kinds of stages 1 to 3.
constexpr std::array<const char*, 3> kBegleittexte{"02", "03", "04"};

// A setting that is empty or not a number counts as 0.
int setting_int(int number) {
  int value = 0;
  return TryStrToInt(C1->geteinstellungstr(number, 0, Date()), value) ? value : 0;
}

bool setting_set(int number) { return !C1->geteinstellungstr(number, 0, Date()).empty(); }

// Strips leading blanks only; a text of nothing but blanks becomes empty.
std::string left_trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

TX1::TX1()
    : DBGrid1(this),
      Label1(this),
      CheckBox1(QString::fromUtf8("nur fällige Mahnungen zeigen"), this),
      CheckBox2(QString::fromUtf8("auch erledigte Mahnungen zeigen"), this),
      Button1(QString::fromUtf8("Alle markieren"), this),
      SpeedButton1(this),
      SpeedButton2(this),
      SpeedButton3(this),
      CheckBox11(QString::fromUtf8("Stempel"), this),
      ComboBox2(this),
      Label7(QString::fromUtf8("Kopien"), this),
      Edit1(this),
      BitBtn1(QString::fromUtf8("Mahnen"), this),
      BitBtn2(QString::fromUtf8("Mahnen"), this) {
  SetName("X1");
  SetCaption("Mahnungen");
  SetClientSize(700, 480);
  DBGrid1.setGeometry(8, 8, 684, 330);
  DBGrid1.setColumnCount(spalten);
  DBGrid1.setHorizontalHeaderLabels({"Art", "Rechnung", "Tage", "Kunde", "Kundenname", "Betrag"});
  DBGrid1.verticalHeader()->hide();
  DBGrid1.setSelectionBehavior(QAbstractItemView::SelectRows);
  // Each click marks or unmarks a row and leaves the others alone, so no modifier key is needed.
  DBGrid1.setSelectionMode(QAbstractItemView::MultiSelection);
  DBGrid1.setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1.setStyleSheet("QTableWidget::item:selected { background: blue; color: yellow; }");
  Label1.setGeometry(8, 344, 300, 20);
  CheckBox1.setGeometry(8, 368, 250, 22);
  CheckBox1.setChecked(true);
  CheckBox2.setGeometry(8, 392, 250, 22);
  CheckBox2.setEnabled(false);
  Button1.setGeometry(8, 420, 120, 26);
  const std::array<std::pair<QToolButton*, const char*>, 3> modes{{{&SpeedButton1, "Briefbögen verwenden"},
                                                                    {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                                    {&SpeedButton3, "Standardbriefkopf"}}};
  // The ids 1 to 3 are the letterhead modes that setze_briefkopf and briefkopf work with, so the
  // order of the buttons matters. The id also sets the place: button 2 starts at 270 + 30 = 300.
  int id = 1;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(id));
    button->setGeometry(270 + 30 * (id - 1), 368, 26, 26);
    briefkoepfe_.addButton(button, id++);
  }
  briefkoepfe_.setExclusive(true);
  SpeedButton3.setChecked(true);
  CheckBox11.setGeometry(370, 368, 90, 22);
  ComboBox2.setGeometry(470, 368, 150, 24);
  Label7.setGeometry(270, 404, 50, 22);
  Label7.setBuddy(&Edit1);
  Edit1.setGeometry(320, 404, 60, 24);
  Edit1.setRange(0, kMaxKopien);
  Edit1.setValue(kStartKopien);
  BitBtn1.setGeometry(470, 420, 100, 28);
  BitBtn1.setToolTip("Drucker");
  BitBtn2.setGeometry(580, 420, 110, 28);
  BitBtn2.setToolTip("PDF und E-Mail");

  connect(&CheckBox1, &QCheckBox::clicked, this, [this] { ui::guarded([this] { CheckBox1Click(); }); });
  connect(&CheckBox2, &QCheckBox::clicked, this, [this] { ui::guarded([this] { CheckBox2Click(); }); });
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&ComboBox2, qOverload<int>(&QComboBox::activated), this, [this] { ui::guarded([this] { ComboBox2Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(false); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(true); }); });
  // Brings markiert_ in line with the grid's selection, but not while zeige_liste is rebuilding
  // rows and numbers.
  connect(DBGrid1.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (fuelle_) return;
    // The marking order is kept: rows newly marked go last.
    std::set<int> jetzt;
    for (const QModelIndex& index : DBGrid1.selectionModel()->selectedRows())
      jetzt.insert(zeilen_re_.at(static_cast<size_t>(index.row())));
    // Numbers no longer selected go first, then new ones are added at the end in row order. With 7
    // marked and 3 clicked next, the list is 7, 3, even if 3 stands higher in the grid.
    std::erase_if(markiert_, [&](int re) { return jetzt.count(re) == 0; });
    for (int row = 0; row < DBGrid1.rowCount(); ++row) {
      const int re = zeilen_re_[static_cast<size_t>(row)];
      if (jetzt.count(re) != 0 && std::find(markiert_.begin(), markiert_.end(), re) == markiert_.end())
        markiert_.push_back(re);
    }
    zaehler();
  });

  C1->getsetprinter(kKorrespondenzdrucker, "");
  // The languages must be in the box before the default is set, because the default is limited to
  // the number of entries.
  payments::sprachen_fuellen(*C1, ComboBox2);
  setze_sprache_vorgabe();
  zaehler();
  ApplyProgramLook();
}

// Takes copies, letterhead and stamp from the print defaults each time the form is shown, then
// filters and fills the list.
void TX1::FormShow() {
  Edit1.setValue(std::clamp(C1->getKopien(kDruckvorgabe), 0, kMaxKopien));
  // Starting values for the call below, which hands its results back through these variables; only
  // formular and positionen are used afterwards.
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kDruckvorgabe, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  setze_briefkopf(formular);
  CheckBox11.setChecked((positionen & kMaskeStempel) != 0);
  setze_sprache_vorgabe();
  B1->MAHN.SetFilterText(kFilterFaellig);
  B1->MAHN.SetFiltered(CheckBox1.isChecked());
  zeige_liste();
  formset();
}

// Fits the grid to the window and shares the inner width by kAnteile, whose parts add up to 70. At
// 350 pixels the columns get 15, 40, 25, 40, 150 and 80.
void TX1::formset() {
  DBGrid1.resize(std::max(100, width() - 16), DBGrid1.height());
  const int breite = DBGrid1.viewport()->width();
  for (int c = 0; c < spalten; ++c) DBGrid1.setColumnWidth(c, breite * kAnteile[static_cast<size_t>(c)] / 70);
}

void TX1::setze_sprache_vorgabe() {
  // Keeps the index inside the list: setting 5 with three languages gives 2, and an empty list
  // gives 0.
  spr = std::clamp(setting_int(kSpracheVorgabe), 0, std::max(0, ComboBox2.count() - 1));
  ComboBox2.setCurrentIndex(spr);
}

// A mode without a button leaves the present choice in place.
void TX1::setze_briefkopf(int modus) {
  if (QAbstractButton* button = briefkoepfe_.button(modus)) button->setChecked(true);
}

// checkedId is -1 when no button is checked; mode 1 is assumed then.
int TX1::briefkopf() const {
  const int id = briefkoepfe_.checkedId();
  return id > 0 ? id : 1;
}

// Rebuilds the grid from MAHN under its current filter. All marks are lost, and the two output
// buttons are set anew, which also ends the lock BitBtn1Click puts on them.
void TX1::zeige_liste() {
  // Clearing and filling change the selection; without the flag the handler would look up rows
  // while zeilen_re_ does not match the grid.
  fuelle_ = true;
  DBGrid1.clearSelection();
  markiert_.clear();
  zeilen_re_.clear();
  DBGrid1.setRowCount(0);
  TVDRTable& mahn = B1->MAHN;
  for (mahn.First(); !mahn.Eof(); mahn.Next()) {
    const int row = DBGrid1.rowCount();
    DBGrid1.insertRow(row);
    // One number per grid row, in the same order; the selection handler finds the invoice by row
    // index.
    zeilen_re_.push_back(mahn.FieldByName("Re").AsInteger());
    const std::array<const char*, spalten> felder{"Mahnart", "Re", "Tage", "Kunde", "Kundenname", "Mahnbetrag"};
    for (int c = 0; c < spalten; ++c)
      DBGrid1.setItem(row, c, new QTableWidgetItem(QString::fromStdString(
                                  mahn.FieldByName(felder[static_cast<size_t>(c)]).DisplayText())));
  }
  mahn.First();
  fuelle_ = false;
  const bool zeilen = DBGrid1.rowCount() > 0;
  DBGrid1.setVisible(zeilen);
  BitBtn1.setEnabled(zeilen);
  // Mail needs the server, its user and password.
  BitBtn2.setEnabled(zeilen && setting_set(kMailServer) && setting_set(kMailPasswort) && setting_set(kMailBenutzer));
  zaehler();
}

void TX1::zaehler() {
  Label1.setText(QString::fromStdString(IntToStr(static_cast<int>(markiert_.size())) + " von " +
                                        IntToStr(DBGrid1.rowCount()) + " Datensätzen markiert"));
}

// The second box counts only while this one is off. Switching it off hands over to CheckBox2Click,
// which picks the filter and refreshes the list.
void TX1::CheckBox1Click() {
  const bool nur_faellig = CheckBox1.isChecked();
  CheckBox2.setEnabled(!nur_faellig);
  if (nur_faellig) {
    B1->MAHN.SetFilterText(kFilterFaellig);
    B1->MAHN.SetFiltered(true);
  } else {
    CheckBox2Click();
    return;
  }
  zeige_liste();
}

void TX1::CheckBox2Click() {
  // Closed items are shown by dropping the filter altogether, so due, open and closed ones appear
  // together.
  if (CheckBox2.isChecked()) {
    B1->MAHN.SetFiltered(false);
  } else {
    B1->MAHN.SetFilterText(kFilterOffen);
    B1->MAHN.SetFiltered(true);
  }
  zeige_liste();
}

// Marks through the grid, so the selection handler fills markiert_ and the counter as it does for
// single clicks.
void TX1::Button1Click() { DBGrid1.selectAll(); }

void TX1::ComboBox2Click() { spr = ComboBox2.currentIndex(); }

// Uses the current spr and myfilename, so both have to be set before the call.
std::string TX1::fillin(const mahnposten& p, const std::string& text) const {
  return payments::mahn_fillin(p, spr, myfilename, text);
}

// Makes the letters for the marked items, by mail or on the printer, and records those that went
// out. Without a mark it only shows a hint.
void TX1::BitBtn1Click(bool mail) {
  if (markiert_.empty()) {
    MessageDlg(kNichtsMarkiert, mtInformation, mbOK, 0);
    return;
  }
  // Locked against a second start during the run; zeige_liste sets the buttons again, also after a
  // cancelled printer dialog.
  BitBtn1.setEnabled(false);
  BitBtn2.setEnabled(false);
  // Kept now because mache_brief switches these controls for single letters.
  const int gemerkt_kopf = briefkopf();
  const bool gemerkt_stempel = CheckBox11.isChecked();
  // One letterhead bit plus the stamp bit: picture letterhead with stamp gives 2 + 8 = 10.
  const int gemerkt = (gemerkt_kopf == 1 ? kOptPapier : gemerkt_kopf == 2 ? kOptGrafik : kOptStandard) |
                      (gemerkt_stempel ? kOptStempel : 0);
  int kopien = 1;
  if (!mail) {
    kopien = Edit1.value();
    // With 0 copies the dialog keeps the count it already has.
    if (kopien > 0) PrintDialog1.Copies = kopien;
    // A cancelled printer dialog makes no letter and changes no item.
    if (C1->drnf()) {
      if (!report::run_printer_dialog(PrintDialog1)) {
        zeige_liste();
        return;
      }
      kopien = PrintDialog1.Copies;
    }
    if (nureinekopie()) kopien = 1;
  }
  // The printer gets at least one copy, even when 0 was entered; a mail run asks for one.
  print::SystemPrinter::instance().set_copies(std::max(1, kopien));

  // The loop has its own copy, since the selection handler changes markiert_ in place.
  const std::vector<int> auftrag = markiert_;
  for (const int re : auftrag) {
    // An item that can't be found under the current filter is skipped, without letter or record.
    if (!B1->MAHN.Locate("Re", TVariant(re), {})) continue;
    const mahnposten p = payments::lies_mahnposten(B1->MAHN);
    int optionen = gemerkt + spr * kOptSprache;
    // For these stages, options stored with the item take precedence over the form's. A stored 9
    // gives letter paper with stamp, whatever is checked now; 0 means nothing is stored.
    if (p.mahnart >= payments::kErinnerung && p.mahnart <= payments::kZweiteMahnung) {
      const int gespeichert =
          B1->MAHN.FieldByName(kStufen[static_cast<size_t>(p.mahnart - 1)].optionen).AsInteger();
      if (gespeichert > 0) optionen = gespeichert;
    }
    const bool raus = mache_brief(p, mail, optionen);
    // What went out is recorded; a letter that did not leaves its item due.
    if (raus) vermerke(p, gemerkt);
  }
  setze_briefkopf(gemerkt_kopf);
  CheckBox11.setChecked(gemerkt_stempel);
  // Reads the list again: under the due filter, recorded items drop out, and those whose letter
  // failed are still there, unmarked.
  zeige_liste();
}

// Makes one letter and tells whether it went out. From stage kMahnbescheid on, the form goes to
// the printer in a mail run as well and counts as done.
bool TX1::mache_brief(const mahnposten& p, bool mail, int optionen) {
  if (p.mahnart >= payments::kMahnbescheid) {
    PRINTmahnbescheid(p);
    return true;
  }
  // PRINTmahnung takes letterhead and stamp from the controls, so the options are put there first.
  // If no letterhead bit is set, the present one stays.
  if ((optionen & kOptPapier) != 0)
    setze_briefkopf(1);
  else if ((optionen & kOptGrafik) != 0)
    setze_briefkopf(2);
  else if ((optionen & kOptStandard) != 0)
    setze_briefkopf(3);
  CheckBox11.setChecked((optionen & kOptStempel) != 0);
  setze_sprache_vorgabe();
  bool raus = false;
  if (mail) {
    raus = [&] {
      // The path comes first: PRINTmahnung writes to it, and both the attachment and fillin use
      // it. If the PDF can't be written, no mail is sent.
      myfilename = report::pdf_path(C1->getpdfpath(), payments::mahn_dateiname(p)).string();
      if (!PRINTmahnung(dFile, p)) return false;
      report::document_mail brief;
      brief.address = C1->getEmail(p.kunde);
      brief.name = left_trimmed(C1->getAdressZeile(1, p.kunde) + " " + C1->getAdressZeile(2, p.kunde));
      brief.subject = payments::mahn_dateiname(p);
      brief.attachment = myfilename;
      // The index stays within 0 to 2, because the higher stages have already returned above.
      brief.body = fillin(p, C1->getbegleitmail(kBegleittexte[static_cast<size_t>(p.mahnart - 1)], spr));
      return report::send_document(brief);
    }();
    // The print stands left of the "or", so it runs even after a successful mail. One of the two
    // is enough for the item to count as sent.
    if (C1->geteinstellungstr(kPdfAuchDrucken, 0, Date()) == "TRUE") raus = PRINTmahnung(dPrinter, p) || raus;
  } else {
    raus = PRINTmahnung(dPrinter, p);
  }
  setze_sprache_vorgabe();
  return raus;
}

// Records a sent letter in the item, in a transaction of its own, so an error with a later letter
// leaves the earlier records in place.
void TX1::vermerke(const mahnposten& p, int optionen) {
  TVDRTable& mahn = B1->MAHN;
  // Looks the item up again, because the edit needs the cursor on its record.
  if (!mahn.Locate("Re", TVariant(p.re), {})) return;
  const size_t stufe = static_cast<size_t>(std::clamp(p.mahnart, 1, 4) - 1);
  data::write_transaction transaction(C1->transaction_database());
  mahn.Edit();
  // The date is written only while the item is still due, so printing a letter again keeps the
  // date of the first one. This test has to come before Faellig is cleared below.
  if (mahn.FieldByName("Faellig").AsBoolean()) mahn.FieldByName(kStufen[stufe].datum).SetAsDateTime(Date());
  if (kStufen[stufe].optionen != nullptr) mahn.FieldByName(kStufen[stufe].optionen).SetAsInteger(optionen);
  mahn.FieldByName("Faellig").SetAsBoolean(false);
  mahn.Post();
  transaction.commit();
}

// Makes the letter as a PDF or on the printer and returns false if that failed. The options come
// from the controls, which mache_brief has set.
bool TX1::PRINTmahnung(TDestination ziel, const mahnposten& p) {
  payments::mahn_optionen o;
  o.briefkopf = briefkopf();
  o.stempel = CheckBox11.isChecked();
  o.sprache = spr;
  o.anhang = myfilename;
  RW.Destination = ziel;
  bool gemacht = true;
  if (ziel == dFile) {
    gemacht = report::write_pdf(myfilename, [&](const std::string& file) {
      // Prints to the name write_pdf passes in, which need not be myfilename.
      RW.SetFilename(file);
      payments::drucke_mahnung(RW, p, o);
    });
  } else {
    // A letter the printer refused did not go out: its item stays due.
    report::output_guard guard(RW);
    payments::drucke_mahnung(RW, p, o);
    try {
      guard.check();
    } catch (const report::output_failed& failed) {
      ShowMessage(failed.what());
      gemacht = false;
    }
  }
  // Reached after a refused print too, so the next use of RW starts from the preview again.
  RW.Destination = dPreview;
  return gemacht;
}

void TX1::PRINTmahnbescheid(const mahnposten& p) {
  RW.Destination = dPrinter;
  payments::drucke_mahnbescheid(RW, p);
  RW.Destination = dPreview;
}
