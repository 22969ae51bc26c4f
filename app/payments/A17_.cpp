/*
 * Gathers customers' cheques into a numbered submission and takes it through review, printing and
 * storing. A new submission is a record of DSE_ST in insert state, while its cheques already stand
 * in the table dse under the same number. Leaving it unstored therefore goes through verwerfen(),
 * which removes both halves; printing or a confirmed cheque edit posts the record instead.
 * DBEdit1Change() keeps the cheque grid filtered to the number shown, and steuerung() opens or
 * locks the controls to match. The two small dialogs work on the same shared tables.
 */
#include "app/payments/A17_.h"

#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/Scheckeinreichung.h"
#include "app/report/DocumentOutput.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Messages.h"

namespace {

constexpr unsigned msg_schliessen = WM_USER + 1;
constexpr int kNummerLaenge = 8;
constexpr const char* grid_hint = "Doppelklick für Bearbeitung";
// Cheque kinds of makeDSE and the "Art" entries.
constexpr int kInland = 0, kAusland = 1;
// Settings: company name, own accounts and bank codes; the printer family
// of correspondence.
constexpr int kName1 = 1, kKonto1 = 10, kBlz1 = 11, kKonto2 = 15, kBlz2 = 16, kKorrespondenzdrucker = 1;

// The default argument is evaluated at each call, so a caller that names no date asks with
// today's; FormShow() passes the submission's own date for the company name.
std::string einstellung(int art, TDateTime ab = Date()) { return C1->geteinstellungstr(art, 0, ab); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }
TVDRTable& einreichung() { return B1->DSE_ST; }

template <class Form>
void zeige_modal() {
  auto form = CreateForm<Form>();
  if (Sizes != nullptr) Sizes->sset(*form);
  form->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*form);
}

}  // namespace

TA17::TA17() {
  A17 = this;
  SetName("A17");
  SetCaption("Scheckeinreichung");
  SetClientSize(780, 560);
  for (QWidget* w : std::initializer_list<QWidget*>{&GroupBox1, &GroupBox2, &Label1, &Label2, &DBEdit1, &Edit1,
                                                    &RadioGroup1, &RadioGroup2, &ComboBox1, &DBGrid1, &BitBtn1,
                                                    &BitBtn4, &BitBtn5, &BitBtn6, &BitBtn7, &BitBtn20, &BitBtn3})
    w->setParent(this);
  ReportWorks1.setParent(this);
  ReportWorks1.hide();
  Label1.setText("Nummer");
  Label1.setGeometry(8, 8, 60, 18);
  DBEdit1.setGeometry(70, 6, 100, 22);
  DBEdit1.SetDataSource(&B1->DSE_STsource);
  DBEdit1.SetDataField("Nummer");
  DBEdit1.SetReadOnly(true);
  BitBtn1.setText("Liste...");
  BitBtn1.setGeometry(180, 5, 70, 24);
  const std::pair<QPushButton*, const char*> navigation[] = {
      {&BitBtn4, "Zurück"}, {&BitBtn5, "Nächster"}, {&BitBtn6, "Letzter"}, {&BitBtn7, "Neuer DTAUS"}};
  int x = 256;
  for (const auto& [button, hint] : navigation) {
    button->setText(qs(hint));
    button->setToolTip(qs(hint));
    button->setGeometry(x, 5, 90, 24);
    x += 94;
  }
  Edit1.setGeometry(8, 36, 360, 22);
  RadioGroup1.setTitle("Art");
  RadioGroup1.setze_eintraege({"Inlandschecks", "Auslandschecks"});
  RadioGroup1.setGeometry(8, 64, 180, 80);
  RadioGroup2.setTitle("Bank");
  RadioGroup2.setGeometry(196, 64, 240, 80);
  GroupBox1.setTitle("Datum");
  GroupBox1.setGeometry(444, 64, 130, 56);
  DBEdit2.setParent(&GroupBox1);
  DBEdit2.setGeometry(8, 24, 110, 22);
  DBEdit2.SetDataSource(&B1->DSE_STsource);
  DBEdit2.SetDataField("Datum");
  GroupBox2.setTitle("Auftragsnummer");
  GroupBox2.setGeometry(582, 64, 150, 56);
  DBEdit3.setParent(&GroupBox2);
  DBEdit3.setGeometry(8, 24, 130, 22);
  DBEdit3.SetDataSource(&B1->DSE_STsource);
  DBEdit3.SetDataField("ENr");
  Label2.setText(qs("Währung"));
  Label2.setGeometry(444, 126, 60, 20);
  ComboBox1.setGeometry(508, 124, 100, 22);
  DBGrid1.setGeometry(8, 152, 764, 350);
  DBGrid1.SetDataSource(&B1->DSEsource);
  std::vector<TColumn> spalten = payments::spalten({"SNr", "Konto", "Bank", "Betrag", "Verwendung"});
  spalten[0].Title = "Schecknummer";
  spalten[2].Title = "BLZ/ Bank";
  DBGrid1.SetColumns(spalten);
  BitBtn20.setText("Drucken");
  BitBtn20.setDefault(true);
  BitBtn20.setGeometry(250, 516, 100, 28);
  BitBtn3.setText(qs("&Schließen"));
  BitBtn3.setGeometry(500, 516, 100, 28);
  RadioGroup1.OnClick = [this] { RadioGroup1Click(); };
  RadioGroup2.OnClick = [this] { RadioGroup2Click(); };
  DBGrid1.OnDblClick = [this] { DBGrid1DblClick(); };
  const auto verbinde = [this](QPushButton& b, void (TA17::*handler)()) {
    connect(&b, &QPushButton::clicked, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
  };
  verbinde(BitBtn1, &TA17::BitBtn1Click);
  verbinde(BitBtn4, &TA17::BitBtn4Click);
  verbinde(BitBtn5, &TA17::BitBtn5Click);
  verbinde(BitBtn6, &TA17::BitBtn6Click);
  verbinde(BitBtn7, &TA17::BitBtn7Click);
  verbinde(BitBtn20, &TA17::BitBtn20Click);
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { Close(); });
  connect(&DBEdit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { DBEdit1Change(); }); });
  connect(&ComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
  OnMessage(msg_schliessen, [this](TMessage&) { Close(); });

  C1->getsetprinter(kKorrespondenzdrucker, "");
  payments::waehrungen_fuellen(*C1, ComboBox1, faktoren_);
  // activated reports a choice by the user and not the filling of the box, so the first currency
  // is taken over by this direct call.
  ComboBox1Change();
  ApplyProgramLook();
}

TA17::~TA17() {
  if (A17 == this) A17 = nullptr;
}

bool TA17::neu() const { return einreichung().State() == dsInsert; }

void TA17::FormShow() {
  std::vector<std::string> banken = {einstellung(kKonto1) + " (" + einstellung(kBlz1) + ")"};
  if (!einstellung(kKonto2).empty()) banken.push_back(einstellung(kKonto2) + " (" + einstellung(kBlz2) + ")");
  RadioGroup2.setze_eintraege(banken);
  RadioGroup2.SetItemIndex(0);
  if (!einreichung().IsEmpty()) {
    DBEdit1Change();
    steuerung(false);
  } else if (!neue_einreichung(anlass::oeffnen)) {
    PostMessage(this, msg_schliessen, 0);
  }
  const TDateTime datum = einreichung().FieldByName("Datum").AsDateTime();
  Edit1.setText(qs(einstellung(kName1, datum)));
  // Without a second account its setting is empty and would equal an empty Konto field, selecting
  // an entry that does not exist; the first test rules that out.
  const bool zweite =
      !einstellung(kKonto2).empty() && einreichung().FieldByName("Konto").AsString() == einstellung(kKonto2);
  RadioGroup2.SetItemIndex(zweite ? 1 : 0);
  DBEdit3.setFocus();
}

void TA17::FormClose(TCloseAction&) { verwerfen(); }

// Takes the number before Append(), so a refusal leaves the table as it was. Domestic cheques come
// first, and foreign ones are tried when there are none: with 0 domestic and 4 foreign cheques
// "Art" ends on foreign and the result is true.
bool TA17::neue_einreichung(anlass wozu) {
  // The tenth submission of the day is refused by the numbering, with its
  // message.
  const std::string nummer = C1->DSEgetnextnr();
  if (nummer.empty()) return false;
  TVDRTable& st = einreichung();
  st.Append();
  st.FieldByName("Datum").SetAsDateTime(Date());
  st.FieldByName("Nummer").SetAsString(nummer);
  st.FieldByName("Konto").SetAsString(einstellung(kKonto1));
  st.FieldByName("BLZ").SetAsString(einstellung(kBlz1));
  RadioGroup1.SetItemIndex(kInland);
  // The filter must stand on the new number before sammeln() refreshes the cheques, or the grid
  // would still show those of the previous submission.
  DBEdit1Change();
  if (sammeln(kInland) == 0) {
    // "Art" shows the kind gathered, also for a new submission by button.
    RadioGroup1.SetItemIndex(kAusland);
    if (sammeln(kAusland) == 0) {
      // On opening, the inserted record stays although it has no cheques: FormShow() still reads
      // its date and account, and FormClose() discards it when the posted message closes the form.
      if (wozu == anlass::oeffnen) {
        steuerung(true);
        return false;
      }
      verwerfen();
      return false;
    }
  }
  steuerung(true);
  return true;
}

// Needs the number in the record already, since makeDSE() files the cheques under it. Returns its
// count, where 0 means that no cheque of this kind was found.
int TA17::sammeln(int art) {
  const int n = C1->makeDSE(einreichung().FieldByName("Nummer").AsString(), art);
  B1->refresh("DSE");
  return n;
}

// Does nothing for a stored submission, so handlers call it without asking. The number is read
// first because Cancel() drops the record that holds it.
void TA17::verwerfen() {
  if (!neu()) return;
  const std::string nummer = einreichung().FieldByName("Nummer").AsString();
  {
    // The cheques of a new submission flag nothing yet: they simply go.
    data::write_transaction transaktion(C1->transaction_database());
    data::company_query("DELETE FROM dse WHERE (nummer=" + vdr::sql_string_literal(nummer) + ")")->ExecSQL();
    transaktion.commit();
  }
  // Follows the commit: if the deletion throws, the record stays in insert state and a later call
  // still finds it new.
  einreichung().Cancel();
  B1->refresh("DSE");
  DBEdit1Change();
}

// Edit1 and ComboBox1 stay usable for a stored submission, since name and currency go into the
// printout and not into the record. dgEditing doubles as the sign by which DBGrid1DblClick() knows
// whether editing is open.
void TA17::steuerung(bool offen) {
  for (QWidget* w : std::initializer_list<QWidget*>{&RadioGroup1, &RadioGroup2, &GroupBox1, &GroupBox2})
    w->setEnabled(offen);
  DBGrid1.SetOptions(offen ? DBGrid1.Options() | dgEditing : DBGrid1.Options() & ~dgEditing);
  DBGrid1.setToolTip(offen ? qs(grid_hint) : QString());
}

void TA17::DBEdit1Change() {
  const std::string nummer = einreichung().FieldByName("Nummer").AsString();
  // A number of another length, such as the empty one of an empty table, leaves the previous
  // filter in place.
  if (Length(nummer) != kNummerLaenge) return;
  B1->DSE.SetFilterText("NUMMER = " + vdr::sql_string_literal(nummer));
  B1->DSE.SetFiltered(true);
  // For a stored submission "Art" is derived from its current cheque: a Bank value that passes
  // isblz() means domestic, anything else foreign. For a new one the kind just gathered stands.
  if (!neu() && !B1->DSE.IsEmpty())
    RadioGroup1.SetItemIndex(isblz(B1->DSE.FieldByName("Bank").AsString()) ? kInland : kAusland);
}

void TA17::RadioGroup1Click() {
  if (neu()) sammeln(RadioGroup1.ItemIndex() == kAusland ? kAusland : kInland);
}

void TA17::RadioGroup2Click() {
  if (!neu() || RadioGroup2.eintraege().size() < 2) return;
  const bool zweite = RadioGroup2.ItemIndex() == 1;
  einreichung().FieldByName("Konto").SetAsString(einstellung(zweite ? kKonto2 : kKonto1));
  einreichung().FieldByName("BLZ").SetAsString(einstellung(zweite ? kBlz2 : kBlz1));
}

void TA17::ComboBox1Change() {
  const int index = ComboBox1.currentIndex();
  if (index < 0 || index >= static_cast<int>(faktoren_.size())) return;
  waehrung = ComboBox1.currentText().toStdString();
  waehrungsfaktor = faktoren_[static_cast<size_t>(index)].Faktor;
  B1->refresh("DSE");
}

// The unsaved record goes before the list opens, because TA20 moves the same table; whatever
// record is current afterwards is the one shown.
void TA17::BitBtn1Click() {
  verwerfen();
  zeige_modal<TA20>();
  DBEdit1Change();
  steuerung(neu());
}

void TA17::BitBtn4Click() {
  verwerfen();
  if (!einreichung().Bof()) einreichung().Prior();
  DBEdit1Change();
  steuerung(neu());
}

void TA17::BitBtn5Click() {
  verwerfen();
  if (!einreichung().Eof()) einreichung().Next();
  DBEdit1Change();
  steuerung(neu());
}

void TA17::BitBtn6Click() {
  verwerfen();
  einreichung().Last();
  DBEdit1Change();
  steuerung(neu());
}

void TA17::BitBtn7Click() {
  verwerfen();
  neue_einreichung(anlass::neu);
  steuerung(neu());
}

// A cheque still being edited is posted first, so that the list and the marking both read its
// stored values. printse() can work on the unposted record; storing follows in one transaction.
// The warning about cheques left out waits until that is closed, so no transaction stays open
// behind a message box.
void TA17::BitBtn20Click() {
  TVDRTable& st = einreichung();
  if (st.IsEmpty() && !neu()) return;
  if (bearbeitet(B1->DSE)) B1->DSE.Post();
  printse();
  payments::auswahl<payments::se_eintrag> schecks;
  {
    // Printed or not, the submission is stored and its cheques flagged
    // together.
    data::write_transaction transaktion(C1->transaction_database());
    if (bearbeitet(st)) st.Post();
    schecks = payments::schecks_markieren(*C1, st.FieldByName("Nummer").AsString());
    transaktion.commit();
  }
  B1->refresh("VKZST");
  steuerung(false);
  if (const std::string text = payments::nicht_eingereicht(schecks); !text.empty()) MessageDlg(text, mtWarning, mbOK);
}

void TA17::printse() {
  if (C1->drnf()) {
    PrintDialog1.Copies = 1;
    if (!report::run_printer_dialog(PrintDialog1)) return;
  }
  const TVDRTable& st = einreichung();
  payments::se_kopf kopf;
  kopf.enr = st.FieldByName("ENr").AsString();
  kopf.datum = st.FieldByName("Datum").AsDateTime();
  kopf.konto = st.FieldByName("Konto").AsString();
  kopf.name = Edit1.text().toStdString();
  kopf.faktor = waehrungsfaktor;
  kopf.waehrung = waehrung;
  ReportWorks1.Destination = dPrinter;
  payments::drucke_scheckeinreichung(ReportWorks1, kopf,
                                     payments::se_auswahl(st.FieldByName("Nummer").AsString()).frei);
  ReportWorks1.Destination = dPreview;
}

// The 24 pixels are a gap of 12 above the buttons and 12 below. At a height of 560 the grid gets
// 560 - 152 - 28 - 24 = 356, the buttons start at 520 and end at 548.
void TA17::formset() {
  const int h = 28;
  DBGrid1.setGeometry(8, 152, std::max(100, width() - 16), std::max(60, height() - 152 - h - 24));
  const int y = DBGrid1.y() + DBGrid1.height() + 12;
  BitBtn20.setGeometry(width() / 3 - 50, y, 100, h);
  BitBtn3.setGeometry(2 * width() / 3 - 50, y, 100, h);
  if (DBGrid1.width() > 540) {
    std::vector<TColumn> spalten = DBGrid1.Columns();
    // The shares add up to 63. A grid 764 wide gives the first column 750 * 12 / 63 - 1 = 141;
    // multiplying before dividing keeps the rounding loss below one pixel.
    const int anteile[] = {12, 9, 17, 10, 15};
    for (size_t i = 0; i < spalten.size() && i < 5; ++i)
      spalten[i].Width = (DBGrid1.width() - 14) * anteile[i] / 63 - 1;
    DBGrid1.SetColumns(spalten);
  }
}

void TA17::DBGrid1DblClick() {
  if (!(DBGrid1.Options() & dgEditing)) return;
  zeige_modal<TA19>();
  // The dialog may have deleted the last cheque, and an empty new submission is discarded. If no
  // stored one remains to show, the next line gathers a fresh one.
  if (B1->DSE.IsEmpty() && neu()) verwerfen();
  if (einreichung().IsEmpty() && !neu()) neue_einreichung(anlass::dialog);
  steuerung(neu());
}

// -------------------------------------------------------------------- TA19

TA19::TA19() {
  SetName("A19");
  SetCaption("Scheckeinreichung - Einzelheiten");
  payments::einzelheiten_aufbauen(*this,
                                  {{&Label1, "Schecknummer", &DBEdit1, "SNr"},
                                   {&Label2, "Kontonummer", &DBEdit2, "Konto"},
                                   {&Label3, "Bankleitzahl/ Bank", &DBEdit3, "Bank"},
                                   {&Label4, "Betrag", &DBEdit4, "Betrag"},
                                   {&Label5, "Verwendungszweck", &DBEdit5, "Verwendung"}},
                                  B1->DSEsource, DBNavigator1, BitBtn1, [this] { BitBtn1Click(); }, BitBtn2,
                                  [this] { BitBtn2Click(); });
  ApplyProgramLook();
}

void TA19::BitBtn1Click() { payments::einzelheit_loeschen(*this, B1->DSE); }

void TA19::BitBtn2Click() {
  if (bearbeitet(B1->DSE)) {
    // An edited cheque stores its submission.
    B1->DSE.Post();
    // Ends the insert state, so after the dialog neu() is false and the submission is locked;
    // closing the form no longer discards it.
    if (bearbeitet(einreichung())) einreichung().Post();
  }
  SetModalResult(mrOk);
}

// -------------------------------------------------------------------- TA20

TA20::TA20() {
  SetName("A20");
  SetCaption("Scheckeinreichungen");
  SetClientSize(320, 360);
  DBGrid1.setParent(this);
  DBGrid1.setGeometry(8, 8, 304, 300);
  // Selecting a row moves the shared table itself, so the choice needs no return value.
  DBGrid1.SetDataSource(&B1->DSE_STsource);
  std::vector<TColumn> spalten = payments::spalten({"Nummer", "Datum", "ENr"});
  spalten[2].Title = "Auftrag";
  DBGrid1.SetColumns(spalten);
  DBGrid1.SetOptions(dgRowSelect);
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(120, 320, 80, 28);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  ApplyProgramLook();
}
