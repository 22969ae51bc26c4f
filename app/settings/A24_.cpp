/*
 * Drives one booking list from draft to export. FormShow appends a draft row to the shared list
 * table and fills the list through makeDPN; option changes pass through checkcontrols, which
 * stores the options in Art and builds the rows again. exportieren writes the file, has stempeln
 * mark the booked documents during that step, and then locks the window with nur_lesen. The flag
 * alldisabled separates a list still being worked on from a saved one, and createinprocess keeps
 * FormShow's own settings from starting a rebuild. Leaving a draft that was never posted deletes
 * its rows through verwerfen.
 */
#include "app/settings/A24_.h"

#include <algorithm>

#include <QRegularExpressionValidator>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/DurableWrite.h"
#include "app/data/D1_.h"
#include "app/data/SessionPort.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/Spaltentitel.h"
#include "app/payments/Laufabschluss.h"
#include "app/settings/A26_.h"
#include "app/settings/A27_.h"
#include "app/settings/Buchungsdatei.h"
#include "app/settings/Buchungslauf.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace settings {
std::string datei_fehler(const std::string& name) { return "Die Datei " + name + " konnte nicht erzeugt werden!"; }
}  // namespace settings

namespace {

// Posted instead of calling schliessen directly: the handler that found the list empty finishes
// first, and the window closes or locks only when the message is taken from the queue.
constexpr unsigned msg_schliessen = WM_USER + 1;
constexpr int druckart_korrespondenz = 1;
constexpr const char* grid_hint = "Doppelklick für Bearbeitung";
constexpr const char* drucker = "Drucker";
// The two lowest bits of Art hold the tax method. Neither bit set means Sollversteuerung, and
// bit_ea takes precedence over bit_ist when the controls are set from a stored value.
constexpr int bit_ist = 1, bit_ea = 2;
// Target items of "Zielsystem".
constexpr int ziel_v2 = 0, ziel_v1 = 1, ziel_druck = 2;

// The source table of each document kind, by DPN.Art.
constexpr const auto& belegtabellen = settings::kBelegtabellen;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A freshly appended row counts as being edited, so callers neither call Edit on a draft nor skip
// its Post.
bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }

// Whether the list's stamps were committed: only then is a document of it
// stamped with its number.
bool gestempelt(const std::string& nummer) {
  // The number goes into the SQL text as it is, so only plain digits may pass. The empty string
  // needs its own test because all_of is true for it.
  if (nummer.empty() || !std::ranges::all_of(nummer, [](char c) { return c >= '0' && c <= '9'; })) return false;
  for (const char* tabelle : belegtabellen) {
    // An entry with an empty name has no table to query and would leave the FROM clause
    // incomplete.
    if (*tabelle == '\0') continue;
    const auto q = data::company_query(std::string("SELECT COUNT(*) FROM ") + tabelle + " WHERE pn=" + nummer);
    q->Open();
    // One stamped document is proof enough, since stempeln sets the stamps of a list in a single
    // transaction: either all of them were committed or none.
    if (!q->Eof() && q->Fields()[0].AsInteger() > 0) return true;
  }
  return false;
}

// An export ended between the list's stamps and its file is finished before
// the window shows the lists; one ended before its stamps loses its draft.
void unterbrochene_exporte_abschliessen() {
  // A write error here is only reported, so the window still opens; other exceptions pass on to
  // the caller.
  try {
    payments::laeufe_nachholen("dpn_st", gestempelt);
  } catch (const EWriteError& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
  }
}

// Nearly everything below works on the current row of this shared table. Which list the window
// shows therefore depends on its cursor, and moving the cursor changes what nummer() returns.
TVDRTable& liste() { return B1->DPN_ST; }

}  // namespace

// Sets up the controls and their handlers only; the booking list itself is not built before
// FormShow. The later steps depend on each other: the currencies must be filled in before
// ComboBox4Change reads the factors, and formset needs the grid's columns to be in place.
TA24::TA24() {
  A24 = this;
  SetName("A24");
  SetCaption("Primanote");
  SetClientSize(960, 620);
  // The controls are members and not heap objects. Each leaves its parent when its own destructor
  // runs, which happens before the window's base class would delete its remaining children.
  for (QWidget* w : std::initializer_list<QWidget*>{&GroupBox1, &GroupBox2, &GroupBox3, &GroupBox4, &GroupBox5,
                                                    &Label1, &DBEdit1, &RadioGroup1, &CheckBox4, &CheckBox6,
                                                    &DBGrid1, &BitBtn1, &BitBtn2, &BitBtn4, &BitBtn5, &BitBtn20,
                                                    &BitBtn3})
    w->setParent(this);
  ReportWorks1.setParent(this);
  ReportWorks1.hide();
  Label1.setText("Nummer");
  Label1.setGeometry(8, 10, 60, 18);
  DBEdit1.setGeometry(70, 8, 80, 22);
  DBEdit1.SetDataSource(&B1->DPN_STsource);
  DBEdit1.SetDataField("Nummer");
  DBEdit1.SetReadOnly(true);
  BitBtn1.setText("Liste...");
  BitBtn1.setToolTip("Zeigt Liste der Primanota");
  BitBtn1.setGeometry(158, 7, 70, 24);
  const std::pair<QPushButton*, const char*> schritte[] = {{&BitBtn2, "Eine Buchungsliste zurück"},
                                                          {&BitBtn4, "Eine Buchungsliste vorwärts"},
                                                          {&BitBtn5, "Letzte gespeicherte Buchungsliste"}};
  const char* zeichen[] = {"<", ">", ">|"};
  for (int i = 0; i < 3; ++i) {
    schritte[i].first->setText(zeichen[i]);
    schritte[i].first->setToolTip(qs(schritte[i].second));
    schritte[i].first->setGeometry(234 + i * 34, 7, 30, 24);
  }

  GroupBox1.setTitle("Einsetzen");
  GroupBox1.setGeometry(8, 38, 250, 100);
  Label2.setParent(&GroupBox1);
  Label2.setText("Buchungsdatum");
  Label2.setGeometry(8, 22, 120, 18);
  DBEdit3.setParent(&GroupBox1);
  DBEdit3.setGeometry(130, 20, 110, 22);
  DBEdit3.SetDataSource(&B1->DPN_STsource);
  DBEdit3.SetDataField("Datum");
  Label3.setParent(&GroupBox1);
  Label3.setText("Start mit Beleg Nr.");
  Label3.setGeometry(8, 48, 120, 18);
  Edit2.setParent(&GroupBox1);
  Edit2.setGeometry(130, 46, 110, 22);
  // The pattern also accepts an empty field, so editingFinished still fires for it; checkcontrols
  // then starts at 1.
  Edit2.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &Edit2));
  CheckBox5.setParent(&GroupBox1);
  CheckBox5.setText("Nur diese Belegnummer");
  CheckBox5.setGeometry(8, 72, 230, 20);

  GroupBox2.setTitle("Erfassen");
  GroupBox2.setGeometry(266, 38, 150, 100);
  const std::pair<QCheckBox*, const char*> arten[] = {
      {&CheckBox1, "Rechnungen"}, {&CheckBox2, "Zahlungen"}, {&CheckBox3, "Lagervorgänge"}};
  for (int i = 0; i < 3; ++i) {
    arten[i].first->setParent(&GroupBox2);
    arten[i].first->setText(qs(arten[i].second));
    arten[i].first->setGeometry(8, 20 + i * 24, 130, 20);
    arten[i].first->setChecked(true);
  }
  GroupBox3.setTitle("Verfahren");
  GroupBox3.setGeometry(424, 38, 190, 100);
  const std::pair<QRadioButton*, const char*> verfahren[] = {{&RadioButton1, "Sollversteuerung"},
                                                            {&RadioButton2, "Istversteuerung"},
                                                            {&RadioButton3, "Einnahmen / Ausgaben"}};
  for (int i = 0; i < 3; ++i) {
    verfahren[i].first->setParent(&GroupBox3);
    verfahren[i].first->setText(qs(verfahren[i].second));
    verfahren[i].first->setGeometry(8, 20 + i * 24, 170, 20);
  }
  RadioButton1.setChecked(true);
  GroupBox4.setTitle("Zieldatei (Dateiname mit vollst. Pfad )");
  DBEdit2.setParent(&GroupBox4);
  DBEdit2.SetDataSource(&B1->DPN_STsource);
  DBEdit2.SetDataField("Zielpfad");
  RadioGroup1.setTitle("Zielsystem");
  RadioGroup1.setze_eintraege({"QM17 v2 (->)", "QM17 v1", "Liste drucken"});
  GroupBox5.setTitle("Währung");
  ComboBox4.setParent(&GroupBox5);
  CheckBox4.setText("Belege drucken");
  CheckBox6.setText("Nach Datum sortieren");

  DBGrid1.SetDataSource(&B1->DPNsource);
  // The order of these columns is also the order of the width shares in formset; a column added or
  // moved here needs the same change there.
  const std::pair<const char*, const char*> spalten[] = {
      {"BeDatum", "Belegdatum"}, {"Beleg", "Beleg"},       {"Soll", "Soll"},
      {"Haben", "Haben"},        {"KAKS", "Erfolgsrechnung"}, {"BetragN", "Nettobetrag"},
      {"BetragB", "Bruttobetrag"}, {"UStSatz", "USt-Satz"}, {"UStBetrag", "USt"},
      {"Kommentar", "Kommentar"}};
  std::vector<TColumn> columns;
  for (const auto& [feld, titel] : spalten) {
    TColumn c;
    c.FieldName = feld;
    c.Title = titel;
    columns.push_back(std::move(c));
  }
  mainwindow::titel_schuetzen(DBGrid1, columns);
  DBGrid1.SetColumns(std::move(columns));
  DBGrid1.setContextMenuPolicy(Qt::ActionsContextMenu);
  Datensatzloeschen1 = new QAction(qs("Datensatz löschen"), &DBGrid1);
  DBGrid1.addAction(Datensatzloeschen1);
  BitBtn20.setText("Datei erzeugen");
  BitBtn20.setDefault(true);
  BitBtn3.setText(qs("&Schließen"));

  const auto verbinde = [this](QPushButton& b, void (TA24::*handler)()) {
    connect(&b, &QPushButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  verbinde(BitBtn1, &TA24::BitBtn1Click);
  verbinde(BitBtn2, &TA24::BitBtn2Click);
  verbinde(BitBtn4, &TA24::BitBtn4Click);
  verbinde(BitBtn5, &TA24::BitBtn5Click);
  verbinde(BitBtn20, &TA24::BitBtn20Click);
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { Close(); });
  // The signal clicked comes from the user only, not from setChecked. That lets setcontrols and
  // checkcontrols set these buttons without starting another rebuild; toggled would call back into
  // them.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&RadioButton1, &RadioButton2, &RadioButton3,
                                                                    &CheckBox1, &CheckBox2, &CheckBox3, &CheckBox5})
    connect(b, &QAbstractButton::clicked, this, [this] { ui::guarded([this] { checkcontrols(); }); });
  for (QLineEdit* e : std::initializer_list<QLineEdit*>{&Edit2, &DBEdit3})
    connect(e, &QLineEdit::editingFinished, this, [this] { ui::guarded([this] { checkcontrols(); }); });
  RadioGroup1.OnClick = [this] { RadioGroup1Click(); };
  // activated is not emitted when code changes the selection, which is why the constructor calls
  // ComboBox4Change itself once the box is filled.
  connect(&ComboBox4, &QComboBox::activated, this, [this] { ui::guarded([this] { ComboBox4Change(); }); });
  connect(Datensatzloeschen1, &QAction::triggered, this, [this] { ui::guarded([this] { Datensatzloeschen1Click(); }); });
  DBGrid1.OnDblClick = [this] { DBGrid1DblClick(); };
  OnMessage(msg_schliessen, [this](TMessage&) { schliessen(); });

  payments::waehrungen_fuellen(*C1, ComboBox4, faktoren_);
  ComboBox4Change();
  RadioGroup1.SetItemIndex(ziel_v2);
  C1->getsetprinter(druckart_korrespondenz, "");
  ApplyProgramLook();
  formset();
}

TA24::~TA24() {
  // A window created later may have put itself into A24 already; its pointer must survive the end
  // of this one.
  if (A24 == this) A24 = nullptr;
}

// True from the Append in FormShow until the row is first posted or cancelled. verwerfen and
// schliessen rely on it to leave posted lists alone.
bool TA24::neu() const { return liste().State() == dsInsert; }

int TA24::nummer() const { return liste().FieldByName("Nummer").AsInteger(); }

// Keeps the navigation buttons from throwing a draft away when there is no saved list to go to.
// COUNT returns one row even for an empty table, so the first field can be read without an Eof
// test.
bool TA24::gespeicherte_liste() const {
  const auto q = data::company_query("SELECT COUNT(*) FROM dpn_st");
  q->Open();
  return q->Fields()[0].AsInteger() > 0;
}

// The rows are computed first and then stored in place of the list's previous ones, so changes
// made by hand in the grid do not outlast a rebuild. The grid is refreshed before the notice, and
// the user sees the new list behind it. The returned counter is 0 when nothing was booked; both
// callers answer that by posting msg_schliessen.
int TA24::makeDPN(int liste_nr, int optionen, TDateTime datum, int start, bool nur_diese) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(*C1, liste_nr, optionen, datum, start, nur_diese);
  settings::dpn_ersetzen(*C1, liste_nr, e.zeilen);
  B1->refresh("DPN");
  if (!e.offen.empty()) MessageDlg(settings::offen_meldung(e.offen), mtInformation, mbOK);
  return e.beleg;
}

// Unfinished exports are settled before the next list number is fetched, so the new draft starts
// from a settled list table. The draft row stays in insert state at the end of this method, which
// is what neu() tests.
void TA24::FormShow() {
  unterbrochene_exporte_abschliessen();
  createinprocess = true;
  alldisabled = false;
  DBGrid1.SetOptions(DBGrid1.Options() | dgEditing);
  DBGrid1.setToolTip(qs(grid_hint));
  int optionen = 0, letzter = 0;
  // optionen and letzter are filled by the call. The new list starts one voucher after the last:
  // with letzter at 120, the field shows 121 and makeDPN begins there.
  const int nr = C1->DPNgetnextnr(optionen, letzter);
  Edit2.setText(QString::number(letzter + 1));
  TVDRTable& st = liste();
  st.Append();
  st.FieldByName("Datum").SetAsDateTime(Date());
  st.FieldByName("Nummer").SetAsInteger(nr);
  st.FieldByName("Art").SetAsInteger(optionen);
  art = optionen;
  // The target has to be selected before zielpfad_setzen, which reads the radio group to choose
  // between the printer and a file path. createinprocess makes RadioGroup1Click ignore the
  // selection made here.
  if (optionen & settings::kDpnQm17v2)
    RadioGroup1.SetItemIndex(ziel_v2);
  else if (optionen & settings::kDpnQm17v1)
    RadioGroup1.SetItemIndex(ziel_v1);
  else if (optionen & settings::kDpnDrucken)
    RadioGroup1.SetItemIndex(ziel_druck);
  zielpfad_setzen();
  B1->refresh("DPN");
  if (makeDPN(nr, optionen, Date(), letzter + 1, CheckBox5.isChecked()) == 0) PostMessage(this, msg_schliessen, 0);
  setcontrols();
  createinprocess = false;
}

// Closing an unposted draft removes its rows as well; for a posted list verwerfen returns at once.
void TA24::FormClose(TCloseAction&) { verwerfen(); }

// Writes into the current row, so that row must already be in insert or edit state: FormShow has
// just appended it, and RadioGroup1Click calls Edit first.
void TA24::zielpfad_setzen() {
  TVDRTable& st = liste();
  if (RadioGroup1.ItemIndex() == ziel_druck) {
    st.FieldByName("Zielpfad").SetAsString(drucker);
    return;
  }
  std::string pfad = C1->getqm17path();
  // With the folder /daten and list 17 the path becomes /daten/ZR17.TXT. Without a folder it stays
  // empty, which exportieren refuses for the v1 target.
  if (!pfad.empty()) pfad += "/ZR" + std::to_string(nummer()) + ".TXT";
  st.FieldByName("Zielpfad").SetAsString(pfad);
}

// Matches the button text and the enabled controls to the current choice. Printing needs no file
// path, and Einnahmen / Ausgaben takes payments only, so invoices and stock movements are switched
// off.
void TA24::beschriftung() {
  const bool drucken = RadioGroup1.ItemIndex() == ziel_druck;
  BitBtn20.setText(drucken ? "Drucken" : "Datei erzeugen");
  DBEdit2.setEnabled(!drucken);
  const bool ea = RadioButton3.isChecked();
  CheckBox1.setEnabled(!ea);
  CheckBox3.setEnabled(!ea);
}

// The reverse of checkcontrols: reads Art from the current list row and sets the controls to
// match, without writing anything. It must run after each move to another list, or the controls
// would still describe the previous one.
void TA24::setcontrols() {
  B1->DPN.First();
  art = liste().FieldByName("Art").AsInteger();
  const bool ea = (art & bit_ea) != 0;
  RadioButton3.setChecked(ea);
  RadioButton2.setChecked(!ea && (art & bit_ist));
  RadioButton1.setChecked(!ea && !(art & bit_ist));
  CheckBox1.setChecked((art & settings::kDpnRechnungen) && !ea);
  // Einnahmen / Ausgaben always shows payments as selected, even if the payment bit is missing
  // from the stored value, and clears the other two kinds.
  CheckBox2.setChecked((art & settings::kDpnZahlungen) || ea);
  CheckBox3.setChecked((art & settings::kDpnLager) && !ea);
  if (art & settings::kDpnQm17v1)
    RadioGroup1.SetItemIndex(ziel_v1);
  else if (art & settings::kDpnQm17v2)
    RadioGroup1.SetItemIndex(ziel_v2);
  else if (art & settings::kDpnDrucken)
    RadioGroup1.SetItemIndex(ziel_druck);
  else
    RadioGroup1.SetItemIndex(ziel_v2);
  beschriftung();
}

// Turns the controls into an Art value, stores it in the list row and rebuilds the rows. This
// posts a draft, so from the first option change on neu() is false.
void TA24::checkcontrols() {
  // On a read-only list the click has already changed the control; setting everything from the
  // stored Art again takes that change back.
  if (alldisabled) {
    setcontrols();
    return;
  }
  art = RadioButton2.isChecked() ? bit_ist : RadioButton3.isChecked() ? bit_ea : 0;
  if (RadioButton3.isChecked()) {
    CheckBox1.setChecked(false);
    CheckBox3.setChecked(false);
  }
  // Each flag is added at most once to a value that starts with only the method bits, so adding
  // gives the same result as setting bits.
  if (CheckBox1.isChecked()) art += settings::kDpnRechnungen;
  if (CheckBox2.isChecked()) art += settings::kDpnZahlungen;
  if (CheckBox3.isChecked()) art += settings::kDpnLager;
  // Indexed by the radio item, so the order must follow ziel_v2, ziel_v1 and ziel_druck. With no
  // item selected the index is negative and no target bit is added.
  constexpr int ziele[] = {settings::kDpnQm17v2, settings::kDpnQm17v1, settings::kDpnDrucken};
  if (RadioGroup1.ItemIndex() >= 0) art += ziele[RadioGroup1.ItemIndex()];
  beschriftung();
  TVDRTable& st = liste();
  if (!bearbeitet(st)) st.Edit();
  st.FieldByName("Art").SetAsInteger(art);
  st.Post();
  int start = 1;
  // Digits alone do not guarantee a usable number: an empty field or one too large for int fails
  // to convert, and numbering then starts at 1.
  if (!TryStrToInt(Edit2.text().toStdString(), start)) start = 1;
  if (makeDPN(nummer(), art, st.FieldByName("Datum").AsDateTime(), start, CheckBox5.isChecked()) == 0)
    PostMessage(this, msg_schliessen, 0);
}

// Handles the message posted after an empty build. An unposted empty draft is cancelled, which
// leaves the table on a saved list if there is one. With no list at all the window closes;
// otherwise it stays open and shows the current list read-only.
void TA24::schliessen() {
  if (B1->DPN.IsEmpty() && neu()) liste().Cancel();
  if (liste().IsEmpty()) {
    Close();
    return;
  }
  nur_lesen();
}

// Sets the flag that the other handlers test before they edit, delete, rebuild or stamp.
// setcontrols comes last because callers have often just moved to another list.
void TA24::nur_lesen() {
  alldisabled = true;
  DBGrid1.SetOptions(DBGrid1.Options() & ~dgEditing);
  DBGrid1.setToolTip(QString());
  setcontrols();
}

void TA24::verwerfen() {
  if (!neu()) return;
  {
    data::write_transaction transaktion(C1->transaction_database());
    // The rows must go while the draft is still the current row: after Cancel, nummer() would
    // return the number of another list and its rows would be deleted instead.
    data::company_query("DELETE FROM dpn WHERE nummer=" + vdr::sql_integer_literal(nummer()))->ExecSQL();
    transaktion.commit();
  }
  liste().Cancel();
  B1->refresh("DPN");
}

void TA24::RadioGroup1Click() {
  if (createinprocess) return;
  checkcontrols();
  TVDRTable& st = liste();
  // checkcontrols has normally posted the row by now, so it is opened again for the path. A row
  // that was already being edited is left in that state for whoever began the edit.
  const bool begonnen = !bearbeitet(st);
  if (begonnen) st.Edit();
  zielpfad_setzen();
  if (begonnen) st.Post();
}

void TA24::ComboBox4Change() {
  const int index = ComboBox4.currentIndex();
  // The index is -1 while nothing is selected. It is used directly on faktoren_, so the box and
  // the vector must keep the same order.
  if (index < 0 || index >= static_cast<int>(faktoren_.size())) return;
  waehrung = ComboBox4.currentText().toStdString();
  // The factor applies to output only: it is passed on for the booking file and multiplied in
  // printliste, while the amounts stored in dpn stay as they are.
  waehrungsfaktor = faktoren_[static_cast<size_t>(index)].Faktor;
  B1->refresh("DPN");
}

// The draft is discarded before the dialog opens, so no unposted row is in the table during the
// selection. Whatever list is current afterwards is shown read-only.
void TA24::BitBtn1Click() {
  if (!gespeicherte_liste()) return;
  verwerfen();
  auto auswahl = CreateForm<TA27>();
  if (Sizes != nullptr) Sizes->sset(*auswahl);
  auswahl->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*auswahl);
  nur_lesen();
}

void TA24::BitBtn2Click() {
  if (!gespeicherte_liste()) return;
  // Comes before the move because it deletes by the current number, which must still be the
  // draft's.
  verwerfen();
  if (!liste().Bof()) liste().Prior();
  nur_lesen();
}

void TA24::BitBtn4Click() {
  if (!gespeicherte_liste()) return;
  verwerfen();
  if (!liste().Eof()) liste().Next();
  nur_lesen();
}

void TA24::BitBtn5Click() {
  if (!gespeicherte_liste()) return;
  verwerfen();
  liste().Last();
  nur_lesen();
}

void TA24::DBGrid1DblClick() {
  if (alldisabled || B1->DPN.IsEmpty()) return;
  auto dialog = CreateForm<TA26>();
  if (Sizes != nullptr) Sizes->sset(*dialog);
  dialog->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*dialog);
}

// Removes the booking row and not the document behind it. Since stempeln goes by the rows in dpn,
// a document with no row left is not stamped. The next rebuild can bring the row back.
void TA24::Datensatzloeschen1Click() {
  if (alldisabled || B1->DPN.IsEmpty()) return;
  B1->DPN.Delete();
}

// Printing neither stamps documents nor locks the list. With no target selected the v2 export
// runs.
void TA24::BitBtn20Click() {
  switch (RadioGroup1.ItemIndex()) {
    case ziel_druck: printliste(); return;
    case ziel_v1: exportieren(false); return;
    default: exportieren(true); return;
  }
}

// The order matters: post the draft, check it, compute the lines, save pending changes, then stamp
// and place the file. Each early return leaves the list open for changes, and only a completed
// export reaches nur_lesen. The v2 target skips the checks for an empty list and a missing path.
void TA24::exportieren(bool v2) {
  TVDRTable& st = liste();
  if (bearbeitet(st)) st.Post();
  const std::string pfad = st.FieldByName("Zielpfad").AsString();
  if (!v2) {
    if (B1->DPN.IsEmpty()) {
      MessageDlg(settings::kListeLeer, mtInformation, mbOK);
      return;
    }
    if (pfad.empty()) {
      MessageDlg(settings::kKeinDateiname, mtError, mbOK);
      return;
    }
  }
  // Documents a later list already took to the bookkeeping would go there
  // twice: the user decides.
  if (!alldisabled) {
    const settings::fremde_stempel stempel = settings::bereits_gestempelt(nummer());
    if (stempel.belege > 0 &&
        MessageDlg(settings::doppelexport_frage(stempel), mtWarning, mbYes | mbNo, 0) != mrYes)
      return;
  }
  const std::vector<std::string> zeilen =
      settings::buchungsdatei_zeilen(nummer(), CheckBox6.isChecked(), waehrungsfaktor);
  // In memory mode the list is in the company file before its draft is:
  // the next opening finds every draft's list.
  try {
    data::write_back_changes(*C1);
  } catch (const EWriteError& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
    return;
  }
  // Stamping runs inside the call that places the file, so the two belong to one step. Exporting a
  // read-only list writes its file again without touching the stamps.
  if (!settings::buchungsdatei_ablegen(pfad, nummer(), zeilen, [this] {
        if (!alldisabled) stempeln();
      })) {
    MessageDlg(settings::datei_fehler(pfad), mtError, mbOK);
    return;
  }
  // An empty list has nothing to put on the server.
  bool auf_server = true;
  if (v2 && !zeilen.empty()) {
    data::company_session* sitzung = data::running_session();
    // A missing session counts as a failed transfer. That only adds a warning at the end, because
    // the file and the stamps are already in place.
    auf_server = sitzung != nullptr && sitzung->bringebuchungen(nummer(), zeilen);
  }
  MessageDlg(settings::kDateiErzeugt, mtInformation, mbOK);
  if (!auf_server) MessageDlg(settings::kServerFehler, mtWarning, mbOK);
  if (CheckBox4.isChecked()) printbelege();
  nur_lesen();
}

// Writes the list number into pn of each document the list refers to. For list 17, a row whose
// Referenz is 1012 sets pn=17 where nr=1012, in the table that its Art selects. A document with
// several rows is updated more than once with the same value.
void TA24::stempeln() {
  const std::string nr = vdr::sql_integer_literal(nummer());
  {
    data::write_transaction transaktion(C1->transaction_database());
    const auto q = data::company_query("SELECT art, referenz FROM dpn WHERE nummer=" + nr);
    for (q->Open(); !q->Eof(); q->Next()) {
      const int a = q->FieldByName("Art").AsInteger();
      // Art is used as an index into belegtabellen, so values outside the document kinds must be
      // skipped first.
      if (a < settings::kDpnVerkauf || a > settings::kDpnInventur) continue;
      data::company_query(std::string("UPDATE ") + belegtabellen[a] + " SET pn=" + nr + " WHERE nr=" +
                          vdr::sql_integer_literal(q->FieldByName("Referenz").AsInteger()))
          ->ExecSQL();
    }
    // In memory mode the stamps reach the company file before the file goes
    // into place; a failure there undoes them in memory too.
    data::write_back_changes(*C1);
    transaktion.commit();
  }
  // Done after the commit, so that the shared tables show the new stamps.
  for (const char* t : {"VKRECH", "EKRECH", "VKZST", "EKZ", "L_S", "L_V", "DINV_ST"}) B1->refresh(t);
}

// Places the lower controls upwards from the bottom edge and gives the grid what is left, at least
// 60 high. At a height of 620, unten is 614, the target group starts at 514, and the grid runs
// from 146 for 356 down to 502, leaving a gap of 12.
void TA24::formset() {
  const int w = 130, h = 28;
  const int unten = height() - 6;
  RadioGroup1.setGeometry(8, unten - 100, 170, 100);
  GroupBox4.setGeometry(186, unten - 100, 380, 56);
  DBEdit2.setGeometry(8, 24, 364, 22);
  GroupBox5.setGeometry(574, unten - 56, 130, 56);
  ComboBox4.setGeometry(8, 24, 114, 22);
  CheckBox4.setGeometry(574, unten - 100, 150, 20);
  CheckBox6.setGeometry(574, unten - 78, 170, 20);
  BitBtn20.setGeometry(width() - w - 8, unten - 2 * h - 8, w, h);
  BitBtn3.setGeometry(width() - w - 8, unten - h, w, h);
  DBGrid1.setGeometry(8, 146, width() - 16, std::max(60, unten - 100 - 12 - 146));
  const int breite = DBGrid1.ClientWidth();
  if (breite > 600) {
    std::vector<TColumn> spalten = DBGrid1.Columns();
    constexpr int anteile[] = {4, 4, 4, 4, 5, 4, 4, 3, 4, 11};
    // 47 is the sum of the ten shares, so changing one share means changing the total too.
    // Kommentar, the last column, gets the largest. In a narrow grid the widths stay as they were.
    for (size_t i = 0; i < spalten.size() && i < 10; ++i) spalten[i].Width = gw(breite - 14, 47, anteile[i]);
    mainwindow::titel_schuetzen(DBGrid1, spalten);
    DBGrid1.SetColumns(spalten);
  }
}
