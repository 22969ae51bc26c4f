/*
 * Handles the DTAUS window for payment runs and the dialog for a run's single items. A new run is
 * a row of B1->DTA_ST held in insert state while its gathered items already sit in the table dta,
 * so leaving it unfinished has to remove both. The controls work on the current row of that shared
 * table, and each change to a new run's kind, bank or due date gathers its items again. Producing
 * the file composes the content first, then stores the run, then writes and books, and prints
 * last. TA16 edits the same B1->DTA rows that the grid shows.
 */
#include "app/payments/A15_.h"

#include <filesystem>
#include <map>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/SessionPort.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/A18_.h"
#include "app/payments/DtausAbschluss.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/ZvListe.h"
#include "app/report/DocumentOutput.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace {

// These values are stored in the run's Art field and are also the values behind the two entries of
// DBRadioGroup1, so changing one would make stored runs show no matching kind.
constexpr int art_lastschrift = payments::kDtausLastschriften, art_ueberweisung = 51;
// Payment kinds gathered: receipts by direct debit, transfers from bank 1
// or bank 2.
constexpr int zahlung_lastschrift = 5, ueberweisung_bank1 = 2, ueberweisung_bank2 = 6;
constexpr unsigned msg_schliessen = WM_USER + 1;
constexpr int druckart_korrespondenz = 1;
// Added to today's date for the default due date: a run started on the 10th gathers payments due
// up to the 13th.
constexpr int faellig_in_tagen = 3;
// DBEdit1Change reacts only to a number of exactly this length.
constexpr int laenge_nummer = 8;
constexpr const char* volume_vorgabe = "        #1";
constexpr const char* grid_hint = "Doppelklick für Bearbeitung";
constexpr const char* diskettendatei = "DTAUS0";

// Settings of the company and its banks.
constexpr int e_name1 = 1, e_name2 = 2, e_ort = 5, e_konto1 = 10, e_blz1 = 11, e_bank1 = 12, e_konto2 = 15,
              e_blz2 = 16, e_bank2 = 17;

// The default date is evaluated at each call, so a window left open past midnight still asks with
// the current time. Callers pass a run's own date where the value has to match that run.
std::string einstellung(int art, TDateTime ab = Now()) { return C1->geteinstellungstr(art, 0, ab); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Tells whether a row holds changes not yet stored. Post is called only when this is true.
bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }

TVDRTable& lauf() { return B1->DTA_ST; }

}  // namespace

TA15::TA15() {
  A15 = this;
  SetName("A15");
  SetCaption("Zahlungsverkehr - Datenträgeraustausch");
  SetClientSize(900, 600);
  for (QWidget* w : std::initializer_list<QWidget*>{
           &GroupBox1, &GroupBox2, &GroupBox3, &Label1, &Label5, &Label6, &DBEdit1, &Edit1, &DBRadioGroup1,
           &RadioGroup1, &RadioGroup2, &ComboBox1, &CheckBox1, &CheckBox2, &DBGrid1, &BitBtn1, &BitBtn2, &BitBtn3,
           &SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4})
    w->setParent(this);
  ReportWorks1.setParent(this);
  ReportWorks1.hide();
  Label1.setText("Nummer");
  Label1.setGeometry(8, 10, 60, 18);
  DBEdit1.setGeometry(70, 8, 90, 22);
  DBEdit1.SetDataSource(&B1->DTA_STsource);
  DBEdit1.SetDataField("Nummer");
  DBEdit1.SetReadOnly(true);
  BitBtn1.setText("Liste...");
  BitBtn1.setToolTip("Liste der DTAUS Vorgänge");
  BitBtn1.setGeometry(168, 7, 70, 24);
  const std::pair<QPushButton*, const char*> navigation[] = {
      {&SpeedButton1, "Zurück"}, {&SpeedButton2, "Nächster"}, {&SpeedButton3, "Letzter"}, {&SpeedButton4, "Neuer DTAUS"}};
  // Each button is 88 wide in steps of 92: they start at 244, 336, 428 and 520, and the last ends
  // at 608, just before the name label at 620.
  for (int i = 0; i < 4; ++i) {
    navigation[i].first->setText(qs(navigation[i].second));
    navigation[i].first->setToolTip(qs(navigation[i].second));
    navigation[i].first->setGeometry(244 + i * 92, 7, 88, 24);
  }
  Label6.setText("Name");
  Label6.setGeometry(620, 10, 40, 18);
  Edit1.setGeometry(664, 8, 226, 22);
  DBRadioGroup1.setTitle("Art");
  DBRadioGroup1.setGeometry(8, 38, 170, 84);
  DBRadioGroup1.SetItems({"Lastschrifteinzug", "Überweisungen"},
                         {std::to_string(art_lastschrift), std::to_string(art_ueberweisung)});
  DBRadioGroup1.SetDataSource(&B1->DTA_STsource);
  DBRadioGroup1.SetDataField("Art");
  RadioGroup1.setTitle("Medium");
  RadioGroup1.setGeometry(186, 38, 190, 84);
  RadioGroup1.setze_eintraege({payments::kDiskette, payments::kDtausDatei});
  RadioGroup1.SetItemIndex(1);
  RadioGroup2.setTitle("Bank");
  RadioGroup2.setGeometry(384, 38, 230, 84);
  GroupBox1.setTitle("Diskette (DTAUS0)");
  GroupBox1.setGeometry(8, 128, 300, 62);
  Label2.setParent(&GroupBox1);
  Label2.setText("Datum");
  Label2.setGeometry(8, 30, 40, 18);
  DBEdit2.setParent(&GroupBox1);
  DBEdit2.setGeometry(50, 28, 100, 22);
  DBEdit2.SetDataSource(&B1->DTA_STsource);
  DBEdit2.SetDataField("Datum");
  Label3.setParent(&GroupBox1);
  Label3.setText("Volume Nr.");
  Label3.setGeometry(158, 30, 70, 18);
  DBEdit3.setParent(&GroupBox1);
  DBEdit3.setGeometry(228, 28, 64, 22);
  DBEdit3.SetDataSource(&B1->DTA_STsource);
  DBEdit3.SetDataField("VolumeId");
  GroupBox2.setTitle("DTAUS-Datei");
  GroupBox2.setGeometry(316, 128, 420, 62);
  Label4.setParent(&GroupBox2);
  Label4.setText(qs("Dateiname (mit vollständigem Pfad)"));
  Label4.setGeometry(8, 18, 300, 16);
  DBEdit4.setParent(&GroupBox2);
  DBEdit4.setGeometry(8, 34, 404, 22);
  DBEdit4.SetDataSource(&B1->DTA_STsource);
  DBEdit4.SetDataField("Zielpfad");
  GroupBox3.setTitle(qs("Fälligkeiten bis inkl."));
  GroupBox3.setGeometry(622, 38, 150, 56);
  DBEdit5.setParent(&GroupBox3);
  DBEdit5.setGeometry(8, 24, 130, 22);
  DBEdit5.SetDataSource(&B1->DTA_STsource);
  DBEdit5.SetDataField("MaxFaellig");
  Label5.setText(qs("Währung"));
  Label5.setGeometry(744, 132, 60, 18);
  ComboBox1.setGeometry(744, 152, 100, 22);
  CheckBox1.setText(qs("Maximal 90 Vorgänge"));
  CheckBox1.setGeometry(622, 100, 200, 20);
  CheckBox1.setChecked(true);
  CheckBox2.setText("Beleg drucken");
  DBGrid1.SetDataSource(&B1->DTAsource);
  DBGrid1.SetColumns(payments::spalten({"Inhaber", "Konto", "BLZ", "Betrag", "Verwendung"}));
  BitBtn2.setText("Datei erzeugen");
  BitBtn3.setText(qs("&Schließen"));
  DBRadioGroup1.OnClick = [this] { DBRadioGroup1Click(); };
  RadioGroup1.OnClick = [this] { RadioGroup1Click(); };
  RadioGroup2.OnClick = [this] { RadioGroup2Click(); };
  DBGrid1.OnDblClick = [this] { DBGrid1DblClick(); };
  const auto verbinde = [this](QPushButton& b, void (TA15::*handler)()) {
    connect(&b, &QPushButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  verbinde(BitBtn1, &TA15::BitBtn1Click);
  verbinde(BitBtn2, &TA15::BitBtn2Click);
  verbinde(SpeedButton1, &TA15::SpeedButton1Click);
  verbinde(SpeedButton2, &TA15::SpeedButton2Click);
  verbinde(SpeedButton3, &TA15::SpeedButton3Click);
  verbinde(SpeedButton4, &TA15::SpeedButton4Click);
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { Close(); });
  // textChanged also fires when the bound field changes the text. That is needed here because the
  // edit is read-only and its number changes only through the current run.
  connect(&DBEdit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { DBEdit1Change(); }); });
  // textEdited fires for typing only, so showing another run's due date does not gather its
  // payments again.
  connect(&DBEdit5, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { DBEdit5Change(); }); });
  connect(&ComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
  // Receives the message neuerlauf posts when the window opens with nothing to do.
  OnMessage(msg_schliessen, [this](TMessage&) { Close(); });

  payments::waehrungen_fuellen(*C1, ComboBox1, faktoren_);
  // The activated signal comes only from a choice by the user, so the currency and factor of the
  // first entry have to be set by this direct call.
  ComboBox1Change();
  C1->getsetprinter(druckart_korrespondenz, "");
  ApplyProgramLook();
  formset();
}

// Clears the global pointer only while it still refers to this window, so a window created later
// keeps its own registration.
TA15::~TA15() {
  if (A15 == this) A15 = nullptr;
}

// The insert state is the only mark of a new run; no separate flag exists. As soon as the row is
// posted or cancelled, the methods that test this treat the run as stored.
bool TA15::neu() const { return lauf().State() == dsInsert; }

// The second entry exists only if FormShow found a second account in the settings.
bool TA15::bank2() const { return RadioGroup2.ItemIndex() == 1; }

// The bank entries have to be in place before zeigen runs, because it selects one of them by
// index.
void TA15::FormShow() {
  unterbrochene_laeufe_abschliessen();
  std::vector<std::string> banken = {einstellung(e_konto1) + " (" + einstellung(e_blz1) + ")"};
  if (!einstellung(e_konto2).empty()) banken.push_back(einstellung(e_konto2) + " (" + einstellung(e_blz2) + ")");
  RadioGroup2.setze_eintraege(banken);
  RadioGroup2.SetItemIndex(0);
  if (!lauf().IsEmpty())
    zeigen();
  else
    neuerlauf(true);
  // Filled last, because the name is looked up for the date of the run that zeigen or neuerlauf
  // has left current.
  Edit1.setText(qs(einstellung(e_name1, lauf().FieldByName("Datum").AsDateTime())));
}

// Closing the window on an unfinished run removes its row and the items gathered for it.
void TA15::FormClose(TCloseAction&) { verwerfen(); }

// Tries direct debits first, then transfers from bank 1, then transfers from bank 2, and keeps the
// first that gathers anything. With no debits, none for bank 1 and four for bank 2, the run ends
// up with Art 51, the transfer number and the account of bank 2. The row stays in insert state; it
// is not posted here.
void TA15::neuerlauf(bool beim_oeffnen) {
  std::string nr_lastschrift, nr_ueberweisung;
  // Fetches one number for each kind, since the kind is not known until the gathering shows which
  // has payments. An empty number means that kind is skipped.
  C1->DTAgetnextnrn(nr_lastschrift, nr_ueberweisung);
  TVDRTable& st = lauf();
  const TDateTime heute = Date();
  st.Append();
  st.FieldByName("Art").SetAsInteger(art_lastschrift);
  st.FieldByName("Datum").SetAsDateTime(heute);
  st.FieldByName("Nummer").SetAsString(nr_lastschrift);
  st.FieldByName("Zielpfad").SetAsString(payments::kDiskettenPfad);
  st.FieldByName("Konto").SetAsString(einstellung(e_konto1, heute));
  st.FieldByName("BLZ").SetAsString(einstellung(e_blz1, heute));
  st.FieldByName("VolumeId").SetAsString(volume_vorgabe);
  st.FieldByName("MaxFaellig").SetAsDateTime(heute + faellig_in_tagen);
  // Matches the diskette target just written to Zielpfad.
  RadioGroup1.SetItemIndex(0);
  const TDateTime bis = heute + faellig_in_tagen;
  const bool max90 = CheckBox1.isChecked();
  // A kind whose tenth run of the day the numbering refused starts nothing.
  int gefunden = nr_lastschrift.empty() ? 0 : C1->makeDTA(nr_lastschrift, art_lastschrift, bis, zahlung_lastschrift, max90);
  if (gefunden == 0 && !nr_ueberweisung.empty()) {
    st.FieldByName("Art").SetAsInteger(art_ueberweisung);
    st.FieldByName("Nummer").SetAsString(nr_ueberweisung);
    gefunden = C1->makeDTA(nr_ueberweisung, art_ueberweisung, bis, ueberweisung_bank1, max90);
    if (gefunden == 0) {
      // The account is changed before gathering, so the run already names bank 2 if payments are
      // found for it.
      st.FieldByName("Konto").SetAsString(einstellung(e_konto2, heute));
      st.FieldByName("BLZ").SetAsString(einstellung(e_blz2, heute));
      gefunden = C1->makeDTA(nr_ueberweisung, art_ueberweisung, bis, ueberweisung_bank2, max90);
    }
  }
  if (gefunden == 0) {
    // Nothing was found for either kind, so the row is dropped and neu() becomes false; zeigen
    // then shows a stored run, if there is one.
    st.Cancel();
    B1->refresh("DTA");
    // Posted instead of closing directly, because FormShow is still running at this point.
    if (beim_oeffnen) PostMessage(this, msg_schliessen, 0);
  }
  zeigen();
}

// Gathers the items of the current run again under its existing number and returns how many were
// found. The kind comes from the run's Art field, so the field has to be up to date before the
// call.
int TA15::sammeln(TDateTime bis) {
  const TVDRTable& st = lauf();
  const std::string nummer = st.FieldByName("Nummer").AsString();
  const bool max90 = CheckBox1.isChecked();
  if (st.FieldByName("Art").AsInteger() == art_lastschrift)
    return C1->makeDTA(nummer, art_lastschrift, bis, zahlung_lastschrift, max90);
  // The bank is derived from the run's account, not from the radio group. RadioGroup2Click
  // therefore writes Konto before it calls this.
  const int k = st.FieldByName("Konto").AsString() == einstellung(e_konto1) ? ueberweisung_bank1 : ueberweisung_bank2;
  return C1->makeDTA(nummer, art_ueberweisung, bis, k, max90);
}

// Drops a new run together with its items. It does nothing for a stored run, so callers may use it
// without checking first.
void TA15::verwerfen() {
  if (!neu()) return;
  // Copied before Cancel, because the number can no longer be read from the row afterwards.
  const std::string nummer = lauf().FieldByName("Nummer").AsString();
  {
    // The items go first: if the deletion throws, Cancel is not reached and the run stays open as
    // new, still pointing to its items. The block ends the transaction before the tables are
    // refreshed.
    data::write_transaction transaktion(C1->transaction_database());
    data::company_query("DELETE FROM dta WHERE (nummer=" + vdr::sql_string_literal(nummer) + ")")->ExecSQL();
    transaktion.commit();
  }
  lauf().Cancel();
  B1->refresh("DTA");
}

void TA15::einstellungen(bool offen) {
  for (QWidget* w : std::initializer_list<QWidget*>{&DBRadioGroup1, &RadioGroup1, &RadioGroup2, &GroupBox1,
                                                    &GroupBox2, &GroupBox3})
    w->setEnabled(offen);
  // Bound to the run itself: a stored run's kind, dates and target stay as
  // they were written, whatever reaches these controls.
  for (ui::FieldControl* c : std::initializer_list<ui::FieldControl*>{&DBRadioGroup1, &DBEdit2, &DBEdit3, &DBEdit4,
                                                                      &DBEdit5})
    c->SetReadOnly(!offen);
  // dgEditing also serves as the sign that items may be edited: DBGrid1DblClick tests it before it
  // opens TA16.
  DBGrid1.SetOptions(offen ? DBGrid1.Options() | dgEditing : DBGrid1.Options() & ~dgEditing);
  DBGrid1.setToolTip(offen ? qs(grid_hint) : QString());
}

// Locking comes before the check for an empty table, so that with no run at all the settings are
// closed as well.
void TA15::zeigen() {
  einstellungen(neu());
  if (lauf().IsEmpty()) return;
  const std::string konto2 = einstellung(e_konto2);
  // The test for an empty second account matters: without it, a run with an empty Konto would
  // equal the empty setting and select an entry that does not exist.
  RadioGroup2.SetItemIndex(!konto2.empty() && lauf().FieldByName("Konto").AsString() == konto2 ? 1 : 0);
  // A stored run goes again where it went: the medium follows its target,
  // not what the window showed before.
  if (!neu()) RadioGroup1.SetItemIndex(lauf().FieldByName("Zielpfad").AsString() == payments::kDiskettenPfad ? 0 : 1);
}

// Items belong to one kind, so a new kind needs a new gathering. sammeln reads the kind from the
// run, not from the radio group.
void TA15::DBRadioGroup1Click() {
  if (neu()) sammeln(lauf().FieldByName("MaxFaellig").AsDateTime());
}

// With a single bank there is nothing to switch. Direct debits are gathered without regard to the
// bank, so for them only the account fields change; transfers are gathered again.
void TA15::RadioGroup2Click() {
  if (!neu() || RadioGroup2.eintraege().size() < 2) return;
  TVDRTable& st = lauf();
  st.FieldByName("Konto").SetAsString(einstellung(bank2() ? e_konto2 : e_konto1));
  st.FieldByName("BLZ").SetAsString(einstellung(bank2() ? e_blz2 : e_blz1));
  if (st.FieldByName("Art").AsInteger() != art_lastschrift) sammeln(st.FieldByName("MaxFaellig").AsDateTime());
}

// Uses the typed text as the due date instead of the MaxFaellig field. Text that does not yet
// parse as a date leaves the gathered items as they are.
void TA15::DBEdit5Change() {
  TDateTime bis = 0;
  if (!neu() || !TryStrToDate(DBEdit5.text().toStdString(), bis)) return;
  const std::string nummer = lauf().FieldByName("Nummer").AsString();
  if (lauf().FieldByName("Art").AsInteger() == art_lastschrift)
    C1->makeDTA(nummer, art_lastschrift, bis, zahlung_lastschrift, CheckBox1.isChecked());
  else
    C1->makeDTA(nummer, art_ueberweisung, bis, bank2() ? ueberweisung_bank2 : ueberweisung_bank1, CheckBox1.isChecked());
}

// For the file medium the run number becomes part of the name: number 12345678 gives
// "dtaus12345678" in the folder from getzvpath. The diskette gets a fixed path that only marks the
// medium; zielpfad works out the real one.
void TA15::pfad_setzen() {
  lauf().FieldByName("Zielpfad").SetAsString(RadioGroup1.ItemIndex() == 1
                                                 ? C1->getzvpath() + "/dtaus" + lauf().FieldByName("Nummer").AsString()
                                                 : std::string(payments::kDiskettenPfad));
}

// A stored run keeps the target it was written with.
void TA15::RadioGroup1Click() {
  if (neu()) pfad_setzen();
}

// Ties the items to the run: when the displayed number changes, B1->DTA is filtered to that
// number. Text of another length, such as an empty field, leaves the previous filter in place.
void TA15::DBEdit1Change() {
  const std::string nummer = DBEdit1.text().toStdString();
  if (Length(nummer) != laenge_nummer) return;
  B1->DTA.SetFilterText("NUMMER = " + vdr::sql_string_literal(nummer));
  B1->DTA.SetFiltered(true);
  // The file name contains the number, so a changed number needs a new path.
  if (neu()) pfad_setzen();
}

// The entries and faktoren_ run in parallel, so one index serves both. An empty box reports -1,
// which leaves currency and factor unchanged.
void TA15::ComboBox1Change() {
  const int index = ComboBox1.currentIndex();
  if (index < 0 || index >= static_cast<int>(faktoren_.size())) return;
  waehrung = ComboBox1.currentText().toStdString();
  waehrungsfaktor = faktoren_[static_cast<size_t>(index)].Faktor;
  B1->refresh("DTA");
}

// On a new run the button only drops it and shows what is then current; the list opens from a
// stored run.
void TA15::BitBtn1Click() {
  if (neu())
    verwerfen();
  else
    payments::mit_groesse_zeigen(*CreateForm<TA18>());
  zeigen();
}

// The unfinished run is dropped before the cursor moves, so stepping away leaves neither its row
// nor its items behind. The other two navigation buttons and the one for a new run keep the same
// order.
void TA15::SpeedButton1Click() {
  verwerfen();
  if (!lauf().Bof()) lauf().Prior();
  zeigen();
}

void TA15::SpeedButton2Click() {
  verwerfen();
  if (!lauf().Eof()) lauf().Next();
  zeigen();
}

void TA15::SpeedButton3Click() {
  verwerfen();
  lauf().Last();
  zeigen();
}

void TA15::SpeedButton4Click() {
  verwerfen();
  neuerlauf(false);
}

void TA15::DBGrid1DblClick() {
  if (!(DBGrid1.Options() & dgEditing)) return;
  const auto dialog = CreateForm<TA16>();
  payments::mit_groesse_zeigen(*dialog);
  B1->DTA.First();
  // After First, Eof means that no item is left. A new run without items has nothing to pay and is
  // cancelled; if that leaves no run at all, a fresh one is started below.
  if (B1->DTA.Eof() && neu()) lauf().Cancel();
  if (lauf().IsEmpty())
    neuerlauf(false);
  else
    zeigen();
}

// An explicit setting wins and is used as it stands. Otherwise the subfolder "A" is taken from the
// running session's data folder or, with no session running, from the path C1 gives.
std::string TA15::diskettenordner() const {
  const std::string ordner = C1->geteinstellungstr(payments::kDiskettenOrdner, 0, Now());
  if (!ordner.empty()) return ordner;
  const data::company_session* sitzung = data::running_session();
  return ((sitzung != nullptr ? sitzung->data_folder() : std::filesystem::path(C1->getaliaspath())) / "A").string();
}

// A run ended between its bookings and its file is finished before the
// window shows the runs.
void TA15::unterbrochene_laeufe_abschliessen() const {
  // A write error is reported and the window still opens; other exceptions pass to the caller.
  try {
    payments::laeufe_nachholen("dta_st", {(std::filesystem::path(diskettenordner()) / diskettendatei).string()});
  } catch (const EWriteError& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
  }
}

// Settles where the file really goes. For the diskette this is DTAUS0 inside diskettenordner(),
// not the path stored in the run.
bool TA15::zielpfad(std::string& pfad) {
  if (RadioGroup1.ItemIndex() == 0) {
    if (MessageDlg(payments::kDisketteEinlegen, mtConfirmation, mbOKCancel) != mrOk) return false;
    pfad = (std::filesystem::path(diskettenordner()) / diskettendatei).string();
    return true;
  }
  pfad = DBEdit4.text().toStdString();
  return !pfad.empty();
}

// Reads the items through a query of its own, so neither the filter nor the cursor of B1->DTA
// affects the result. Edits not yet posted are missing from it, which is why BitBtn2Click posts
// the item row first.
std::vector<payments::dtaus_posten> TA15::posten() const {
  std::vector<payments::dtaus_posten> liste;
  const auto q = data::company_query("SELECT * FROM dta WHERE (nummer=" +
                                     vdr::sql_string_literal(lauf().FieldByName("Nummer").AsString()) +
                                     ") ORDER BY referenz");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    payments::dtaus_posten p;
    p.Referenz = q->FieldByName("Referenz").AsInteger();
    p.Inhaber = q->FieldByName("Inhaber").AsString();
    p.Konto = q->FieldByName("Konto").AsString();
    p.BLZ = q->FieldByName("BLZ").AsString();
    p.Betrag = q->FieldByName("Betrag").AsFloat();
    p.Verwendung = q->FieldByName("Verwendung").AsString();
    liste.push_back(std::move(p));
  }
  return liste;
}

// Every step up to the target prompt can still end the method without storing a new run: it then
// stays open and can be corrected and tried again.
void TA15::BitBtn2Click() {
  TVDRTable& st = lauf();
  // The file pays what the grid or the item dialog shows last.
  if (bearbeitet(B1->DTA)) B1->DTA.Post();
  const int art = st.FieldByName("Art").AsInteger();
  const std::string nummer = st.FieldByName("Nummer").AsString();
  // Written again, its file sends its payments to the bank once more.
  if (payments::lauf_gebucht(nummer) && MessageDlg(payments::kSchonErzeugt, mtConfirmation, mbYesNo) != mrYes) return;
  const payments::dtaus_kopf kopf{art, st.FieldByName("BLZ").AsString(), st.FieldByName("Konto").AsString(),
                                  st.FieldByName("Datum").AsDateTime(), Edit1.text().toStdString(), waehrungsfaktor};
  std::vector<payments::dtaus_posten> liste = posten();
  // Holder names by Referenz, collected before vergebene_heraus works on the list, so that the
  // messages can still name a payment that is not written. If a Referenz occurs twice, the later
  // name is kept.
  std::map<int, std::string> inhaber;
  for (const auto& p : liste) inhaber[p.Referenz] = Trim(p.Inhaber);
  const auto vergeben =
      payments::vergebene_heraus<payments::dtaus_ausgelassen>(payments::dtaus_zahlungen(art), nummer, liste);
  if (!vergeben.empty()) MessageDlg(payments::postenliste(payments::kSchonAusgefuehrt, vergeben, inhaber), mtWarning, mbOK);
  payments::dtaus_inhalt inhalt;
  // The whole content is built before a target is asked for, so bad data or a sum error ends here
  // with no run posted by this method after the item row.
  try {
    inhalt = payments::dtaus_datei(kopf, liste);
  } catch (const payments::EDtausSumme&) {
    MessageDlg(payments::kFehlerSchreiben, mtError, mbOK);
    return;
  } catch (const payments::EDtausEigeneDaten& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
    MessageDlg(payments::kFehlerErzeugen, mtError, mbOK);
    return;
  } catch (const EConvertError& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
    MessageDlg(payments::kFehlerErzeugen, mtError, mbOK);
    return;
  }
  // Kept as a lambda because the list of omitted payments is shown at two points: before the
  // message that nothing is left to do, or after the file has been written.
  const auto ausgelassen = [&inhalt, &inhaber] {
    if (!inhalt.ausgelassen.empty())
      MessageDlg(payments::postenliste(payments::kNichtUebernommen, inhalt.ausgelassen, inhaber), mtWarning, mbOK);
  };
  // A file of only its A and E records would pay nothing.
  if (inhalt.geschrieben.empty()) {
    ausgelassen();
    MessageDlg(payments::kNichtsZuTun, mtError, mbOK);
    return;
  }
  std::string pfad;
  if (!zielpfad(pfad)) {
    MessageDlg(payments::kFehlerErzeugen, mtError, mbOK);
    return;
  }
  // The run is stored before its payments carry its number, so that no
  // payment is flagged for a run that was never saved; a file that then
  // fails leaves a stored run, which can be written again. The next open
  // finds the file of a run ended before its file was in place through it.
  // From here on it is a stored run, shown so even when its file fails.
  if (bearbeitet(st)) {
    st.Post();
    zeigen();
  }
  try {
    // A false result ends the method without a further message, and nothing is printed.
    if (!payments::lauf_abschliessen([&] { payments::dtaus_abschliessen(*C1, nummer, art, inhalt, pfad, Now()); }))
      return;
  } catch (const EFCreateError& fehler) {
    MessageDlg(payments::mit_grund(payments::kFehlerErzeugen, fehler), mtError, mbOK);
    return;
  } catch (const std::exception& fehler) {
    MessageDlg(payments::mit_grund(payments::kFehlerSchreiben, fehler), mtError, mbOK);
    return;
  }
  // Taken over only after success and before printing, because PrintBegleitZettel reads the count
  // and sums from these members.
  nr1 = inhalt.nr1;
  nr2 = inhalt.nr2;
  nr3 = inhalt.nr3;
  nr4 = inhalt.nr4;
  // The booking touches a different table for each kind, so only the view of the kind concerned is
  // refreshed.
  B1->refresh(art == art_lastschrift ? "VKZST" : "EKZ");
  B1->refresh("DTA");
  ausgelassen();
  if (RadioGroup1.ItemIndex() == 0) PrintBegleitZettel();
  if (CheckBox2.isChecked()) printliste();
  MessageDlg(pfad + " wurde erfolgreich erzeugt.", mtInformation, mbOK);
  if (bearbeitet(st)) st.Post();
  zeigen();
}

// Prints two copies side by side on one landscape page, one for the bank and one for the ordering
// party. It relies on nr1 to nr4 from the file just written.
void TA15::PrintBegleitZettel() {
  const TDateTime heute = Now();
  const bool bank1 = lauf().FieldByName("Konto").AsString() == einstellung(e_konto1, heute);
  // A factor above 0.99 puts the sum on the DM line and zero on the EURO line; a smaller one does
  // the reverse. nr2 counts hundredths, so 12345 is printed as 123.45.
  const bool dm = waehrungsfaktor > 0.99;
  const std::string summe = payments::formstr(static_cast<double>(nr2) / 100), null = payments::formstr(0);
  TReportWorks& rw = ReportWorks1;
  rw.Destination = dPrinter;
  rw.Title = "DTAUS-Begleitzettel";
  rw.SetUnits(uMM);
  rw.SetOrientation(poLandscape);
  rw.SetLeftMargin(2);
  rw.SetTopMargin(1.5);
  rw.SetRightMargin(0);
  rw.SetBottomMargin(0);
  rw.StartDoc();
  rw.ClearTabs();
  // Tab 1 right-aligns the values of the left copy, tab 2 starts the labels of the right copy and
  // tab 3 right-aligns its values.
  rw.SetTab(11.5, jRight);
  rw.SetTab(14.85, jLeft);
  rw.SetTab(25.7, jRight);
  rw.SetFont("Arial", 10);
  // Prints one label and value at height y in both copies.
  const auto zeile = [&rw](double y, const std::string& label, const std::string& wert) {
    rw.GoToXY(0, y);
    rw.Print(label);
    rw.PrintTab(1, wert);
    rw.PrintTab(2, label);
    rw.PrintTab(3, wert);
  };
  // Prints a bold heading in both copies and switches back to regular, so that the lines after it
  // are not bold.
  const auto fett = [&rw](double y, const std::string& label) {
    rw.FontBold();
    rw.GoToXY(0, y);
    rw.Print(label);
    rw.PrintTab(2, label);
    rw.FontRegular();
  };
  fett(0, "Datenträger-Begleitzettel");
  rw.GoToXY(0, 1);
  rw.Print("(Ausfertigung für das Institut)");
  rw.PrintTab(2, "(Ausfertigung für den Auftraggeber)");
  zeile(2, "Belegloser Datenträgeraustausch", "");
  zeile(3, "Sammel-Überweisungsauftrag an", einstellung(bank1 ? e_bank1 : e_bank2, heute));
  zeile(4, "VOL Nummer der Diskette", DBEdit3.text().toStdString());
  zeile(4.5, "Name der Datenträgeraustausch-Datei", diskettendatei);
  zeile(5, "Erstellungsdatum", DBEdit2.text().toStdString());
  zeile(6, lauf().FieldByName("Art").AsInteger() == art_lastschrift ? "Anzahl der Lastschriften"
                                                                    : "Anzahl der Überweisungen",
        std::to_string(nr1));
  zeile(6.5, "Summe DM", dm ? summe : null);
  zeile(7, "Summe EURO", dm ? null : summe);
  zeile(7.5, "Kontrollsumme Kontonummern", payments::formstr1(static_cast<double>(nr3)));
  zeile(8, "Kontrollsumme Bankleitzahlen", payments::formstr1(static_cast<double>(nr4)));
  fett(9, "Absender");
  zeile(9.5, "Bankleitzahl", einstellung(bank1 ? e_blz1 : e_blz2, heute));
  zeile(10, "Kontonummer", einstellung(bank1 ? e_konto1 : e_konto2, heute));
  zeile(10.5, "Name", Edit1.text().toStdString());
  const std::string ort = einstellung(e_ort, heute) + ", den " + datetostring(Date());
  rw.GoToXY(0, 12);
  rw.Print(ort);
  rw.PrintTab(2, ort);
  rw.GoToXY(0, 13.5);
  rw.Print("(Unterschriften)");
  rw.EndDoc();
}

// The printer dialog appears only if drnf() asks for it. Cancelling it skips the list alone; the
// file has been written by then.
void TA15::printliste() {
  if (C1->drnf()) {
    TPrintDialog dialog;
    dialog.Copies = 1;
    if (!report::run_printer_dialog(dialog)) return;
  }
  const std::string nummer = lauf().FieldByName("Nummer").AsString();
  const TDateTime datum = lauf().FieldByName("Datum").AsDateTime();
  payments::zv_liste liste(
      ReportWorks1, "Überweisungsliste", {{8.8, jRight}, {9.5, jLeft}, {11.5, jLeft}, {19.3, jRight}, {20, jLeft}},
      "Banküberweisungsliste - " + einstellung(e_name1, datum) + " " + einstellung(e_name2, datum),
      "DTA - Nr. " + nummer + " vom " + datetostring(datum),
      {"Empfänger", "Konto-Nr.", "BLZ", "Bank", "Betrag", "Verwendungszweck"});
  for (const auto& p : posten()) {
    // Items whose bank code or account is empty after cblz or ckto are left off the list.
    if (payments::cblz(p.BLZ).empty() || payments::ckto(p.Konto).empty()) continue;
    // The stored amount is converted with the factor of the chosen currency, and that currency's
    // name is put after it.
    liste.zeile({p.Inhaber, p.Konto, p.BLZ, C1->getBankFromBLZ(p.BLZ),
                 formfloatA(p.Betrag * waehrungsfaktor) + " " + waehrung, p.Verwendung});
  }
  liste.ende();
}

// Stacks the buttons upwards from the lower right corner and gives the grid the rest. At 900 by
// 600 the buttons sit at heights 564, 528 and 492 and the grid measures 748 by 394; the lower
// limits keep it usable in a small window.
void TA15::formset() {
  const int w = 120, h = 28;
  BitBtn3.setGeometry(width() - w - 8, height() - h - 8, w, h);
  BitBtn2.setGeometry(width() - w - 8, height() - 2 * h - 16, w, h);
  CheckBox2.setGeometry(width() - w - 8, height() - 3 * h - 24, w, h);
  DBGrid1.setGeometry(8, 198, std::max(100, width() - w - 32), std::max(60, height() - 206));
  const int breite = DBGrid1.width();
  if (breite > 430) {
    std::vector<TColumn> spalten = DBGrid1.Columns();
    const int anteile[] = {15, 8, 6, 8, 12};
    // The shares add up to 49. A grid 748 wide leaves 734 to divide, so the first column gets 734
    // * 15 / 49 = 224, less 1, which is 223.
    for (size_t i = 0; i < spalten.size() && i < 5; ++i) spalten[i].Width = (breite - 14) * anteile[i] / 49 - 1;
    DBGrid1.SetColumns(spalten);
  }
}

// -------------------------------------------------------------------- TA16

TA16::TA16() {
  SetName("A16");
  SetCaption("DTA - Einzelheiten");
  // Narrower labels than the other detail dialogs, the buttons closer.
  payments::einzelheiten_aufbauen(*this,
                                  {{&Label1, "Kontoinhaber", &DBEdit1, "Inhaber"},
                                   {&Label2, "Kontonummer", &DBEdit2, "Konto"},
                                   {&Label3, "Bankleitzahl", &DBEdit3, "BLZ"},
                                   {&Label4, "Betrag", &DBEdit4, "Betrag"},
                                   {&Label5, "Verwendungszweck", &DBEdit5, "Verwendung"}},
                                  B1->DTAsource, DBNavigator1, BitBtn1, [this] { BitBtn1Click(); }, BitBtn2,
                                  [this] { BitBtn2Click(); }, {120, 20});
  ApplyProgramLook();
}

// Deleting the last item closes the dialog, and DBGrid1DblClick then finds the run empty and
// cancels it if it is new.
void TA16::BitBtn1Click() {
  B1->DTA.Delete();
  if (B1->DTA.IsEmpty()) SetModalResult(mrOk);
}

void TA16::BitBtn2Click() {
  if (bearbeitet(B1->DTA)) {
    B1->DTA.Post();
    // Confirming a changed item also stores a run that is still new, so neu() is false once the
    // dialog returns and zeigen locks the settings. Without a pending change the run stays new.
    if (bearbeitet(B1->DTA_ST)) B1->DTA_ST.Post();
  }
  SetModalResult(mrOk);
}
