/*
 * Collects due payments into a numbered SEPA submission, writes its XML file, and cancels stored
 * submissions. The header is the current record of B1->SEPA_ST and the entries are rows of sepa_e;
 * while the header is in insert state the submission is new, and navigating away or closing
 * discards it through verwerfen. A new one is prepared in a fixed order: bankliste offers the
 * banks, eigenes_konto loads the chosen account, kopf_setzen fills the header, and sammeln
 * collects from that header. dateierzeugen then stores the records, builds the file text and
 * completes the run, while TSepaa shows single entries for deletion.
 */
#include "app/payments/SEPA_.h"

#include <ctime>
#include <filesystem>
#include <map>

#include <QEvent>
#include <QStyle>
#include <QTableView>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/A18_.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/SepaAbschluss.h"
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

constexpr int art_basis = payments::kSepaBasis, art_firmen = payments::kSepaFirmen, art_ueberweisung = 51;
// Payment kinds collected: receipts by direct debit, transfers from bank 1
// or bank 2.
constexpr int zahlung_lastschrift = 5, ueberweisung_bank1 = 2, ueberweisung_bank2 = 6;
constexpr unsigned msg_schliessen = WM_USER + 1;
// Separate bits that FormCreate combines in bkv. Bank 1 with an IBAN and admitted to direct debits
// gives 1 + 256 = 257; a bank gets its admission bit only together with its IBAN bit.
constexpr int bank1_iban = 1, bank2_iban = 2, bank1_zugelassen = 256, bank2_zugelassen = 512;
constexpr int korrespondenzdrucker = 1;
constexpr int faellig_in_tagen = 14;

// Settings of the company and its banks.
constexpr int e_name1 = 1, e_name2 = 2, e_bic1 = 13, e_iban1 = 14, e_bic2 = 18, e_iban2 = 19, e_inhaber1 = 171,
              e_lastschrift1 = 172, e_inhaber2 = 173, e_lastschrift2 = 174, e_glaeubiger = 175, e_bula1 = 176,
              e_bula2 = 177;

constexpr const char* art_basis_text = "Basis-Lastschriften";
constexpr const char* art_firmen_text = "Firmenlastschriften";
constexpr const char* art_ueberweisung_text = "Überweisungen";
constexpr const char* grid_hint = "Doppelklick für Bearbeitung";

// The setting is asked for a given moment. The default Now() is evaluated anew at each call, so a
// caller reading several settings that belong together passes one common time.
std::string einstellung(int art, TDateTime ab = Now()) { return C1->geteinstellungstr(art, 0, ab); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The moment as UTC, for the file's creation time.
TDateTime utc(TDateTime lokal) {
  // The offset is that of the present moment, so lokal has to lie near now, as it does in
  // dateierzeugen. With an offset of 7200 seconds, 7200 / 86400 of a day is subtracted and 14:00
  // becomes 12:00.
  const std::time_t jetzt = std::time(nullptr);
  std::tm ortszeit{};
  localtime_r(&jetzt, &ortszeit);
  return lokal - static_cast<double>(ortszeit.tm_gmtoff) / SecsPerDay;
}

bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }

// Anything other than the two direct debit kinds is treated as a transfer.
payments::sepa_art sepa_art_von(int art) {
  switch (art) {
    case art_basis: return payments::sepa_art::basislastschriften;
    case art_firmen: return payments::sepa_art::firmenlastschriften;
    default: return payments::sepa_art::ueberweisungen;
  }
}

// A file already at the target (a cancelled submission's, whose number the
// next one gets again) is replaced only when the user says so.
bool ersetzen_erlaubt(const std::string& pfad) {
  // The error code overload does not throw, so a path that cannot be examined counts as having no
  // file, and no question is asked.
  std::error_code fehler;
  if (pfad.empty() || !std::filesystem::is_regular_file(pfad, fehler)) return true;
  return MessageDlg(payments::ersetzen_frage(pfad), mtConfirmation, mbYesNo) == mrYes;
}

}  // namespace

// geschrieben tells whether the run was already booked. Cancelling leaves its file in place, so
// the question then adds the warning about it.
std::string payments::storno_frage(const std::string& nummer, const std::string& datei, bool geschrieben) {
  std::string frage = "Soll die SEPA-Einreichung " + nummer + " storniert werden?";
  if (geschrieben)
    frage += "\r\nDie Datei " + datei + " wurde schon erzeugt. Sie bleibt erhalten, darf aber nicht mehr an die "
             "Bank gesendet werden.";
  return frage;
}

std::string payments::ersetzen_frage(const std::string& datei) {
  return "Die Datei " + datei + " ist bereits vorhanden. Soll sie ersetzt werden?";
}

// DBEdit5, Label4 and DBEdit2 end up as children of the group boxes, so their coordinates count
// from the box and they are disabled together with it in modus. formset comes last because it
// replaces the provisional grid geometry and places the two buttons that have none yet.
TSEPA::TSEPA() {
  SetName("SEPA");
  SetCaption("SEPA Zahlungsverkehr");
  SetClientSize(900, 560);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &Label4, &Label5, &DBEdit1, &DBRadioGroup1, &RadioGroup2,
                                                    &GroupBox1, &GroupBox2, &ComboBox4, &CheckBox1, &CheckBox2,
                                                    &CheckBox3, &DBGrid1, &BitBtn1, &BitBtn2, &BitBtn3, &BitBtn4,
                                                    &BitBtn5, &BitBtn6, &BitBtn7})
    w->setParent(this);
  ReportWorks1.setParent(this);
  ReportWorks1.hide();
  Label1.setText("Nummer");
  Label1.setGeometry(8, 8, 60, 18);
  DBEdit1.setGeometry(70, 6, 110, 22);
  DBEdit1.SetDataSource(&B1->SEPA_STsource);
  DBEdit1.SetDataField("Nummer");
  DBEdit1.SetReadOnly(true);
  BitBtn1.setText("Liste...");
  BitBtn1.setToolTip("Liste der DTAUS Vorgänge");
  BitBtn1.setGeometry(190, 5, 70, 24);
  BitBtn4.setText("Vorherige");
  BitBtn4.setGeometry(266, 5, 80, 24);
  BitBtn5.setText(qs("Nächste"));
  BitBtn5.setGeometry(350, 5, 80, 24);
  BitBtn6.setText("Letzte");
  BitBtn6.setGeometry(434, 5, 80, 24);
  BitBtn7.setText("Neue SEPA-Einreichung");
  BitBtn7.setGeometry(520, 5, 170, 24);
  DBRadioGroup1.setTitle("Art");
  DBRadioGroup1.setGeometry(8, 36, 180, 100);
  DBRadioGroup1.SetDataSource(&B1->SEPA_STsource);
  DBRadioGroup1.SetDataField("Art");
  RadioGroup2.setTitle("Bank");
  RadioGroup2.setGeometry(196, 36, 240, 100);
  GroupBox1.setTitle(qs("Fälligkeiten bis inkl."));
  GroupBox1.setGeometry(444, 36, 150, 56);
  DBEdit5.setParent(&GroupBox1);
  DBEdit5.setGeometry(8, 24, 130, 22);
  DBEdit5.SetDataSource(&B1->SEPA_STsource);
  DBEdit5.SetDataField("MaxFaellig");
  GroupBox2.setTitle("SEPA XML-Datei");
  GroupBox2.setGeometry(8, 140, 586, 62);
  Label4.setParent(&GroupBox2);
  Label4.setText(qs("Dateiname (mit vollständigem Pfad)"));
  Label4.setGeometry(8, 18, 300, 16);
  DBEdit2.setParent(&GroupBox2);
  DBEdit2.setGeometry(8, 34, 570, 22);
  DBEdit2.SetDataSource(&B1->SEPA_STsource);
  DBEdit2.SetDataField("Zielpfad");
  Label5.setText(qs("Währung"));
  Label5.setGeometry(604, 40, 60, 18);
  ComboBox4.setGeometry(668, 38, 100, 22);
  CheckBox2.setText(qs("Maximal 90 Vorgänge"));
  CheckBox2.setGeometry(604, 70, 280, 20);
  // Two lines: the caption is longer than the column beside the groups.
  CheckBox3.setText(qs("Vorgänge mit gleichem Empf./Zahlungspfl.\nund Termin zusammenfassen"));
  CheckBox3.setGeometry(604, 92, 290, 40);
  CheckBox3.setChecked(true);
  CheckBox1.setText("Beleg drucken");
  CheckBox1.setGeometry(604, 140, 200, 20);
  DBGrid1.setGeometry(8, 210, 760, 340);
  DBGrid1.SetDataSource(&B1->SEPA_Esource);
  DBGrid1.SetColumns(payments::spalten({"Inhaber", "IBAN", "BIC", "Betrag", "Verwendung"}));
  BitBtn2.setText(qs(payments::kDateiErzeugen));
  BitBtn3.setText(qs("&Schließen"));
  DBRadioGroup1.OnClick = [this] { DBRadioGroup1Click(); };
  RadioGroup2.OnClick = [this] { RadioGroup2Click(); };
  DBGrid1.OnDblClick = [this] { DBGrid1DblClick(); };
  // The member pointer is captured by value, as the parameter is gone by the time a click arrives.
  const auto verbinde = [this](QPushButton& b, void (TSEPA::*handler)()) {
    connect(&b, &QPushButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  verbinde(BitBtn1, &TSEPA::BitBtn1Click);
  verbinde(BitBtn2, &TSEPA::BitBtn2Click);
  verbinde(BitBtn4, &TSEPA::BitBtn4Click);
  verbinde(BitBtn5, &TSEPA::BitBtn5Click);
  verbinde(BitBtn6, &TSEPA::BitBtn6Click);
  verbinde(BitBtn7, &TSEPA::BitBtn7Click);
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { Close(); });
  // The signals differ on purpose. textChanged also reports changes made by the program, which the
  // read-only number needs; textEdited and activated report only the user's input, so filling the
  // date does not start a collection, and FormCreate has to call ComboBox4Change itself.
  connect(&DBEdit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { DBEdit1Change(); }); });
  connect(&DBEdit5, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { DBEdit5Change(); }); });
  connect(&ComboBox4, &QComboBox::activated, this, [this] { ui::guarded([this] { ComboBox4Change(); }); });
  OnMessage(msg_schliessen, [this](TMessage& m) { schliessen(m); });
  Label4.installEventFilter(this);
  formset();
}

// A QLabel has no click signal, so the press is caught here. The event is still passed on to the
// form's own filter.
bool TSEPA::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &Label4 && event->type() == QEvent::MouseButtonPress) Label4Click();
  return TForm::eventFilter(watched, event);
}

TSEPA::~TSEPA() = default;

// The insert state of the header is the only mark of a new submission. It ends with Post or
// Cancel, and after that verwerfen does nothing.
bool TSEPA::neu() const { return B1->SEPA_ST.State() == dsInsert; }

namespace {

// A run ended between its bookings and its file is finished before the
// window shows the submissions.
void unterbrochene_laeufe_abschliessen() {
  // A write error is shown and the window still opens; other exceptions pass on to the caller.
  try {
    payments::laeufe_nachholen("sepa_st");
  } catch (const EWriteError& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
  }
}

}  // namespace

void TSEPA::FormCreate() {
  unterbrochene_laeufe_abschliessen();
  payments::waehrungen_fuellen(*C1, ComboBox4, faktoren_);
  ComboBox4Change();
  BitBtn2.setText(qs(payments::kDateiErzeugen));
  const TDateTime heute = Now();
  // A bank may collect direct debits only when it has an IBAN, its own setting is "TRUE" and the
  // company has a value under e_glaeubiger. Transfers need the IBAN alone.
  bkv = 0;
  if (!einstellung(e_iban1, heute).empty()) bkv |= bank1_iban;
  if (!einstellung(e_iban2, heute).empty()) bkv |= bank2_iban;
  const bool glaeubiger = !einstellung(e_glaeubiger, heute).empty();
  if ((bkv & bank1_iban) && einstellung(e_lastschrift1, heute) == "TRUE" && glaeubiger) bkv |= bank1_zugelassen;
  if ((bkv & bank2_iban) && einstellung(e_lastschrift2, heute) == "TRUE" && glaeubiger) bkv |= bank2_zugelassen;

  const bool lastschriften = (bkv & bank1_zugelassen) || (bkv & bank2_zugelassen);
  if (lastschriften) {
    // arten_ must keep the order of the radio items, because art_von turns an item's index into
    // its kind.
    arten_ = {art_basis, art_firmen, art_ueberweisung};
    DBRadioGroup1.SetItems({art_basis_text, art_firmen_text, art_ueberweisung_text},
                           {std::to_string(art_basis), std::to_string(art_firmen), std::to_string(art_ueberweisung)});
  } else {
    arten_ = {art_ueberweisung};
    DBRadioGroup1.SetItems({art_ueberweisung_text}, {std::to_string(art_ueberweisung)});
  }
  // The bank list of the first kind: a bank with an IBAN but not admitted
  // to direct debits is left out when debits are possible.
  bankliste(lastschriften ? art_basis : art_ueberweisung);
  eigenes_konto(gewaehlte_bank());
  C1->getsetprinter(korrespondenzdrucker, "");
  C1->SEPAgetnextnrn(nrL_, nrU_, nrF_);

  // Stored submissions are shown as they are. Only an empty table leads straight to a new one,
  // trying basic debits, then company debits, and falling back to transfers when neither finds
  // anything.
  if (!B1->SEPA_ST.IsEmpty()) {
    modus(false);
  } else {
    B1->SEPA_ST.Append();
    int art = art_ueberweisung;
    if (lastschriften) {
      art = art_basis;
      // The header has to be filled before sammeln, which reads the kind and number from it. A
      // result of 0 means nothing was collected, and the next kind is tried.
      kopf_setzen(art, nrL_);
      if (sammeln(B1->SEPA_ST.FieldByName("MaxFaellig").AsDateTime()) == 0) {
        art = art_firmen;
        kopf_setzen(art, nrF_);
        if (sammeln(B1->SEPA_ST.FieldByName("MaxFaellig").AsDateTime()) == 0) art = art_ueberweisung;
      }
    }
    const std::string nummer = naechste(art);
    if (RadioGroup2.eintraege().empty() || nummer.empty()) {
      // Without a bank or a number there can be no submission. The close is posted rather than
      // called, so that FormCreate can finish first.
      B1->SEPA_ST.Cancel();
      PostMessage(this, msg_schliessen, 0);
    } else {
      kopf_setzen(art, nummer);
      modus(true);
      // The kind settled on gets its header and is collected here. When this finds nothing the
      // window closes, and FormClose discards the new header.
      if (sammeln(B1->SEPA_ST.FieldByName("MaxFaellig").AsDateTime()) == 0) PostMessage(this, msg_schliessen, 0);
    }
  }
  ApplyProgramLook();
}

void TSEPA::FormClose(TCloseAction&) { verwerfen(); }

// Loads the own account that kopf_setzen, sammeln and dateierzeugen use, so it must run after each
// change of the bank. Bank 0 means none is chosen: the fields are emptied and the country becomes
// two blanks. A bank without its own account holder takes the company's name.
void TSEPA::eigenes_konto(int bank) {
  const TDateTime heute = Now();
  if (bank == 0) {
    eigINHABER.clear();
    eigIBAN.clear();
    eigBIC.clear();
    eigBULA = "  ";
    return;
  }
  eigINHABER = einstellung(bank == 1 ? e_inhaber1 : e_inhaber2, heute);
  if (eigINHABER.empty()) eigINHABER = einstellung(e_name1, heute);
  eigBIC = einstellung(bank == 1 ? e_bic1 : e_bic2, heute);
  eigIBAN = einstellung(bank == 1 ? e_iban1 : e_iban2, heute);
  eigBULA = Copy(einstellung(bank == 1 ? e_bula1 : e_bula2, heute), 1, 2);
}

// Only an IBAN from the bank list may be passed: whatever is not bank 1's counts as bank 2's.
int TSEPA::bank_von(const std::string& iban) const { return iban == einstellung(e_iban1) ? 1 : 2; }

int TSEPA::gewaehlte_bank() const {
  const std::string text = RadioGroup2.text();
  return text.empty() ? 0 : bank_von(text);
}

// A bank is offered when all bits the kind needs are set. With bkv = 1 + 2 + 512 = 515, a debit
// asks bank 1 for 257 and gets 1, so it is left out, while bank 2 asks for 514 and is offered; a
// transfer offers both. The previous choice is kept if it is still listed, otherwise the first
// bank is selected, or -1 when there is none.
void TSEPA::bankliste(int art) {
  const std::string vorher = RadioGroup2.text();
  const bool lastschrift = art != art_ueberweisung;
  const int bank1 = lastschrift ? bank1_iban | bank1_zugelassen : bank1_iban;
  const int bank2 = lastschrift ? bank2_iban | bank2_zugelassen : bank2_iban;
  std::vector<std::string> banken;
  if ((bkv & bank1) == bank1) banken.push_back(einstellung(e_iban1));
  if ((bkv & bank2) == bank2) banken.push_back(einstellung(e_iban2));
  RadioGroup2.setze_eintraege(banken);
  const int index = RadioGroup2.IndexOf(vorher);
  RadioGroup2.SetItemIndex(index >= 0 ? index : banken.empty() ? -1 : 0);
}

int TSEPA::art_von(int index) const {
  return index >= 0 && index < static_cast<int>(arten_.size()) ? arten_[static_cast<size_t>(index)] : 0;
}

// Debits are collected under one payment kind whatever the bank. Transfers have a kind for each
// bank, so changing the bank changes which payments are found.
int TSEPA::zahlungsart(int art, int bank) const {
  if (art != art_ueberweisung) return zahlung_lastschrift;
  return bank == 2 ? ueberweisung_bank2 : ueberweisung_bank1;
}

// An empty result means the numbering gave no number for this kind; callers must check it before
// they fill a header.
std::string TSEPA::naechste(int art) {
  switch (art) {
    case art_basis: return nrL_;
    case art_firmen: return nrF_;
    default: return nrU_;
  }
}

std::string TSEPA::zielpfad(const std::string& nummer) const { return C1->getzvpath() + "/sepa" + nummer + ".xml"; }

// Copies the account from eigIBAN and eigBIC, so eigenes_konto has to run first. The due date
// starts 14 days from now and can be changed by the user.
void TSEPA::kopf_setzen(int art, const std::string& nummer) {
  TVDRTable& st = B1->SEPA_ST;
  st.FieldByName("Art").SetAsInteger(art);
  st.FieldByName("Nummer").SetAsString(nummer);
  st.FieldByName("Datum").SetAsDateTime(Now());
  st.FieldByName("Zielpfad").SetAsString(zielpfad(nummer));
  st.FieldByName("IBAN").SetAsString(eigIBAN);
  st.FieldByName("BIC").SetAsString(eigBIC);
  st.FieldByName("MaxFaellig").SetAsDateTime(Now() + faellig_in_tagen);
}

// The date is a parameter because DBEdit5Change passes one just typed, which the record need not
// hold yet. Kind and number come from the header, the bank from the radio group, and the result is
// 0 when nothing was collected.
int TSEPA::sammeln(TDateTime bis) {
  const TVDRTable& st = B1->SEPA_ST;
  const int art = st.FieldByName("Art").AsInteger();
  return C1->makeSEPA(st.FieldByName("Nummer").AsString(), art, bis, zahlungsart(art, gewaehlte_bank()),
                      CheckBox2.isChecked(), eigBULA, CheckBox3.isChecked());
}

// The entries are already in sepa_e while their header is still unsaved, so cancelling the header
// alone would leave them behind without a submission. The number is read first, since Cancel drops
// the record that holds it.
void TSEPA::verwerfen() {
  if (!neu()) return;
  const std::string nummer = B1->SEPA_ST.FieldByName("Nummer").AsString();
  {
    data::write_transaction transaktion(C1->transaction_database());
    data::company_query("DELETE FROM sepa_e WHERE (nummer=" + vdr::sql_string_literal(nummer) + ")")->ExecSQL();
    transaktion.commit();
  }
  B1->SEPA_ST.Cancel();
  B1->refresh("SEPA_E");
}

// Switches between a new and a stored submission. Other methods read what is set here:
// BitBtn2Click goes by the button's caption and DBGrid1DblClick by dgEditing, so neither may be
// changed elsewhere without the other.
void TSEPA::modus(bool neu) {
  BitBtn2.setText(qs(neu ? payments::kDateiErzeugen : payments::kSepaStornieren));
  for (QWidget* w : std::initializer_list<QWidget*>{&DBRadioGroup1, &RadioGroup2, &GroupBox1, &GroupBox2})
    w->setEnabled(neu);
  DBGrid1.SetOptions(neu ? DBGrid1.Options() | dgEditing : DBGrid1.Options() & ~dgEditing);
  DBGrid1.setToolTip(neu ? qs(grid_hint) : QString());
}

void TSEPA::DBRadioGroup1Click() {
  // Clicks reported while the form is not visible, as during its setup, must not start a
  // collection.
  if (!isVisible()) return;
  TVDRTable& st = B1->SEPA_ST;
  if (arten_.size() == 1) {
    if (neu()) st.FieldByName("Nummer").SetAsString(nrU_);
    return;
  }
  const int art = StrToIntDef(DBRadioGroup1.Value(), art_ueberweisung);
  // A new kind brings its own number, its own list of banks and possibly another account. The
  // entries are therefore collected again at the end, once all three are in place.
  if (neu()) st.FieldByName("Nummer").SetAsString(naechste(art));
  bankliste(art);
  if (art != art_ueberweisung && RadioGroup2.eintraege().empty()) {
    st.FieldByName("Art").SetAsInteger(art_von(0));
    return;
  }
  eigenes_konto(gewaehlte_bank());
  if (neu()) sammeln(st.FieldByName("MaxFaellig").AsDateTime());
}

void TSEPA::RadioGroup2Click() {
  if (!isVisible()) return;
  eigenes_konto(gewaehlte_bank());
  if (!neu()) return;
  TVDRTable& st = B1->SEPA_ST;
  // The header takes over the account before the new collection, so the stored submission names
  // the bank its entries were collected for.
  st.FieldByName("IBAN").SetAsString(eigIBAN);
  st.FieldByName("BIC").SetAsString(eigBIC);
  sammeln(st.FieldByName("MaxFaellig").AsDateTime());
}

void TSEPA::DBEdit5Change() {
  TDateTime bis = 0;
  // A half-typed date does not parse and leaves the entries as they are until it is complete.
  if (!TryStrToDate(DBEdit5.text().toStdString(), bis)) return;
  if (isVisible() && neu()) sammeln(bis);
}

void TSEPA::DBEdit1Change() {
  const std::string nummer = DBEdit1.text().toStdString();
  // Only a complete number of ten characters moves the filter, which limits the grid to the
  // entries of the submission shown. For a new submission the proposed path follows the number, as
  // the file name contains it.
  if (Length(nummer) != 10) return;
  B1->SEPA_E.SetFilterText("NUMMER = " + vdr::sql_string_literal(nummer));
  B1->SEPA_E.SetFiltered(true);
  if (neu()) B1->SEPA_ST.FieldByName("Zielpfad").SetAsString(zielpfad(nummer));
}

// Lists the kinds and banks to try, the user's choice first and not repeated later. Debits carry
// bank 0, as versuchen then leaves the choice to bankliste. With all three kinds and both banks,
// choosing transfers from bank 2 gives transfers 2, basic debits, company debits, transfers 1;
// choosing basic debits gives basic, company, transfers 1, transfers 2.
std::vector<TSEPA::versuch> TSEPA::versuche(int art, int bank) const {
  const auto schluessel = [](const versuch& v) { return std::pair(v.art, v.art == art_ueberweisung ? v.bank : 0); };
  std::vector<versuch> liste{{art, art == art_ueberweisung ? bank : 0}};
  const auto dazu = [&](versuch v) {
    if (schluessel(v) != schluessel(liste.front())) liste.push_back(v);
  };
  if (arten_.size() > 1) {
    dazu({art_basis, 0});
    dazu({art_firmen, 0});
  }
  if (bkv & bank1_iban) dazu({art_ueberweisung, 1});
  if (bkv & bank2_iban) dazu({art_ueberweisung, 2});
  return liste;
}

// Returns -1 when the kind has no number and 0 when no bank is available; otherwise it passes on
// the result of the collection. BitBtn7Click relies on the difference between negative and 0.
int TSEPA::versuchen(const versuch& v) {
  const std::string nummer = naechste(v.art);
  if (nummer.empty()) return -1;
  bankliste(v.art);
  if (v.bank != 0) RadioGroup2.SetItemIndex(RadioGroup2.IndexOf(einstellung(v.bank == 1 ? e_iban1 : e_iban2)));
  if (RadioGroup2.eintraege().empty()) return 0;
  eigenes_konto(gewaehlte_bank());
  kopf_setzen(v.art, nummer);
  return sammeln(B1->SEPA_ST.FieldByName("MaxFaellig").AsDateTime());
}

void TSEPA::BitBtn7Click() {
  // Kind and bank are read before verwerfen and Append change the current record the controls
  // show. An index of -1, with nothing selected, counts as the first kind.
  const int index = std::max(DBRadioGroup1.ItemIndex(), 0);
  const int bank = gewaehlte_bank();
  verwerfen();
  TVDRTable& st = B1->SEPA_ST;
  // The bookmark is taken after verwerfen, so that it marks a stored submission and not a new one
  // just discarded.
  const TBookmark gezeigt = st.GetBookmark();
  st.Append();
  C1->SEPAgetnextnrn(nrL_, nrU_, nrF_);
  // The kind and bank chosen first; when they have nothing due, every kind
  // in the order the opening tries them, so that what is due is found
  // whichever submission the window shows.
  bool verweigert = false;
  for (const versuch& v : versuche(art_von(index), bank)) {
    const int gefunden = versuchen(v);
    if (gefunden > 0) {
      modus(true);
      return;
    }
    // A kind the numbering refused today has been told about already: its
    // payments may be due, so the window does not say there is nothing.
    verweigert = verweigert || gefunden < 0;
  }
  st.Cancel();
  // With nothing new the submission shown before stays in view.
  if (!gezeigt.empty() && st.BookmarkValid(gezeigt)) st.GotoBookmark(gezeigt);
  B1->refresh("SEPA_E");
  if (!st.IsEmpty()) {
    // The attempts rebuilt the bank list for other kinds, so it is set up again for the submission
    // now in view.
    bankliste(st.FieldByName("Art").AsInteger());
    modus(false);
  }
  if (!verweigert) MessageDlg(payments::kNichtsZuTun, mtInformation, mbOK);
  // The value 1 closes the window without the closing text, as the user has already had a message.
  if (st.IsEmpty()) PostMessage(this, msg_schliessen, 1);
}

void TSEPA::BitBtn4Click() {
  // An unsaved submission is discarded before moving, so that its entries do not remain; the same
  // holds for the next two buttons.
  verwerfen();
  if (!B1->SEPA_ST.Bof()) B1->SEPA_ST.Prior();
  if (!B1->SEPA_ST.IsEmpty()) modus(false);
}

void TSEPA::BitBtn5Click() {
  verwerfen();
  if (!B1->SEPA_ST.Eof()) B1->SEPA_ST.Next();
  if (!B1->SEPA_ST.IsEmpty()) modus(false);
}

void TSEPA::BitBtn6Click() {
  verwerfen();
  B1->SEPA_ST.Last();
  if (!B1->SEPA_ST.IsEmpty()) modus(false);
}

void TSEPA::BitBtn1Click() {
  if (neu())
    verwerfen();
  else
    payments::mit_groesse_zeigen(*CreateForm<TA18>());
}

void TSEPA::DBGrid1DblClick() {
  // modus sets dgEditing only for a new submission, so the entries of a stored one cannot be
  // opened for deletion here.
  if (!(DBGrid1.Options() & dgEditing)) return;
  const auto dialog = CreateForm<TSepaa>();
  payments::mit_groesse_zeigen(*dialog);
  B1->SEPA_E.First();
  // When the dialog has removed the last entry, nothing is left to submit. A plain Cancel is
  // enough, as there are no entries for verwerfen to delete.
  if (B1->SEPA_E.Eof() && neu()) B1->SEPA_ST.Cancel();
}

void TSEPA::ComboBox4Change() {
  const int index = ComboBox4.currentIndex();
  // faktoren_ runs parallel to the items of the box. Without a valid selection the previous
  // currency and factor stay in force.
  if (index < 0 || index >= static_cast<int>(faktoren_.size())) return;
  waehrung = ComboBox4.currentText().toStdString();
  waehrungsfaktor = faktoren_[static_cast<size_t>(index)].Faktor;
  DBGrid1.update();
}

void TSEPA::Label4Click() { DBEdit2.setFocus(); }

void TSEPA::schliessen(TMessage& message) {
  // 0 comes from FormCreate, which has not yet told the user why the window closes; the other
  // callers send 1.
  if (message.WParam == 0) ShowMessage(payments::kSepaSchliessenText);
  Close();
}

// Reads with a query of its own, so the grid's position does not move and the order is by
// reference. It sees stored rows only, which is why dateierzeugen posts a pending entry before
// calling it.
std::vector<payments::sepa_eintrag> TSEPA::eintraege(const std::string& nummer) const {
  std::vector<payments::sepa_eintrag> liste;
  const auto q = data::company_query("SELECT * FROM sepa_e WHERE (nummer=" + vdr::sql_string_literal(nummer) +
                                     ") ORDER BY referenz");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    payments::sepa_eintrag e;
    e.Referenz = q->FieldByName("Referenz").AsInteger();
    e.Inhaber = q->FieldByName("Inhaber").AsString();
    e.IBAN = q->FieldByName("IBAN").AsString();
    e.BIC = q->FieldByName("BIC").AsString();
    e.Betrag = q->FieldByName("Betrag").AsFloat();
    e.Verwendung = q->FieldByName("Verwendung").AsString();
    e.MRef = q->FieldByName("MRef").AsString();
    e.Faellig = q->FieldByName("Faellig").AsDateTime();
    e.SignDat = q->FieldByName("SignDat").AsDateTime();
    e.MArt = q->FieldByName("MArt").AsInteger();
    liste.push_back(std::move(e));
  }
  return liste;
}

void TSEPA::BitBtn2Click() {
  if (BitBtn2.text() == qs(payments::kSepaStornieren))
    stornieren();
  else
    dateierzeugen();
}

void TSEPA::dateierzeugen() {
  TVDRTable& st = B1->SEPA_ST;
  // The file name as typed; declined, the submission stays new and unstored.
  if (bearbeitet(st)) st.UpdateRecord();
  const std::string pfad = st.FieldByName("Zielpfad").AsString();
  if (!ersetzen_erlaubt(pfad)) return;
  // Nothing is stored before the question about an existing file is answered. From this Post on
  // the submission is no longer new, and closing the window does not discard it.
  if (bearbeitet(st)) st.Post();
  if (bearbeitet(B1->SEPA_E)) B1->SEPA_E.Post();
  const std::string nummer = st.FieldByName("Nummer").AsString();
  const int art = st.FieldByName("Art").AsInteger();
  std::vector<payments::sepa_eintrag> liste = eintraege(nummer);
  if (liste.empty()) {
    MessageDlg(payments::kNichtsZuTun, mtError, mbOK);
    return;
  }
  // The names are gathered from the full list before vergebene_heraus receives it, so the messages
  // below can name the holder of an entry that was left out.
  std::map<int, std::string> inhaber;
  for (const auto& e : liste) inhaber[e.Referenz] = Trim(e.Inhaber);
  const auto vergeben =
      payments::vergebene_heraus<payments::sepa_ausgelassen>(payments::sepa_zahlungen(art), nummer, liste);
  if (!vergeben.empty()) MessageDlg(payments::postenliste(payments::kSchonAusgefuehrt, vergeben, inhaber), mtWarning, mbOK);
  payments::sepa_datei_inhalt inhalt;
  try {
    // The hourglass lives only in this block and is gone before a message appears. The creation
    // time is handed over both as local time and as UTC, taken from the same moment.
    ui::HourglassCursor sanduhr;
    const TDateTime jetzt = Now();
    std::string name;
    const payments::sepa_konto konto{eigINHABER, eigIBAN, eigBIC, eigBULA, einstellung(e_glaeubiger, jetzt)};
    inhalt = payments::sepa_datei(sepa_art_von(art), liste, konto, {CheckBox3.isChecked(), C1->wf(jetzt, name)},
                                  {jetzt, utc(jetzt)});
  } catch (const payments::ESepaEigeneDaten& fehler) {
    MessageDlg(fehler.Message(), mtError, mbOK);
    MessageDlg("Datei konnte nicht erzeugt werden!", mtError, mbOK);
    return;
  }
  if (!inhalt.ausgelassen.empty())
    MessageDlg(payments::postenliste(payments::kNichtUebernommen, inhalt.ausgelassen, inhaber), mtWarning, mbOK);
  // Replaced characters matter only when there is a file text; otherwise the message that nothing
  // is to be done follows alone.
  if (!inhalt.text.empty() && !inhalt.zeichenverlust.empty())
    MessageDlg(payments::postenliste(payments::kZeichenAlsFragezeichen, inhalt.zeichenverlust, inhaber), mtWarning,
               mbOK);
  if (inhalt.text.empty()) {
    MessageDlg(payments::kNichtsZuTun, mtError, mbOK);
    return;
  }
  if (pfad.empty()) return;
  // Entries another run's file holds leave the submission with the
  // left-out ones.
  inhalt.ausgelassen.insert(inhalt.ausgelassen.end(), vergeben.begin(), vergeben.end());
  try {
    // Booking and writing the file happen together inside this call. On false the method ends
    // without a further message, on an exception the reason is shown; in both cases the success
    // message, the refresh and the printing are skipped.
    if (!payments::lauf_abschliessen([&] { payments::sepa_abschliessen(*C1, nummer, art, inhalt, pfad, Now()); }))
      return;
  } catch (const std::exception& fehler) {
    MessageDlg(payments::mit_grund("Datei konnte nicht erzeugt werden!", fehler), mtError, mbOK);
    return;
  }
  for (const char* tabelle : {"SEPA_E", "VKZST", "EKZ", "KMANDATE"}) B1->refresh(tabelle);
  ShowMessage("Datei wurde korrekt erzeugt!");
  if (CheckBox1.isChecked()) {
    TPrintDialog dialog;
    dialog.Copies = 1;
    // The printer dialog appears only when drnf() is true, and declining it skips the list.
    // Otherwise the list prints at once.
    if (!C1->drnf() || report::run_printer_dialog(dialog)) printliste();
  }
  if (bearbeitet(st)) st.Post();
  modus(false);
  if (DBEdit1.text().isEmpty()) PostMessage(this, msg_schliessen, 1);
}

void TSEPA::stornieren() {
  const std::string nummer = DBEdit1.text().toStdString();
  if (nummer.empty()) return;
  // The path is read from the record before the cancellation, and lauf_gebucht decides whether the
  // question mentions the file.
  const std::string frage = payments::storno_frage(nummer, B1->SEPA_ST.FieldByName("Zielpfad").AsString(),
                                                   payments::lauf_gebucht(nummer));
  if (MessageDlg(frage, mtConfirmation, mbYesNo) != mrYes) return;
  payments::sepa_stornieren(*C1, nummer);
  // The header table is refreshed too, unlike after writing a file, since the cancelled submission
  // may have been the last one; an empty table then closes the window.
  for (const char* tabelle : {"SEPA_ST", "SEPA_E", "VKZST", "EKZ", "KMANDATE"}) B1->refresh(tabelle);
  if (B1->SEPA_ST.IsEmpty() || B1->SEPA_ST.FieldByName("Nummer").AsString().empty())
    PostMessage(this, msg_schliessen, 1);
}

void TSEPA::printliste() {
  TVDRTable& st = B1->SEPA_ST;
  const std::string nummer = st.FieldByName("Nummer").AsString();
  const TDateTime datum = st.FieldByName("Datum").AsDateTime();
  // The ninth character of the number gives the kind: L for basic debits, F for company debits,
  // anything else for transfers. A number shorter than nine characters is titled as transfers.
  const char art = nummer.size() >= 9 ? nummer[8] : ' ';
  const std::string titel = art == 'L'   ? "Liste der SEPA-Basislastschriften"
                            : art == 'F' ? "Liste der SEPA-Firmenlastschriften"
                                         : "SEPA Überweisungsliste";
  const std::string spalte = art == 'L' || art == 'F' ? "Zahlungspflichtiger" : "Empfänger";
  payments::zv_liste liste(
      ReportWorks1, "SEPA ZV-Liste", {{5.3, jLeft}, {9.5, jLeft}, {12, jLeft}, {19.3, jRight}, {20, jLeft}},
      titel + " - " + einstellung(e_name1, datum) + " " + einstellung(e_name2, datum),
      "SEPA - Nr. " + nummer + " vom " + datetostring(datum),
      {spalte, "IBAN", "BIC", "Bank", "Betrag", "Verwendungszweck"});
  // The bank's name is looked up for German IBANs only, where the bank code fills characters 5 to
  // 12: DE00123456780000000000 gives 12345678. Amounts are stored in the base unit and multiplied
  // by the factor of the currency chosen in the window.
  for (const auto& e : eintraege(nummer))
    liste.zeile({e.Inhaber, e.IBAN, e.BIC,
                 UpperCase(Copy(e.IBAN, 1, 2)) == "DE" ? C1->getBankFromBLZ(Copy(e.IBAN, 5, 8)) : std::string(),
                 formfloatA(e.Betrag * waehrungsfaktor) + " " + waehrung, e.Verwendung});
  liste.ende();
}

void TSEPA::formset() {
  // Both buttons hang on the lower right corner, the upper one one and a half heights above the
  // lower. With h = 40 they start 48 and 108 pixels above the bottom edge, which leaves a gap of
  // 20.
  const int h = BitBtn3.sizeHint().height() + 16;
  const int w = 110;
  BitBtn3.setGeometry(width() - w - 8, height() - h - 8, w, h);
  BitBtn2.setGeometry(width() - w - 8, height() - h - 8 - (h * 3) / 2, w, h);
  const int breite = std::max(100, width() - w - 32);
  DBGrid1.setGeometry(8, 210, breite, std::max(60, height() - 218));
  // The viewport follows the new width only when the view is laid out
  // again: its width is reckoned from the grid's, less frame and scroll bar.
  const QTableView& view = DBGrid1.View();
  const int client = breite - 2 * view.frameWidth() - view.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (client > 430) {
    std::vector<TColumn> spalten = DBGrid1.Columns();
    // The shares add up to 46 of 47 parts, which leaves some room at the right. For client = 484
    // one part is 470 / 47 = 10 pixels, and the columns become 99, 119, 79, 69 and 89 wide. At 430
    // or less the widths stay as they are.
    const int anteile[] = {10, 12, 8, 7, 9};
    for (size_t i = 0; i < spalten.size() && i < 5; ++i) spalten[i].Width = anteile[i] * (client - 14) / 47 - 1;
    DBGrid1.SetColumns(spalten);
  }
}

// ------------------------------------------------------------------ TSepaa

TSepaa::TSepaa() {
  SetName("Sepaa");
  SetCaption("SEPA - Einzelheiten");
  // Narrower labels than the other detail dialogs, the buttons closer.
  payments::einzelheiten_aufbauen(*this,
                                  {{&Label1, "Kontoinhaber", &DBEdit1, "Inhaber"},
                                   {&Label2, "IBAN", &DBEdit2, "IBAN"},
                                   {&Label3, "BIC", &DBEdit3, "BIC"},
                                   {&Label4, "Betrag", &DBEdit4, "Betrag"},
                                   {&Label5, "Verwendungszweck", &DBEdit5, "Verwendung"}},
                                  B1->SEPA_Esource, DBNavigator1, BitBtn1, [this] { BitBtn1Click(); }, BitBtn2,
                                  [this] { BitBtn2Click(); }, {120, 20, "Fertig"});
  ApplyProgramLook();
}

void TSepaa::BitBtn1Click() {
  B1->SEPA_E.Delete();
  // The dialog stays open for further deletions until no entry is left; DBGrid1DblClick then finds
  // the table empty and cancels the new submission.
  if (B1->SEPA_E.IsEmpty()) SetModalResult(mrOk);
}

void TSepaa::BitBtn2Click() {
  // A change still being edited is stored before the dialog closes.
  if (bearbeitet(B1->SEPA_E)) B1->SEPA_E.Post();
  SetModalResult(mrOk);
}
