/*
 * Runs the goods-receipt dialog on two shared pieces of state: the record of B1->EKLIEF, in insert
 * state for a new receipt and in edit state for a stored one, and the work table with its lines.
 * FormCreate opens the work table and binds the fields; FormShow then fills the choice box,
 * prepares the record and rebuilds the lines, and a later choice repeats the last two steps. A
 * press of an output button hands over to output and sets the modal result. If that throws, the
 * tables and the choice are restored before the exception goes on.
 */
#include "app/purchasing/T1_.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/purchasing/S1_.h"
#include "app/report/DocumentOutput.h"
#include "app/rules/Tracking.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace {

constexpr const char* kNeu = "neu";
constexpr const char* kArbeitstabelle = "TMP_EK_L";
constexpr int kSmtpServer = 101, kPasswort = 103, kAnmeldename = 102;
constexpr int kKorrespondenzdrucker = 1;
constexpr int kMaxKopien = 10;

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

// The controls are value members with the form as their Qt parent. They are destroyed before the
// base class and leave its child list then, so Qt does not delete them a second time.
TT1::TT1()
    : Label1(this),
      Label2(this),
      Label3(this),
      Label4(this),
      ComboBox1(this),
      DBEdit1(this),
      DBEdit2(this),
      DBText1(this),
      UpDown1(this),
      SpeedButton1(this),
      SpeedButton2(this),
      SpeedButton3(this),
      CheckBox11(this),
      BitBtn20(this),
      BitBtn1(this),
      BitBtn2(this),
      BitBtn3(this),
      DBGrid1(this),
      RW(nullptr) {
  build();
  connect_controls();
}

TT1::~TT1() {
  // The grid is detached first, so that it no longer shows the table while that is closed and
  // deleted.
  DBGrid1.SetDataSource(nullptr);
  if (TMP_EK_L.Active()) {
    TMP_EK_L.Close();
    try {
      TMP_EK_L.DeleteTable();
    } catch (...) {
      // The next receipt makes it afresh.
    }
  }
}

void TT1::build() {
  SetName("T1");
  SetCaption("Lieferungseingang");
  SetClientSize(820, 520);
  const std::tuple<QLabel*, const char*, QWidget*> labels[] = {{&Label1, "Lieferung (intern)", &ComboBox1},
                                                               {&Label2, "Datum", &DBEdit1},
                                                               {&Label3, "Lieferschein Nr.", &DBEdit2},
                                                               {&Label4, "Kopien", &UpDown1}};
  for (const auto& [label, text, buddy] : labels) {
    label->setText(QString::fromUtf8(text));
    label->setBuddy(buddy);
  }
  const std::pair<QToolButton*, const char*> modes[] = {{&SpeedButton1, "Briefbögen verwenden"},
                                                        {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                        {&SpeedButton3, "Standardbriefkopf"}};
  int n = 0;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    // Qt keeps auto-exclusive buttons of one parent exclusive, so pressing one releases the others
    // and mode finds a single pressed button.
    button->setAutoExclusive(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(++n));
  }
  SpeedButton3.setChecked(true);
  CheckBox11.setText("Stempel und Unterschrift");
  UpDown1.setRange(0, kMaxKopien);
  // Only a starting value; FormShow sets the number of copies configured for receipts.
  UpDown1.setValue(1);
  BitBtn20.setText("Drucken");
  BitBtn20.setDefault(true);
  BitBtn1.setText("EMail (PDF)");
  BitBtn2.setText("Speichern <--");
  BitBtn3.setText("Artikeletiketten");
  RW.setVisible(false);

  // Created without a parent: adding it to the main layout, which belongs to the form, hands over
  // ownership. The same holds for the other nested layouts.
  auto* top = new QGridLayout();
  top->addWidget(&Label1, 0, 0);
  top->addWidget(&ComboBox1, 1, 0);
  top->addWidget(&Label2, 0, 1);
  top->addWidget(&DBEdit1, 1, 1);
  top->addWidget(&Label3, 0, 2);
  top->addWidget(&DBEdit2, 1, 2);
  // The party's name on a line of its own under the fields, as the
  // incoming invoice shows it; a long name is cut, not a reason to widen
  // the form.
  DBText1.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(&DBText1, 2, 0, 1, 3);
  auto* options = new QVBoxLayout();
  auto* modes_row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) modes_row->addWidget(b);
  options->addWidget(&BitBtn3);
  options->addStretch();
  options->addWidget(&Label4);
  options->addWidget(&UpDown1);
  options->addLayout(modes_row);
  options->addWidget(&CheckBox11);
  for (QPushButton* b : {&BitBtn20, &BitBtn1, &BitBtn2}) options->addWidget(b);
  auto* body = new QHBoxLayout();
  body->addWidget(&DBGrid1, 1);
  body->addLayout(options);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addLayout(body, 1);
}

void TT1::connect_controls() {
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // The activated signal comes only from a choice by the user, so fill_choice can rebuild the box
  // without running this handler.
  connect(&ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Exit(); }));
  for (QPushButton* b : {&BitBtn20, &BitBtn1, &BitBtn2})
    connect(b, &QPushButton::clicked, this, [this, b] { ui::guarded([&] { BitBtn20Click(*b); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
}

void TT1::prepare_work_table() {
  data::bind_to_company(TMP_EK_L);
  TMP_EK_L.SetTableName(kArbeitstabelle);
  // A table left from an earlier run is used as it is; its old rows go when EKmakeLieferListe
  // empties it.
  if (!TMP_EK_L.Exists()) {
    TMP_EK_L.FieldDefs().Clear();
    TMP_EK_L.FieldDefs().Add("Index", ftAutoInc);
    TMP_EK_L.FieldDefs().Add("UPosNr", ftSmallint);
    TMP_EK_L.FieldDefs().Add("UPos", ftString, 30);
    TMP_EK_L.FieldDefs().Add("Artikel", ftString, 30);
    TMP_EK_L.FieldDefs().Add("Anzahl", ftFloat);
    TMP_EK_L.FieldDefs().Add("Einheit", ftString, 10);
    TMP_EK_L.FieldDefs().Add("Bezeichnung", ftString, 100);
    // The quantity the receipt already holds in storage, 0 for a new one, kept beside Anzahl so
    // that a change can be told from it.
    TMP_EK_L.FieldDefs().Add("Altanzahl", ftFloat);
    TMP_EK_L.IndexDefs().Clear();
    TMP_EK_L.IndexDefs().Add("idxPrimaryKey", "Index", ixPrimary | ixUnique);
    TMP_EK_L.CreateTable();
  }
  // Exclusive access has to be asked for before the table is opened.
  TMP_EK_L.SetExclusive(true);
  TMP_EK_L.Open();
  TMP_EK_Lsource.SetDataSet(&TMP_EK_L);
  DBGrid1.SetDataSource(&TMP_EK_Lsource);
  size_columns();
}

void TT1::size_columns() {
  // Shares of 45 of the width inside the grid, without its frame and scroll
  // bar, so that the last column is not hidden; all but the quantity one
  // pixel less.
  QTableView& view = DBGrid1.View();
  const QHeaderView& rows = *view.verticalHeader();
  const int w = DBGrid1.width() - DBGrid1.ScrollBar().sizeHint().width() - 2 * view.frameWidth() -
                (rows.isHidden() ? 0 : rows.sizeHint().width());
  // Multiplying before the integer division keeps the shares accurate. A width of 450 gives 80,
  // 49, 79, 119 and 119, which is 446 and leaves a few pixels spare.
  auto share = [w](int parts) { return w * parts / 45; };
  DBGrid1.SetColumns({{"Anzahl", "Anzahl", share(8), false, {}},
                      {"Einheit", " ", share(5) - 1, true, {}},
                      {"UPos", "Position", share(8) - 1, true, {}},
                      {"Artikel", " ", share(12) - 1, true, {}},
                      {"Bezeichnung", " ", share(12) - 1, true, {}}});
}

void TT1::FormResize() { size_columns(); }

void TT1::FormCreate() {
  prepare_work_table();
  DBEdit1.SetDataSource(&B1->EKLIEFsource);
  DBEdit1.SetDataField("Datum");
  DBEdit2.SetDataSource(&B1->EKLIEFsource);
  DBEdit2.SetDataField("Lieferschein");
  DBText1.SetDataSource(&B1->EKsource);
  // Both name lines: the first alone is only "Herrn" or "Frau" for a
  // person, such as the customer of a return.
  DBText1.SetDataField("Langname");
  ApplyProgramLook();
}

void TT1::FormShow() {
  UpDown1.setValue(C1->getKopien(kArtEingang));
  C1->getsetprinter(kKorrespondenzdrucker, "");
  // Must come before is_new, which reads the text this selects in the box.
  fill_choice();
  if (is_new())
    start_new();
  else
    load_existing(ComboBox1.currentText().toInt());
  EKmakeLieferListe(B1->EK.FieldByName("Nr").AsInteger(), ComboBox1.currentText().toStdString());
  // This can only switch the mail button off: it stays enabled when server, password and login
  // name are all set.
  if (BitBtn1.isEnabled())
    BitBtn1.setEnabled(!C1->geteinstellungstr(kSmtpServer, 0, Date()).empty() &&
                       !C1->geteinstellungstr(kPasswort, 0, Date()).empty() &&
                       !C1->geteinstellungstr(kAnmeldename, 0, Date()).empty());
}

void TT1::FormHide() {
  // A receipt that was never stored leaves no row behind.
  if (B1 != nullptr && B1->EKLIEF.State() == dsInsert) B1->EKLIEF.Cancel();
}

// Offers "neu" first while EKneueVorhanden reports something for a new receipt, then the stored
// receipts by their shown numbers: Nr 5 with offset 1000 appears as 1005. The loop leaves
// B1->EKLIEF at its end, so start_new or load_existing has to follow.
void TT1::fill_choice() {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  neuevorhanden = C1->EKneueVorhanden(vg, C1->EKLIEF);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& lief = B1->EKLIEF;
  lief.Refresh();
  const int offset = C1->getOffset(kArtEingang);
  for (lief.First(); !lief.Eof(); lief.Next())
    ComboBox1.addItem(QString::number(lief.FieldByName("Nr").AsInteger() + offset));
  ComboBox1.setCurrentIndex(0);
}

void TT1::press_mode(int m) {
  QToolButton* const buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3};
  // A number outside 1 to 3 leaves the pressed button as it is.
  if (m >= 1 && m <= 3) buttons[m - 1]->setChecked(true);
}

int TT1::mode() const {
  if (SpeedButton1.isChecked()) return 1;
  if (SpeedButton2.isChecked()) return 2;
  if (SpeedButton3.isChecked()) return 3;
  return 1;
}

int TT1::shown_receipt() const { return B1->EKLIEF.FieldByName("Nr").AsInteger() + C1->getOffset(kArtEingang); }

void TT1::start_new() {
  // A pending new receipt stays as it is.
  if (B1->EKLIEF.State() == dsInsert) return;
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
  C1->getStandard(kArtEingang, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // Only the low byte holds the letterhead mode: 258 % 256 is 2 and presses the second button.
  press_mode(formular % 256);
  // The stamp is one bit among others: 1030 is 1024 + 6, so the box is checked.
  CheckBox11.setChecked((positionen & kStempel) != 0);
  B1->EKLIEF.Append();
  B1->EKLIEF.FieldByName("Vorgang").SetAsInteger(B1->EK.FieldByName("Nr").AsInteger());
}

void TT1::load_existing(int shown) {
  TVDRTable& lief = B1->EKLIEF;
  // An unsaved new receipt is dropped before the cursor moves, so that the move cannot store it.
  if (lief.State() == dsInsert) lief.Cancel();
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  // The shown number is turned back into the stored one, 1005 into 5 with offset 1000. When no
  // such receipt exists, the buttons keep their state and editing does not start.
  if (!lief.Locate("Vorgang;Nr", TVariant::ArrayOf({TVariant(vg), TVariant(shown - C1->getOffset(kArtEingang))}), {}))
    return;
  press_mode(lief.FieldByName("Formular").AsInteger() % 256);
  CheckBox11.setChecked((lief.FieldByName("Positionen").AsInteger() & kStempel) != 0);
  lief.Edit();
}

// Text that is neither a number nor "neu", an empty box included, changes nothing, and the lines
// stay as they are.
void TT1::ComboBox1Exit() {
  const QString text = ComboBox1.currentText();
  bool number = false;
  const int shown = text.toInt(&number);
  if (!number && text != kNeu) return;
  if (number)
    load_existing(shown);
  else
    start_new();
  EKmakeLieferListe(B1->EK.FieldByName("Nr").AsInteger(), text.toStdString());
}

// Refills the work table from the operation's positions, in group order, on which the printed
// numbering depends. The caller prepares the record of B1->EKLIEF itself; this method touches only
// the lines.
void TT1::EKmakeLieferListe(int vg, const std::string& choice) {
  // Keeps the grid from following each deleted and added row.
  TMP_EK_L.DisableControls();
  // Each Delete moves on to the next row, so the loop has no step of its own and ends when the
  // table is empty.
  for (TMP_EK_L.First(); !TMP_EK_L.IsEmpty();) TMP_EK_L.Delete();
  C1->EKgetNumTitel(vg);
  const bool neu = choice == kNeu;
  const int receipt = neu ? 0 : StrToIntDef(choice, 0) - C1->getOffset(kArtEingang);
  for (const rules::position& p : rules::positions_by_group("ekpos", vg)) {
    double anzahl = 0;
    if (neu) {
      double bestaetigt = 0, erhalten = 0, berechnet = 0;
      C1->EKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, erhalten, berechnet);
      const double offen = p.anzahl - erhalten;
      // Ordered 10 and received 4 leaves 6; a negative position of -3 with -1 received leaves -2.
      // Ordered 10 and received 12 leaves 0, so an excess does not appear as a negative line.
      if ((p.anzahl > 0 && erhalten < p.anzahl && offen > 0) || (p.anzahl < 0 && erhalten > p.anzahl)) anzahl = offen;
    } else {
      anzahl = C1->EKistInLieferung(receipt, p.artikel, p.uposnr, vg);
    }
    if (anzahl == 0) continue;
    TMP_EK_L.Append();
    TMP_EK_L.FieldByName("UPosNr").SetAsInteger(p.uposnr);
    TMP_EK_L.FieldByName("UPos").SetAsString(p.upos);
    TMP_EK_L.FieldByName("Artikel").SetAsString(p.artikel);
    TMP_EK_L.FieldByName("Anzahl").SetAsFloat(anzahl);
    TMP_EK_L.FieldByName("Einheit").SetAsString(p.einheit);
    TMP_EK_L.FieldByName("Bezeichnung").SetAsString(p.bezeichnung);
    // A stored receipt starts with both quantities equal, so an untouched line shows no change; a
    // new one starts from 0 and counts in full.
    TMP_EK_L.FieldByName("Altanzahl").SetAsFloat(neu ? 0 : anzahl);
    TMP_EK_L.Post();
  }
  TMP_EK_L.First();
  TMP_EK_L.EnableControls();
}

// Shared by the three output buttons. The local object notes the state of the mail button before
// both are disabled, and its destructor enables them again on return and on an exception alike.
void TT1::BitBtn20Click(QPushButton& sender) {
  // "EMail (PDF)" comes back only where the mail settings allowed it.
  struct enable_again {
    TT1& form;
    bool mail;
    ~enable_again() {
      form.BitBtn20.setEnabled(true);
      form.BitBtn1.setEnabled(mail);
    }
  } again{*this, BitBtn1.isEnabled()};
  // Disabled while output runs, so that a second press cannot start it again.
  BitBtn20.setEnabled(false);
  BitBtn1.setEnabled(false);
  bool booked = false;
  try {
    booked = output(sender);
  } catch (...) {
    // Restoring comes before the exception travels on to the ui::guarded wrapper around this
    // handler.
    after_failure();
    throw;
  }
  SetModalResult(booked ? mrOk : mrCancel);
}

// Brings the form back in line with the database after a failed output. Each table has its own try
// block, so one that cannot be refreshed does not keep the others from it.
void TT1::after_failure() {
  for (TDataSet* table : std::initializer_list<TDataSet*>{&B1->EK, &B1->EKLIEF, &C1->EK, &C1->EKLIEF, &C1->EKART,
                                                          &C1->EKLIEFER, &C1->AEI}) {
    try {
      // A pending edit is cancelled before the refresh, which then reads the stored values again.
      if (editing(*table)) table->Cancel();
      if (table->Active()) table->Refresh();
    } catch (...) {
      // The failure that rolled back is the one the user is shown.
    }
  }
  try {
    // The choice goes back to the first entry, and ComboBox1Exit then prepares the record and the
    // lines to match it.
    fill_choice();
    ComboBox1Exit();
  } catch (...) {
    // As above.
  }
}

// Opens the label form with one list entry for each received piece, so that single labels can be
// deselected there.
void TT1::BitBtn3Click() {
  if (TMP_EK_L.IsEmpty()) return;
  std::unique_ptr<mainwindow::artikeletiketten_formular> form =
      mainwindow::erzeuge_formular<mainwindow::artikeletiketten_formular>(mainwindow::kTA32);
  if (!form) return;
  constexpr int kEtikettendruck = 93, kErsterTeil = 21;
  for (int n = 1; n <= 9; ++n)
    form->setze_feld(n, C1->geteinstellungstr(kEtikettendruck, kErsterTeil + n - 1, Date()));
  form->setze_feld(10, "1");
  QListWidget& list = form->ListBox1();
  list.clear();
  // A quantity of 2.6 rounds to three entries of the same article; zero and negative quantities
  // give none.
  for (const line& l : lines())
    for (int64_t i = 0; l.anzahl > 0 && i < Round(l.anzahl); ++i) list.addItem(QString::fromUtf8(l.artikel.c_str()));
  list.selectAll();
  TForm& window = form->fenster();
  if (Sizes != nullptr) Sizes->sset(window);
  window.ShowModal();
  // ShowModal returns only when the window is closed, so the size stored here is the one the user
  // left.
  if (Sizes != nullptr) Sizes->sstore(window);
}
