/*
 * Gathers the payments due up to a date into a numbered list, prints it, stores it and, for cheque
 * payments, prints covering letters. As long as DZL_ST is in insert state the list is new: its
 * entries already stand in the table dzl, and leaving it unstored calls verwerfen() to remove
 * them. BitBtn20Click() posts the record and flags the payments in one transaction, after which
 * checkcontrols() locks the list. The filter set in DBEdit1Change() ties the grid to the number
 * shown, and the two dialogs act on the same tables.
 */
#include "app/payments/A21_.h"

#include <algorithm>

#include <QAction>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/Spaltentitel.h"
#include "app/payments/Auswahl.h"
#include "app/report/DocumentOutput.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Messages.h"

namespace {

constexpr unsigned msg_schliessen = WM_USER + 1;
constexpr const char* kNichtsFaellig =
    "Es sind keine Überweisungen oder Scheckzahlungen fällig; es gibt keine Zahlungsliste.";
// A new list takes the payments due within this many days.
constexpr double faellig_in_tagen = 3;
constexpr int kNummerLaenge = 8;
constexpr const char* grid_hint = "Doppelklick für Bearbeitung";
// Print defaults of letters ("Mahnungen, Briefe"); bit 10 of the column
// mask asks for the stamp.
constexpr int kDruckvorgabe = 87, kMaskeStempel = 1 << 9;

QString qs(const std::string& s) { return QString::fromStdString(s); }
bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }

template <class Form>
void zeige_modal() {
  auto form = CreateForm<Form>();
  if (Sizes != nullptr) Sizes->sset(*form);
  form->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*form);
}

}  // namespace

TA21::~TA21() { DetachFromControls(); }

TA21::TA21() {
  SetName("A21");
  SetCaption("Auszuführende Zahlungen");
  SetClientSize(760, 520);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &Label2, &Label3, &DBEdit1, &DBEdit3, &DBEdit5, &BitBtn1,
                                                    &BitBtn4, &BitBtn5, &BitBtn6, &BitBtn7, &BitBtn20, &BitBtn3,
                                                    &DBGrid1, &CheckBox1, &SpeedButton1, &SpeedButton2,
                                                    &SpeedButton3, &CheckBox2})
    w->setParent(this);
  ReportWorks1.setParent(this);
  ReportWorks1.hide();
  Label1.setText("Nummer");
  Label1.setGeometry(8, 8, 60, 18);
  DBEdit1.setGeometry(70, 6, 100, 22);
  DBEdit1.SetDataSource(&B1->DZL_STsource);
  DBEdit1.SetDataField("Nummer");
  DBEdit1.SetReadOnly(true);
  BitBtn1.setText("Liste...");
  BitBtn1.setGeometry(180, 5, 70, 24);
  BitBtn4.setText(qs("Zurück"));
  BitBtn4.setGeometry(256, 5, 70, 24);
  BitBtn5.setText(qs("Nächster"));
  BitBtn5.setGeometry(330, 5, 70, 24);
  BitBtn6.setText("Letzter");
  BitBtn6.setGeometry(404, 5, 70, 24);
  BitBtn7.setText("Neu");
  BitBtn7.setToolTip("Neuer DTAUS");
  BitBtn7.setGeometry(480, 5, 70, 24);
  Label2.setText(qs("Fälligkeiten bis inkl."));
  Label2.setGeometry(8, 40, 140, 18);
  DBEdit5.setGeometry(150, 38, 100, 22);
  DBEdit5.SetDataSource(&B1->DZL_STsource);
  DBEdit5.SetDataField("MaxFaellig");
  Label3.setText("Datum");
  Label3.setGeometry(270, 40, 50, 18);
  DBEdit3.setGeometry(320, 38, 100, 22);
  DBEdit3.SetDataSource(&B1->DZL_STsource);
  DBEdit3.SetDataField("Datum");
  CheckBox1.setText("Anschreiben drucken");
  CheckBox1.setChecked(true);
  CheckBox1.setGeometry(440, 40, 160, 20);
  const std::pair<QToolButton*, const char*> modes[] = {{&SpeedButton1, "Briefbögen verwenden"},
                                                        {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                        {&SpeedButton3, "Standardbriefkopf"}};
  // Ids start at 1 and match the letterhead number in the print defaults that FormShow() reads.
  // briefkopf() hands the checked id to the letters.
  int id = 1;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    button->setToolTip(qs(hint));
    button->setText(QString::number(id));
    button->setGeometry(440 + 30 * (id - 1), 64, 26, 26);
    briefkoepfe_.addButton(button, id++);
  }
  SpeedButton3.setChecked(true);
  CheckBox2.setText("Stempel und Unterschrift");
  CheckBox2.setGeometry(540, 66, 200, 20);
  DBGrid1.setGeometry(8, 100, 744, 360);
  DBGrid1.SetDataSource(&B1->DZLsource);
  std::vector<TColumn> spalten = payments::spalten({"Art", "Empf", "Konto", "Bank", "Betrag", "Verwendung"});
  spalten[1].Title = "Empfänger";
  spalten[3].Title = "BLZ/ Bank";
  spalten[5].Title = "Verwendungszweck";
  DBGrid1.SetColumns(spalten);
  DBGrid1.View().viewport()->installEventFilter(this);
  DBGrid1.setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* minus = new QAction(qs("Datensatz löschen"), &DBGrid1);
  DBGrid1.addAction(minus);
  connect(minus, &QAction::triggered, this, [this] { ui::guarded([this] { MinusClick(); }); });
  BitBtn20.setText("Drucken");
  BitBtn20.setGeometry(250, 476, 100, 28);
  BitBtn3.setText(qs("&Schließen"));
  BitBtn3.setGeometry(500, 476, 100, 28);
  DBGrid1.OnDblClick = [this] { DBGrid1DblClick(); };
  const auto verbinde = [this](QAbstractButton& b, void (TA21::*handler)()) {
    connect(&b, &QAbstractButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  verbinde(BitBtn1, &TA21::BitBtn1Click);
  verbinde(BitBtn4, &TA21::BitBtn4Click);
  verbinde(BitBtn5, &TA21::BitBtn5Click);
  verbinde(BitBtn6, &TA21::BitBtn6Click);
  verbinde(BitBtn7, &TA21::BitBtn7Click);
  verbinde(BitBtn20, &TA21::BitBtn20Click);
  verbinde(CheckBox1, &TA21::CheckBox1Click);
  verbinde(CheckBox2, &TA21::CheckBox1Click);
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { Close(); });
  connect(&DBEdit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { DBEdit1Change(); }); });
  // textEdited fires for typing alone, unlike textChanged above, so moving to another record does
  // not gather payments again.
  connect(&DBEdit5, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { DBEdit5Change(); }); });
  OnMessage(msg_schliessen, [this](TMessage&) { Close(); });
  ApplyProgramLook();
}

bool TA21::neu() const { return B1->DZL_ST.State() == dsInsert; }

void TA21::FormShow() {
  if (B1->DZL_ST.IsEmpty() && !neue_liste()) {
    // The form would vanish without a word when nothing is due.
    MessageDlg(kNichtsFaellig, mtInformation, mbOK, 0);
    PostMessage(this, msg_schliessen, 0);
  }
  DBEdit1Change();
  checkcontrols();
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kDruckvorgabe, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // The low byte names the letterhead: 258 & 0xff is 2, the second button. An id without a button
  // yields null and leaves the constructor's choice.
  if (QAbstractButton* button = briefkoepfe_.button(formular & 0xff)) button->setChecked(true);
  CheckBox2.setChecked((positionen & kMaskeStempel) != 0);
  // setChecked() raises no clicked signal, so the visibility is set by this call.
  CheckBox1Click();
}

void TA21::FormClose(TCloseAction&) { verwerfen(); }

// Leaves an inserted record behind on success and none on failure: a list without due payments is
// discarded again before it returns false. The number and filter must be set before sammeln(),
// which files the entries under that number.
bool TA21::neue_liste() {
  // The tenth list of the day is refused by the numbering, with its message.
  const std::string nummer = C1->DZLgetnextnr();
  if (nummer.empty()) return false;
  TVDRTable& st = B1->DZL_ST;
  st.Append();
  // Keeps DBEdit5Change() from gathering while the date fields are filled and the number is still
  // missing.
  automatik = true;
  st.FieldByName("Datum").SetAsDateTime(Now());
  st.FieldByName("MaxFaellig").SetAsDateTime(Now() + faellig_in_tagen);
  automatik = false;
  st.FieldByName("Nummer").SetAsString(nummer);
  DBEdit1Change();
  if (sammeln(st.FieldByName("MaxFaellig").AsDateTime()) > 0) return true;
  verwerfen();
  return false;
}

int TA21::sammeln(TDateTime bis) {
  const int n = C1->makeDZL(B1->DZL_ST.FieldByName("Nummer").AsString(), bis);
  B1->refresh("DZL");
  return n;
}

// The number is taken before Cancel() drops the record, and Cancel() waits for the commit, so a
// failed deletion leaves the list new and can be repeated. Refresh and filter then bring up the
// entries of the record that is current again.
void TA21::verwerfen() {
  if (!neu()) return;
  const std::string nummer = B1->DZL_ST.FieldByName("Nummer").AsString();
  {
    // The entries of a new list flag nothing yet: they simply go.
    data::write_transaction transaktion(C1->transaction_database());
    data::company_query("DELETE FROM dzl WHERE (nummer=" + vdr::sql_string_literal(nummer) + ")")->ExecSQL();
    transaktion.commit();
  }
  B1->DZL_ST.Cancel();
  B1->refresh("DZL");
  DBEdit1Change();
}

void TA21::DBEdit1Change() {
  const std::string nummer = B1->DZL_ST.FieldByName("Nummer").AsString();
  if (Length(nummer) != kNummerLaenge) return;
  B1->DZL.SetFilterText("NUMMER = " + vdr::sql_string_literal(nummer));
  B1->DZL.SetFiltered(true);
}

void TA21::DBEdit5Change() {
  if (automatik || !neu()) return;
  TDateTime bis = 0;
  // Half-typed dates end here and keep the entries gathered so far. A full date gathers again at
  // once, and if nothing is due by then the whole new list is discarded and locked below.
  if (!TryStrToDate(DBEdit5.text().toStdString(), bis)) return;
  if (sammeln(bis) == 0) verwerfen();
  checkcontrols();
}

void TA21::BitBtn7Click() {
  verwerfen();
  neue_liste();
  checkcontrols();
}

// The discard comes first, so the step starts from a stored record and not from the unsaved one.
// Filter and locks are then set for the record reached; BitBtn5Click() and BitBtn6Click() follow
// the same order.
void TA21::BitBtn4Click() {
  verwerfen();
  if (!B1->DZL_ST.Bof()) B1->DZL_ST.Prior();
  DBEdit1Change();
  checkcontrols();
}

void TA21::BitBtn5Click() {
  verwerfen();
  if (!B1->DZL_ST.Eof()) B1->DZL_ST.Next();
  DBEdit1Change();
  checkcontrols();
}

void TA21::BitBtn6Click() {
  verwerfen();
  B1->DZL_ST.Last();
  DBEdit1Change();
  checkcontrols();
}

void TA21::BitBtn1Click() {
  verwerfen();
  // TA22 moves the shared table, so the record chosen there is current on return and the filter
  // has to follow.
  zeige_modal<TA22>();
  DBEdit1Change();
  checkcontrols();
}

void TA21::DBGrid1DblClick() { zeige_modal<TA23>(); }

void TA21::MinusClick() {
  // Its payment becomes due again (the table's delete rule).
  if (!B1->DZL.IsEmpty()) B1->DZL.Delete();
}

// Letterhead and stamp apply to the covering letters, so they are hidden when no letters are
// wanted. Their checked state survives.
void TA21::CheckBox1Click() {
  const bool brief = CheckBox1.isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{&SpeedButton1, &SpeedButton2, &SpeedButton3, &CheckBox2})
    w->setVisible(brief);
}

// Has to run after each step that may start, store or discard a list, since the locks are set here
// and do not follow the table by themselves.
void TA21::checkcontrols() {
  const bool offen = neu();
  DBEdit5.setEnabled(offen);
  DBEdit3.setEnabled(offen);
  DBGrid1.SetOptions(offen ? DBGrid1.Options() | dgEditing : DBGrid1.Options() & ~dgEditing);
  DBGrid1.setToolTip(offen ? qs(grid_hint) : QString());
}

// With a height of 520 the grid gets 520 - 100 - 28 - 24 = 368 and ends at 468; the buttons stand
// from 480 to 508, 12 pixels from the lower edge. The lower limits keep the grid from vanishing in
// a tiny window.
void TA21::formset() {
  const int h = 28;
  DBGrid1.setGeometry(8, 100, std::max(100, width() - 16), std::max(60, height() - 100 - h - 24));
  const int y = DBGrid1.y() + DBGrid1.height() + 12;
  BitBtn20.setGeometry(width() / 3 - 50, y, 100, h);
  BitBtn3.setGeometry(2 * width() / 3 - 50, y, 100, h);
  spaltenbreiten();
}

void TA21::spaltenbreiten() {
  const int client = DBGrid1.View().viewport()->width();
  std::vector<TColumn> spalten = DBGrid1.Columns();
  if (client > 540) {
    // The shares add up to 63: for a viewport of 644 the first column gets 630 * 12 / 63 - 1 = 119
    // and the third 79. A viewport of 540 or less skips this step.
    const int anteile[] = {12, 12, 8, 10, 9, 12};
    for (size_t i = 0; i < spalten.size() && i < 6; ++i) spalten[i].Width = (client - 14) * anteile[i] / 63 - 1;
  }
  mainwindow::titel_schuetzen(DBGrid1, spalten);
  DBGrid1.SetColumns(spalten);
}

bool TA21::eventFilter(QObject* watched, QEvent* event) {
  // The grid's viewport takes its width after the form's resize.
  if (watched == DBGrid1.View().viewport() && event->type() == QEvent::Resize) spaltenbreiten();
  // The event is passed on to the base class; swallowing it would keep the viewport from handling
  // its own resize.
  return TForm::eventFilter(watched, event);
}

int TA21::briefkopf() const {
  const int id = briefkoepfe_.checkedId();
  // checkedId() is -1 when no button is checked; letterhead 1 then applies.
  return id > 0 ? id : 1;
}

// An entry in edit goes to the table first, so the print and the marking see it. The record itself
// is posted after printing, inside the transaction that flags the payments.
void TA21::BitBtn20Click() {
  TVDRTable& st = B1->DZL_ST;
  if (st.IsEmpty() && !neu()) return;
  if (bearbeitet(B1->DZL)) B1->DZL.Post();
  printzl();
  const std::string nummer = st.FieldByName("Nummer").AsString();
  payments::auswahl<payments::zl_eintrag> eintraege;
  {
    // The list is stored and its payments flagged together, also when its
    // print was cancelled: it can be printed again.
    data::write_transaction transaktion(C1->transaction_database());
    if (bearbeitet(st)) st.Post();
    eintraege = payments::liste_markieren(*C1, nummer);
    transaktion.commit();
  }
  B1->refresh("EKZ");
  // Letters follow the commit and go to the cheque entries returned as frei, so a payment that was
  // left out gets no letter.
  if (CheckBox1.isChecked())
    for (const payments::zl_eintrag& e : eintraege.frei)
      if (payments::ist_scheck(e.art)) printanschreiben(e);
  checkcontrols();
  if (const std::string text = payments::nicht_gelistet(eintraege); !text.empty()) MessageDlg(text, mtWarning, mbOK);
}

void TA21::printzl() {
  if (C1->drnf()) {
    PrintDialog1.Copies = 1;
    if (!report::run_printer_dialog(PrintDialog1)) return;
  }
  const TVDRTable& st = B1->DZL_ST;
  ReportWorks1.Destination = dPrinter;
  payments::drucke_zahlungsliste(ReportWorks1, st.FieldByName("Datum").AsDateTime(),
                                 payments::zl_auswahl(*C1, st.FieldByName("Nummer").AsString()).frei);
  ReportWorks1.Destination = dPreview;
}

// Called once per cheque entry: if drnf() holds each time, three cheques bring up the dialog three
// times, and cancelling skips that one letter.
void TA21::printanschreiben(const payments::zl_eintrag& e) {
  if (C1->drnf()) {
    PrintDialog1.Copies = 1;
    if (!report::run_printer_dialog(PrintDialog1)) return;
  }
  ReportWorks1.Destination = dPrinter;
  payments::drucke_anschreiben(ReportWorks1, B1->DZL_ST.FieldByName("Datum").AsDateTime(), e, briefkopf(),
                               CheckBox2.isChecked());
  ReportWorks1.Destination = dPreview;
}

// -------------------------------------------------------------------- TA22

TA22::TA22() {
  SetName("A22");
  SetCaption("Zahlungslisten");
  SetClientSize(300, 360);
  DBGrid1.setParent(this);
  DBGrid1.setGeometry(8, 8, 284, 300);
  // Shares its table with TA21, so the selected row is the list shown there after OK.
  DBGrid1.SetDataSource(&B1->DZL_STsource);
  DBGrid1.SetColumns(payments::spalten({"Nummer", "Datum"}));
  DBGrid1.SetOptions(dgRowSelect);
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(110, 320, 80, 28);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  ApplyProgramLook();
}

// -------------------------------------------------------------------- TA23

TA23::TA23() {
  SetName("A23");
  SetCaption("Zahlungslisten - Einzelheiten");
  payments::einzelheiten_aufbauen(*this,
                                  {{&Label1, "Kontonummer", &DBEdit1, "Konto"},
                                   {&Label2, "Bankleitzahl/ Bank", &DBEdit2, "Bank"},
                                   {&Label3, "Betrag", &DBEdit3, "Betrag"},
                                   {&Label4, "Verwendungszweck", &DBEdit4, "Verwendung"}},
                                  B1->DZLsource, DBNavigator1, BitBtn1, [this] { BitBtn1Click(); }, BitBtn2,
                                  [this] { BitBtn2Click(); });
  ApplyProgramLook();
}

void TA23::BitBtn1Click() { payments::einzelheit_loeschen(*this, B1->DZL); }

void TA23::BitBtn2Click() {
  // Posts the entry alone and not the list, which stays new if it was; closing TA21 without
  // printing then still discards both.
  if (bearbeitet(B1->DZL)) B1->DZL.Post();
  SetModalResult(mrOk);
}
