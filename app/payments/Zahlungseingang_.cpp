/*
 * Runs the dialog in which customer payments are entered, browsed, allocated to invoices,
 * cancelled and returned. FormShow calls neuezahlung, which creates a payment or hands over to
 * AndereZahlung and laden to show a stored one. Typed amounts pass through EditAlign1Change into
 * the grid, and speichern hands what erfassen collects to the payments functions. Widgets hold
 * amounts in the currency of the payment date, while e1 to e5 and uez hold them divided by faktor.
 * The flags inArbeit, anderezahlungInArbeit and andereZahlungInArbeit2 silence handlers while code
 * fills the widgets. Loading overwrites the entries, so speichern has to run before a switch to
 * another payment.
 */
#include "app/payments/Zahlungseingang_.h"

#include <cmath>

#include <QHeaderView>
#include <QRegularExpressionValidator>

#include "app/data/BankData.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/F1_.h"
#include "app/payments/Bestaetigung.h"
#include "app/payments/RD_.h"
#include "app/report/Email_.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

// Number offset of invoices.
constexpr int invoice_kind = 73;
// Settings: the names of the two banks.
constexpr int bank1_setting = 12;
constexpr int bank2_setting = 17;
// Kinds of payment.
constexpr int kind_bank1 = 1, kind_bank2 = 2, kind_cash = 3, kind_cheque = 4, kind_debit = 5, kind_offset = 6,
              kind_card = 7;
// Retoure books the return with the fee the dialog asks for.
constexpr int mode_return = 10;
// A payer number that KK lacks is shown again after this.
constexpr int payer_check_ms = 6000;
// Dates before this stand for "no date": amounts are then converted today.
const TDateTime earliest_date = EncodeDate(1949, 1, 1);

const QColor new_payment_colour = Qt::darkGreen;

std::string zahl(int value) { return vdr::sql_integer_literal(value); }
std::string betrag_text(double value) { return FormatFloat("0.00", value); }
// Text that is no number counts as 0, so empty grid cells and half-typed fields can be summed
// without a check. Callers that must tell 0 from unreadable text use TryStrToFloat themselves.
double als_zahl(const std::string& text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}
// True only if the whole text is a number. The value is written before the rest of the text is
// checked: "12a" stores 12 and returns false, while "abc" leaves the value as the caller preset
// it.
bool zahl_lesen(const std::string& text, int& value) {
  try {
    size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// Reads the first column of the first row. No row and NULL both give 0, and MAX or MIN over no
// rows yields NULL, so callers test the result for > 0 to learn whether a payment was found.
int single_int(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Eof() || query->Fields()[0].IsNull() ? 0 : query->Fields()[0].AsInteger();
}

}  // namespace

TZahlungseingang::TZahlungseingang() {
  SetName("Zahlungseingang");
  SetCaption("Zahlungseingang");
  bauen();
  renroffset = C1->getOffset(invoice_kind);
  // The kind box: bank 2 only when the company has one.
  const std::string bank2 = C1->geteinstellungstr(bank2_setting, 0, Date());
  // arten_ runs parallel to the entries of the kind box: entry i stands for arten_[i]. Each
  // addItem therefore needs its push_back in the same order. Without a second bank the list is 1,
  // 3, 4, 5, 6, 7, so index 2 means cheque (4); with it, index 2 means cash (3).
  arten_ = {kind_bank1};
  DBComboBox1.addItem(QString::fromStdString(C1->geteinstellungstr(bank1_setting, 0, Date())));
  if (!bank2.empty()) {
    arten_.push_back(kind_bank2);
    DBComboBox1.addItem(QString::fromStdString(bank2));
  }
  for (auto [kind, text] : {std::pair{kind_cash, "Kasse"}, std::pair{kind_cheque, "Scheck"},
                            std::pair{kind_debit, "Lastschrift"}, std::pair{kind_offset, "Verrechnung"},
                            std::pair{kind_card, "Kreditkarte"}}) {
    arten_.push_back(kind);
    DBComboBox1.addItem(QString::fromUtf8(text));
  }
  // Keeps the change handlers and speichern idle until neuezahlung, called from FormShow, has put
  // a payment on screen and clears the flag.
  inArbeit = true;
  ApplyProgramLook();
}

void TZahlungseingang::bauen() {
  SetClientSize(900, 620);
  // The labels need no member: each one belongs to its Qt parent, which deletes it.
  auto label = [this](const char* text, int x, int y, int w, QWidget* parent = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(text), parent ? parent : this);
    l->setGeometry(x, y, w, 20);
  };
  auto place = [](QWidget& w, QWidget* parent, int x, int y, int width, int height = 22) {
    w.setParent(parent);
    w.setGeometry(x, y, width, height);
  };
  label("Kunde", 12, 12, 60);
  place(Edit1, this, 80, 10, 90);
  place(Button1, this, 176, 9, 80, 24);
  Button1.setText("Liste ...");
  place(Label2, this, 266, 12, 330, 20);

  label("Zahlung-Nr.", 12, 44, 80);
  place(DBEdit1, this, 100, 42, 80);
  DBEdit1.setReadOnly(true);
  label("Datum", 196, 44, 50);
  place(DBEdit2, this, 246, 42, 90);
  label("Beleg", 352, 44, 40);
  place(DBEdit3, this, 396, 42, 100);
  label("Zahlungsweise", 512, 44, 90);
  place(DBComboBox1, this, 606, 42, 160);

  // The order fixes the meaning of EditAlign: 0 is the amount paid, 1 to 4 are the parts deducted
  // from it, 5 is the computed remainder. kopf_zeigen, EditAlign1Change and BitBtn8Click rely on
  // the same indices.
  const char* betraege[] = {"Gezahlter Betrag", "davon Kursdifferenz", "davon Mahngebühren",
                            "davon Bankgebühren", "davon Verzugszinsen", "Zuzuordnen"};
  for (int i = 0; i < 6; ++i) {
    label(betraege[i], 12, 80 + i * 28, 140);
    place(EditAlign[i], this, 156, 78 + i * 28, 110);
    EditAlign[i].setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditAlign[i].setText("0,00");
    // Keys other than digits, minus and the decimal separator are swallowed.
    if (i < 5) EditAlign[i].setValidator(new QRegularExpressionValidator(QRegularExpression("[-0-9,]*"), this));
  }
  EditAlign[5].setReadOnly(true);

  // The three panels share one rectangle, so at most one may be visible at a time; zeige_panel
  // sees to that.
  for (QFrame* panel : {&Panel5, &Panel4, &Panel6}) {
    place(*panel, this, 286, 78, 250, 110);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->hide();
  }
  label("Kartenbezeichnung", 8, 8, 110, &Panel5);
  place(KartenBank, &Panel5, 120, 6, 120);
  KartenBank.setEditable(true);
  for (const char* card : {"Euro Card", "Visa Card", "American Express"}) KartenBank.addItem(card);
  label("Karten - Nr.", 8, 38, 110, &Panel5);
  place(KartenNr, &Panel5, 120, 36, 120);
  label("Ablaufdatum", 8, 68, 110, &Panel5);
  place(KartenAblauf, &Panel5, 120, 66, 120);
  label("IBAN", 8, 8, 40, &Panel4);
  place(IBAN, &Panel4, 56, 6, 186);
  label("BIC", 8, 38, 40, &Panel4);
  place(BIC, &Panel4, 56, 36, 120);
  label("Scheck - Nr.", 8, 8, 100, &Panel6);
  place(ScheckNr, &Panel6, 110, 6, 130);
  label("Konto - Nr.", 8, 38, 100, &Panel6);
  place(ScheckKonto, &Panel6, 110, 36, 130);
  label("BLZ oder Bank", 8, 68, 100, &Panel6);
  place(ScheckBank, &Panel6, 110, 66, 130);

  place(StringGrid2, this, 540, 78, 348, 170);
  StringGrid2.setColumnCount(4);
  StringGrid2.setHorizontalHeaderLabels({"Zahlung-Nr.", "Datum", "Betrag", "Zahlungsweise"});
  StringGrid2.verticalHeader()->hide();
  StringGrid2.setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid2.setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid2.setSelectionMode(QAbstractItemView::SingleSelection);
  const int list_widths[] = {88, 76, 68, 110};
  for (int c = 0; c < 4; ++c) StringGrid2.setColumnWidth(c, list_widths[c]);

  const std::pair<QPushButton*, const char*> buttons[] = {
      {&BitBtn3, "Eine Zahlung zurück"}, {&BitBtn4, "Eine Zahlung weiter"},
      {&BitBtn5, "Zur letzten Zahlung"}, {&BitBtn6, "Zahlung löschen bzw. stornieren"},
      {&BitBtn7, "Neu"},                 {&BitBtn2, "Retoure"}};
  // The buttons are laid out from left to right with a gap of 6. Five are 128 wide and one 210, so
  // they start at 12, 146, 280, 414, 630 and 764 and the last ends at 892, inside the client width
  // of 900.
  int x = 12;
  for (const auto& [button, text] : buttons) {
    const int width = button == &BitBtn6 ? 210 : 128;
    place(*button, this, x, 256, width, 28);
    button->setText(QString::fromUtf8(text));
    x += width + 6;
  }
  BitBtn2.setEnabled(false);
  place(BitBtn8, this, 286, 196, 130, 28);
  BitBtn8.setText(QString::fromUtf8("Bestätigung"));
  BitBtn8.hide();

  place(HyperGrid1, this, 12, 296, 876, 312);
  HyperGrid1.SetColCount(spalten);
  const char* headings[] = {"Rechnungsnummer", "Datum", "Offen", "Gezahlt", "Skonto", "Beglichen", "Noch offen", ""};
  // The last column has width 0 and no heading: its values serve the code and stay out of the
  // user's sight.
  const int widths[] = {140, 90, 120, 120, 110, 120, 120, 0};
  for (int c = 0; c < spalten; ++c) {
    HyperGrid1.SetCells(c, 0, headings[c]);
    HyperGrid1.SetColWidths(c, widths[c]);
    if (c >= cOffen) HyperGrid1.SetColumnFormat(c, {true, 2, false, ""});
    HyperGrid1.SetColumnEditable(c, c == cGezahlt || c == cSkonto);
  }
  HyperGrid1.OnSelectCell = [this](int col, int row, bool& can_select) {
    // Only paid and discount of invoice rows; never the overpayment row.
    can_select = (col == cGezahlt || col == cSkonto || col == cGebucht) && row >= 1 &&
                 row < HyperGrid1.RowCount() - 1 && !schreibgeschuetzt();
  };
  HyperGrid1.OnCellEdited = [this](int col, int row) { ui::guarded([&] { HyperGrid1CellEdited(col, row); }); };

  Timer1.SetEnabled(false);
  Timer1.SetInterval(payer_check_ms);
  Timer1.SetOnTimer([this] { Timer1Timer(); });

  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  for (int i = 0; i < 5; ++i)
    connect(&EditAlign[i], &QLineEdit::textChanged, this, [this] { ui::guarded([this] { EditAlign1Change(); }); });
  // Leaving a field rewrites it with two decimals. With a comma as separator "12,5" becomes
  // "12,50", and an empty field becomes zero. This waits for editingFinished because reformatting
  // on each keystroke would disturb the typing.
  for (int i = 0; i < 5; ++i)
    connect(&EditAlign[i], &QLineEdit::editingFinished, this, [this, i] {
      EditAlign[i].setText(QString::fromStdString(betrag_text(als_zahl(EditAlign[i].text().toStdString()))));
    });
  // A bank would refuse the debit: the value is taken back where it was typed.
  connect(&IBAN, &QLineEdit::editingFinished, this, [this] {
    ui::guarded([this] {
      bankkennung_pruefen(IBAN, [](std::string_view iban) {
        return data::iban_entry_fault(iban, static_cast<size_t>(C1->VKZST.FieldByName("zmIBAN").Size()));
      });
    });
  });
  connect(&BIC, &QLineEdit::editingFinished, this,
          [this] { ui::guarded([this] { bankkennung_pruefen(BIC, data::bic_entry_fault); }); });
  // Qt emits activated only when the user chooses an entry. Code that calls setCurrentIndex, as
  // neuezahlung and kopf_zeigen do, must therefore set the panel itself.
  connect(&DBComboBox1, qOverload<int>(&QComboBox::activated), this,
          [this] { ui::guarded([this] { DBComboBox1Click(); }); });
  connect(&StringGrid2, &QTableWidget::cellClicked, this,
          [this](int row, int) { ui::guarded([this, row] { StringGrid2Select(row); }); });
  const std::pair<QPushButton*, void (TZahlungseingang::*)()> handlers[] = {
      {&BitBtn2, &TZahlungseingang::BitBtn2Click}, {&BitBtn3, &TZahlungseingang::BitBtn3Click},
      {&BitBtn4, &TZahlungseingang::BitBtn4Click}, {&BitBtn5, &TZahlungseingang::BitBtn5Click},
      {&BitBtn6, &TZahlungseingang::BitBtn6Click}, {&BitBtn7, &TZahlungseingang::BitBtn7Click},
      {&BitBtn8, &TZahlungseingang::BitBtn8Click}};
  for (const auto& [button, handler] : handlers)
    connect(button, &QPushButton::clicked, this, [this, h = handler] { ui::guarded([this, h] { (this->*h)(); }); });
}

mainwindow::picker_caller::target TZahlungseingang::active_target() const { return target::payment_number; }

// Clearing the flag first makes Edit1Change treat the number as if it had been typed, so that the
// payer is looked up and loaded.
void TZahlungseingang::take_number(target where, const std::string& number) {
  if (where != target::payment_number) return;
  edit1autochange = false;
  Edit1.setText(QString::fromStdString(number));
}

void TZahlungseingang::FormShow() { neuezahlung(startkunde); }

void TZahlungseingang::FormCloseQuery(bool& can_close) {
  // A close box leaves the focus where it is: an entry still open in the
  // grid is stored as leaving its cell would, before the payment is saved.
  HyperGrid1.CommitOpenEdit();
  speichern();
  can_close = true;
}

// An unreadable date or one before earliest_date gives today, so faktor, waehrung and erfassen get
// a usable date even while the date field is being edited.
TDateTime TZahlungseingang::zahldatum() const {
  TDateTime d = 0;
  if (!TryStrToDate(DBEdit2.text().toStdString(), d) || d < earliest_date) return Date();
  return d;
}

// Factor between stored and shown amounts: shown = stored * factor, stored = shown / factor. With
// a factor of 2, a stored 50 is shown as 100. A result of 0 or less is replaced by 1, so callers
// may divide by it.
double TZahlungseingang::faktor(TDateTime d) const {
  std::string name;
  const double f = C1->wf(d < earliest_date ? Date() : d, name);
  return f > 0 ? f : 1;
}

std::string TZahlungseingang::waehrung(TDateTime d) const {
  std::string name;
  C1->wf(d < earliest_date ? Date() : d, name);
  return name;
}

double TZahlungseingang::zelle(int col, int row) const { return als_zahl(HyperGrid1.Cells(col, row)); }

void TZahlungseingang::setze_zelle(int col, int row, double value) { HyperGrid1.SetCells(col, row, betrag_text(value)); }

// Translates the position in the kind box into the kind through arten_. With nothing selected,
// index -1, the first bank is assumed.
int TZahlungseingang::art() const {
  const int index = DBComboBox1.currentIndex();
  return index >= 0 && index < static_cast<int>(arten_.size()) ? arten_[index] : kind_bank1;
}

// Highest payment number that meets the condition, or 0 if there is none. The condition goes into
// the SQL as it stands, so callers build its numbers with zahl. An empty condition searches all
// payments.
int TZahlungseingang::letzte_zahlung(const std::string& bedingung) const {
  return single_int("SELECT MAX(nr) FROM vkzst" + (bedingung.empty() ? std::string() : " WHERE " + bedingung));
}

// Only the first five amounts are switched. EditAlign[5] is computed and stays read-only in either
// case.
void TZahlungseingang::bearbeitbar(bool editable) {
  for (int i = 0; i < 5; ++i) EditAlign[i].setReadOnly(!editable);
  DBComboBox1.setEnabled(editable);
  HyperGrid1.SetColumnEditable(cGezahlt, editable);
  HyperGrid1.SetColumnEditable(cSkonto, editable);
  if (!editable) HyperGrid1.ClearCellSelection();
}

// A kind that matches none of the three, such as the 0 passed by neuezahlung, hides all panels.
void TZahlungseingang::zeige_panel(int kind) {
  Panel4.setVisible(kind == kind_debit);
  Panel5.setVisible(kind == kind_card);
  Panel6.setVisible(kind == kind_cheque);
}

void TZahlungseingang::neuer_kunde(int kunde) {
  aktuellkunde = kunde;
  // Tells Edit1Change that this change comes from code; otherwise it would save and load a payment
  // in the middle of the current one. If the text is already the same, Qt emits no signal and the
  // handler can't reset the flag. It is therefore cleared again below, or the next typed number
  // would be ignored.
  edit1autochange = true;
  Edit1.setText(QString::number(kunde));
  edit1autochange = false;
  Label2.setText(QString::fromStdString(C1->getkundenname(kunde)));
}

// Creates a payment that proposes to settle all open invoices of the payer. Without a payer it
// shows the last payment instead, or closes the dialog if there is none. The payer the dialog was
// opened with is a special case: if nothing is open, that payer's last payment is shown.
// startkunde is reset on the way, so a later call for the same payer does create a payment.
void TZahlungseingang::neuezahlung(int kunde) {
  inArbeit = true;
  C1->VKaddZ(kunde);
  if (kunde < 1) {
    const int last = letzte_zahlung("");
    // Has to be cleared before AndereZahlung, since FillHypergrid1 returns at once while it is set
    // and the grid would keep its old rows.
    inArbeit = false;
    if (last <= 0) {
      SetModalResult(mrCancel);
      return;
    }
    startkunde = 0;
    AndereZahlung(last, 0);
    return;
  }
  const std::vector<payments::offene_rechnung> liste = payments::offene_rechnungen(kunde);
  if (liste.empty() && kunde == startkunde) {
    startkunde = 0;
    const int located = letzte_zahlung("kunde=" + zahl(kunde));
    inArbeit = false;
    if (located > 0) {
      AndereZahlung(located, 0);
    } else {
      // A starting payer with nothing at all gets a new payment anyway.
      startkunde = -1;
      neuezahlung(kunde);
    }
    return;
  }
  const TDateTime heute = Now();
  const double f = faktor(heute);
  double vorschlag = 0;
  std::vector<payments::buchungszeile> zeilen;
  // Row 0 holds the headings, the invoices follow from row 1 and the last row is the overpayment.
  // Three invoices give 5 rows: 1 to 3 for the invoices, 4 for the overpayment. Loops over
  // invoices thus end before RowCount() - 1.
  HyperGrid1.SetRowCount(static_cast<int>(liste.size()) + 2);
  for (size_t i = 0; i < liste.size(); ++i) {
    const payments::offene_rechnung& r = liste[i];
    const int row = static_cast<int>(i) + 1;
    // The open amount is converted with the factor of the invoice's own date, while the booking
    // line below divides by today's. If both are 2, a stored 50 appears as 100 in the grid and
    // goes into the line as 50 again.
    const double offen = r.offen * faktor(r.datum);
    HyperGrid1.SetCells(cNummer, row, std::to_string(r.nr + renroffset));
    HyperGrid1.SetCells(cDatum, row, datetostring(r.datum));
    for (const int c : {cOffen, cGezahlt, cBeglichen}) setze_zelle(c, row, offen);
    // cGebucht keeps what is already booked for the row. It starts at 0 and is brought up to date
    // by speichern.
    for (const int c : {cSkonto, cNochOffen, cGebucht}) setze_zelle(c, row, 0);
    vorschlag += r.offen;
    zeilen.push_back({r.nr, offen / f, 0, offen / f, 0});
  }
  const int last = HyperGrid1.RowCount() - 1;
  HyperGrid1.SetCells(cNummer, last, "Überzahlung");
  HyperGrid1.SetCells(cDatum, last, datetostring(heute));
  for (const int c : {cOffen, cSkonto, cBeglichen, cNochOffen}) HyperGrid1.SetCells(c, last, "");
  setze_zelle(cGezahlt, last, 0);
  setze_zelle(cGebucht, last, 0);

  nr_ = payments::zahlung_anlegen(*C1, kunde, heute, vorschlag, zeilen);
  // Must be set before bestaetigung_anbieten runs, which offers the confirmation for new payments
  // only.
  neu_ = true;
  DBEdit1.setText(QString::number(nr_));
  QPalette green = DBEdit1.palette();
  green.setColor(QPalette::Text, new_payment_colour);
  DBEdit1.setPalette(green);
  DBEdit2.setText(QString::fromStdString(datetostring(heute)));
  DBEdit3.clear();
  DBComboBox1.setCurrentIndex(0);
  neuer_kunde(kunde);
  zeige_panel(0);
  startkunde = 0;
  EditAlign[0].setText(QString::fromStdString(betrag_text(vorschlag * f)));
  for (int i = 1; i < 5; ++i) EditAlign[i].setText("0,00");
  bearbeitbar(true);
  bestaetigung_anbieten();
  // From here on the handlers work again. The setText calls above were ignored, so
  // EditAlign1Change is called once by hand to compute the remainder, e1 to e5 and the allocation
  // from the finished fields.
  inArbeit = false;
  EditAlign1Change();
  CheckStringgrid2(kunde);
  // More than two rows means that there is at least one invoice between the headings and the
  // overpayment.
  if (HyperGrid1.RowCount() > 2) HyperGrid1.SelectCell(cGezahlt, 1);
  checkbtnstatus();
}

// Fills everything except the grids from the stored payment. An unknown number changes nothing, so
// nr_ and the fields keep the payment shown before. Amounts are multiplied by the factor of the
// payment's own date.
void TZahlungseingang::kopf_zeigen(int nummer) {
  if (!C1->VKZST.FindKey({TVariant(nummer)})) return;
  TVDRTable& t = C1->VKZST;
  nr_ = nummer;
  neu_ = false;
  DBEdit1.setText(QString::number(nummer));
  DBEdit1.setPalette(palette());
  const TDateTime d = t.FieldByName("Datum").AsDateTime();
  DBEdit2.setText(QString::fromStdString(datetostring(d)));
  DBEdit3.setText(QString::fromStdString(t.FieldByName("Beleg").AsString()));
  const int kind = t.FieldByName("Art").AsInteger();
  for (size_t i = 0; i < arten_.size(); ++i)
    if (arten_[i] == kind) DBComboBox1.setCurrentIndex(static_cast<int>(i));
  const double f = faktor(d);
  const char* felder[] = {"Betrag", "Kursdiff", "Geb_stpfl", "Geb_stfrei", "Zinsen"};
  for (int i = 0; i < 5; ++i)
    EditAlign[i].setText(QString::fromStdString(betrag_text(t.FieldByName(felder[i]).AsFloat() * f)));
  // Card and cheque payments share the fields ZMbank and ZMnr. The kind decides which panel gets
  // them, and the other panel's boxes are emptied.
  const bool card = kind == kind_card;
  KartenBank.setCurrentText(card ? QString::fromStdString(t.FieldByName("ZMbank").AsString()) : QString());
  KartenNr.setText(card ? QString::fromStdString(t.FieldByName("ZMnr").AsString()) : QString());
  const TDateTime ablauf = t.FieldByName("ZMablauf").AsDateTime();
  KartenAblauf.setText(ablauf > 0 ? QString::fromStdString(datetostring(ablauf)) : QString());
  IBAN.setText(QString::fromStdString(t.FieldByName("zmIBAN").AsString()));
  BIC.setText(QString::fromStdString(t.FieldByName("zmBIC").AsString()));
  ScheckNr.setText(card ? QString() : QString::fromStdString(t.FieldByName("ZMnr").AsString()));
  ScheckKonto.setText(QString::fromStdString(t.FieldByName("ZMkto").AsString()));
  ScheckBank.setText(card ? QString() : QString::fromStdString(t.FieldByName("ZMbank").AsString()));
  neuer_kunde(t.FieldByName("Kunde").AsInteger());
  zeige_panel(kind);
  BitBtn8.hide();
  // A returned cheque or debit only once.
  BitBtn2.setEnabled((kind == kind_cheque || kind == kind_debit) &&
                     single_int("SELECT COUNT(*) FROM mahn WHERE z=" + zahl(nummer)) == 0);
}

// Shows a stored payment. A kunde above 0 takes precedence over nummer: that payer's newest
// payment is shown, or a new one is created if there is none. Returns false and does nothing while
// another payment's head is being filled.
bool TZahlungseingang::AndereZahlung(int nummer, int kunde) {
  if (anderezahlungInArbeit) return false;
  if (kunde > 0) {
    nummer = letzte_zahlung("kunde=" + zahl(kunde));
    if (nummer <= 0) {
      neuezahlung(kunde);
      return true;
    }
  }
  laden(nummer);
  return true;
}

// Loads in two stages. While the head is filled, anderezahlungInArbeit blocks EditAlign1Change
// altogether. After that it may compute the remainder and e1 to e5, but andereZahlungInArbeit2
// still holds back the allocation, because the grid contains the rows of the previous payment
// until FillHypergrid1 has run.
void TZahlungseingang::laden(int nummer) {
  anderezahlungInArbeit = andereZahlungInArbeit2 = true;
  kopf_zeigen(nummer);
  anderezahlungInArbeit = false;
  EditAlign1Change();
  andereZahlungInArbeit2 = false;
  FillHypergrid1(nummer, false);
  CheckStringgrid2(aktuellkunde);
  checkbtnstatus();
}

// Shows the stored allocation, with all amounts converted at the factor of the payment date. With
// fresh set, the invoice rows count as not yet booked; otherwise cGebucht receives what was
// credited, so the next save knows the earlier booking.
void TZahlungseingang::FillHypergrid1(int nummer, bool fresh) {
  if (inArbeit) return;
  const TDateTime d = zahldatum();
  const double f = faktor(d);
  const std::vector<payments::zugeordnete_rechnung> zeilen = payments::zuordnung_laden(nummer);
  HyperGrid1.SetRowCount(static_cast<int>(zeilen.size()) + 2);
  for (size_t i = 0; i < zeilen.size(); ++i) {
    const payments::zugeordnete_rechnung& r = zeilen[i];
    const int row = static_cast<int>(i) + 1;
    HyperGrid1.SetCells(cNummer, row, std::to_string(r.nr + renroffset));
    HyperGrid1.SetCells(cDatum, row, datetostring(r.datum));
    setze_zelle(cOffen, row, r.offen * f);
    setze_zelle(cGezahlt, row, r.gezahlt * f);
    setze_zelle(cSkonto, row, r.skonto * f);
    setze_zelle(cBeglichen, row, r.angerechnet * f);
    HyperGrid1.SetCells(cNochOffen, row, "");
    setze_zelle(cGebucht, row, fresh ? 0 : r.angerechnet * f);
  }
  // A pn of 1 or more locks the amounts, the kind and the grid columns.
  const bool exportiert = single_int("SELECT pn FROM vkzst WHERE nr=" + zahl(nummer)) >= 1;
  bearbeitbar(!exportiert);
  const int last = HyperGrid1.RowCount() - 1;
  HyperGrid1.SetCells(cNummer, last, "Überzahlung");
  HyperGrid1.SetCells(cDatum, last, datetostring(d));
  for (const int c : {cOffen, cSkonto, cBeglichen, cNochOffen}) HyperGrid1.SetCells(c, last, "");
  const auto query = data::company_query("SELECT ueberzahlung FROM vkzst WHERE nr=" + zahl(nummer));
  query->Open();
  const double booked = query->Eof() ? 0 : query->Fields()[0].AsFloat() * f;
  setze_zelle(cGezahlt, last, booked);
  // The booked overpayment stays in cGebucht, while zuordnung_zeigen below may replace the shown
  // one in cGezahlt.
  setze_zelle(cGebucht, last, booked);
  // Spread again, an allocation split by hand would move onto the first
  // invoice and be booked so at the next save.
  zuordnung_zeigen(false);
}

std::vector<payments::zuordnungszeile> TZahlungseingang::zuordnung() const {
  std::vector<payments::zuordnungszeile> zeilen;
  for (int row = 1; row < HyperGrid1.RowCount() - 1; ++row)
    zeilen.push_back({zelle(cOffen, row), zelle(cGezahlt, row), zelle(cSkonto, row)});
  return zeilen;
}

// Writes the settled and still open amounts from the same row object as paid and discount, so the
// four cells agree.
void TZahlungseingang::zeige_zeile(int row, const payments::zuordnungszeile& z) {
  setze_zelle(cGezahlt, row, z.gezahlt);
  setze_zelle(cSkonto, row, z.skonto);
  setze_zelle(cBeglichen, row, z.beglichen());
  setze_zelle(cNochOffen, row, z.noch_offen());
}

void TZahlungseingang::ueberzahlung_zeigen(double rest) {
  // A counter-payment's negative rest is its overpayment: it takes back
  // what the cancelled payment overpaid.
  const double shown = als_zahl(EditAlign[0].text().toStdString()) < 0 ? rest : payments::ueberzahlung(rest);
  setze_zelle(cGezahlt, HyperGrid1.RowCount() - 1, shown);
  // uez is what erfassen saves as the overpayment, so each change of the shown value has to go
  // through this method.
  uez = dezreal(shown / faktor(zahldatum()));
}

void TZahlungseingang::CheckHypergrid1() { zuordnung_zeigen(true); }

// Reads the allocation from the grid, applies the rules to the amount in EditAlign[5] and writes
// the rows back. With verteilen the amount is spread anew over the invoices, as after a changed
// amount; without it the paid amounts in the grid are the starting point, as after loading. What
// is left over goes to the overpayment row. If EditAlign[5] is unreadable, only the currency
// prefix changes.
void TZahlungseingang::zuordnung_zeigen(bool verteilen) {
  const std::string prefix = waehrung(zahldatum()) + " ";
  for (int c = cOffen; c <= cNochOffen; ++c) HyperGrid1.SetColumnPrefix(c, prefix);
  double rest = 0;
  if (!TryStrToFloat(EditAlign[5].text().toStdString(), rest)) return;
  std::vector<payments::zuordnungszeile> zeilen = zuordnung();
  if (rest >= 0) {
    rest = verteilen ? payments::verteilen(zeilen, rest) : payments::behalten(zeilen, rest);
  } else {
    // A negative payment keeps the allocation it was stored with.
    for (const payments::zuordnungszeile& z : zeilen) rest -= z.gezahlt;
  }
  for (size_t i = 0; i < zeilen.size(); ++i) zeige_zeile(static_cast<int>(i) + 1, zeilen[i]);
  ueberzahlung_zeigen(rest);
}

// Handles a paid or discount amount typed into an invoice row. The row is already in the grid when
// zuordnung reads it; grid row 1 is element 0 of the list, hence row - 1. All rows are written
// back because the rule works on the whole list.
void TZahlungseingang::HyperGrid1CellEdited(int col, int row) {
  if (inArbeit || (col != cGezahlt && col != cSkonto) || row < 1 || row >= HyperGrid1.RowCount() - 1) return;
  double rest = 0;
  if (!TryStrToFloat(EditAlign[5].text().toStdString(), rest)) return;
  std::vector<payments::zuordnungszeile> zeilen = zuordnung();
  rest = payments::zeile_bearbeitet(zeilen, static_cast<size_t>(row - 1), rest);
  for (size_t i = 0; i < zeilen.size(); ++i) zeige_zeile(static_cast<int>(i) + 1, zeilen[i]);
  ueberzahlung_zeigen(rest);
}

void TZahlungseingang::EditAlign1Change() {
  if (inArbeit || anderezahlungInArbeit) return;
  for (int i = 0; i < 5; ++i) {
    const std::string typed = EditAlign[i].text().toStdString();
    const std::string cleaned = payments::betrag_bereinigen(typed);
    // setText raises textChanged again, so this method runs nested before the loop goes on. The
    // nesting ends only because cleaned text comes back unchanged; betrag_bereinigen must keep to
    // that.
    if (cleaned != typed) EditAlign[i].setText(QString::fromStdString(cleaned));
  }
  double shown[5];
  for (int i = 0; i < 5; ++i) shown[i] = als_zahl(EditAlign[i].text().toStdString());
  // Remainder to allocate: 100 paid, with 2 of bank charges and 3 of interest, leaves 95. Exchange
  // difference and reminder fees are deducted in the same way.
  EditAlign[5].setText(QString::fromStdString(betrag_text(shown[0] - shown[1] - shown[2] - shown[3] - shown[4])));
  const double f = faktor(zahldatum());
  double* werte[] = {&e1, &e2, &e3, &e4, &e5};
  for (int i = 0; i < 5; ++i) *werte[i] = dezreal(shown[i] / f);
  if (!andereZahlungInArbeit2) CheckHypergrid1();
}

// Lists the payer's payments, highest number first. If the payment on screen is not among them, a
// new one is started for the payer, except while inArbeit is set.
void TZahlungseingang::CheckStringgrid2(int kunde) {
  if (kunde < 1) return;
  aktuellkunde = kunde;
  const auto query =
      data::company_query("SELECT Nr, Datum, Betrag, Art FROM vkzst WHERE kunde=" + zahl(kunde) + " ORDER BY Nr");
  std::vector<std::array<std::string, 4>> rows;
  bool current = false;
  for (query->Open(); !query->Eof(); query->Next()) {
    const int n = query->Fields()[0].AsInteger();
    const TDateTime d = query->Fields()[1].AsDateTime();
    const int kind = query->Fields()[3].AsInteger();
    std::string kind_text;
    if (kind == kind_bank1 || kind == kind_bank2)
      kind_text = C1->geteinstellungstr(kind == kind_bank1 ? bank1_setting : bank2_setting, 0,
                                        d < earliest_date ? Date() : d);
    else if (kind >= kind_cash && kind <= kind_card)
      kind_text = DBComboBox1.itemText(static_cast<int>(arten_.size()) - (kind_card - kind) - 1).toStdString();
    // The query runs in ascending order; inserting at the front turns it round.
    rows.insert(rows.begin(), {std::to_string(n), datetostring(d), formfloat(query->Fields()[2].AsFloat(), d), kind_text});
    current = current || n == nr_;
  }
  StringGrid2.setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 4; ++c)
      StringGrid2.setItem(static_cast<int>(r), c, new QTableWidgetItem(QString::fromStdString(rows[r][c])));
  if (!current && !inArbeit) BitBtn7Click();
}

void TZahlungseingang::checkbtnstatus() {
  const bool any = letzte_zahlung("") > 0;
  BitBtn3.setEnabled(any && single_int("SELECT COUNT(*) FROM vkzst WHERE nr<" + zahl(nr_)) > 0);
  const bool later = any && single_int("SELECT COUNT(*) FROM vkzst WHERE nr>" + zahl(nr_)) > 0;
  BitBtn4.setEnabled(later);
  BitBtn5.setEnabled(later);
  BitBtn6.setEnabled(any);
}

// Normalizes the value and checks it with the given function, whose empty result means no fault.
// An empty field is accepted unchecked. The field is cleared before the message opens, so if the
// loss of focus triggers editingFinished again, it finds nothing to complain about.
void TZahlungseingang::bankkennung_pruefen(QLineEdit& feld,
                                           const std::function<std::string(std::string_view)>& fehler) {
  const std::string wert = data::normalized_bank_id(feld.text().toStdString());
  const std::string warum = wert.empty() ? wert : fehler(wert);
  feld.setText(QString::fromStdString(warum.empty() ? wert : std::string()));
  if (!warum.empty()) MessageDlg(warum, mtError, mbOK);
}

// Collects the screen into one record, with amounts divided by the factor of the payment date.
// Only the details of the chosen kind are filled in, so text left in a hidden panel is not saved.
payments::zahlung TZahlungseingang::erfassen() const {
  payments::zahlung z;
  z.nr = nr_;
  // The payer comes from the stored payment, not from Edit1: when speichern is called from
  // Edit1Change, that field already shows the next payer.
  z.kunde = single_int("SELECT kunde FROM vkzst WHERE nr=" + zahl(nr_));
  z.datum = zahldatum();
  z.art = art();
  z.beleg = DBEdit3.text().toStdString();
  if (z.art == kind_card) {
    z.zmbank = KartenBank.currentText().toStdString();
    z.zmnr = KartenNr.text().toStdString();
    TDateTime ablauf = 0;
    if (TryStrToDate(KartenAblauf.text().toStdString(), ablauf)) z.zmablauf = ablauf;
  } else if (z.art == kind_cheque) {
    z.zmnr = ScheckNr.text().toStdString();
    z.zmkto = ScheckKonto.text().toStdString();
    z.zmbank = ScheckBank.text().toStdString();
  } else if (z.art == kind_debit) {
    z.zmiban = IBAN.text().toStdString();
    z.zmbic = BIC.text().toStdString();
  }
  z.betrag = e1;
  z.kursdiff = e2;
  z.geb_stpfl = e3;
  z.geb_stfrei = e4;
  z.zinsen = e5;
  z.ueberzahlung = uez;
  const double f = faktor(z.datum);
  const int last = HyperGrid1.RowCount() - 1;
  z.ueberzahlung_gebucht = zelle(cGebucht, last) / f;
  for (int row = 1; row < last; ++row) {
    int shown = 0;
    // The grid shows invoice numbers with renroffset added; it is subtracted again below. A row
    // without a readable number is left out.
    if (!zahl_lesen(HyperGrid1.Cells(cNummer, row), shown)) continue;
    const double gezahlt = zelle(cGezahlt, row) / f, skonto = zelle(cSkonto, row) / f;
    double angerechnet = 0;
    // An empty settled cell is replaced by paid plus discount. The sum is multiplied by f because
    // the result is divided by f in the next line, like the value from the grid.
    if (!TryStrToFloat(HyperGrid1.Cells(cBeglichen, row), angerechnet)) angerechnet = (gezahlt + skonto) * f;
    z.zeilen.push_back({shown - renroffset, gezahlt, skonto, angerechnet / f, zelle(cGebucht, row) / f});
  }
  return z;
}

// Saves the payment on screen, if there is one and it may be written. It is called before each
// switch to another payment and on closing. The confirmation button disappears even if nothing is
// saved.
void TZahlungseingang::speichern() {
  BitBtn8.hide();
  if (inArbeit || anderezahlungInArbeit || nr_ <= 0 || schreibgeschuetzt()) return;
  if (payments::zahlung_speichern(*C1, erfassen()) == payments::gespeichert::entfernt) {
    // With nr_ at 0 further calls return at once, so the removed payment is not written again.
    nr_ = 0;
    return;
  }
  // What the grid credits is booked now.
  for (int row = 1; row < HyperGrid1.RowCount() - 1; ++row) setze_zelle(cGebucht, row, zelle(cBeglichen, row));
  const int last = HyperGrid1.RowCount() - 1;
  setze_zelle(cGebucht, last, zelle(cGezahlt, last));
  neu_ = false;
  DBEdit1.setPalette(palette());
}

// Runs on each change of the payer number. A known number saves the current payment and loads the
// payer's newest one, or creates the first. An unknown one may be unfinished typing, so it only
// starts the timer; switching that off first restarts the wait with each keystroke.
void TZahlungseingang::Edit1Change() {
  const std::string text = Edit1.text().toStdString();
  if (text.empty()) return;
  if (edit1autochange) {
    edit1autochange = false;
    return;
  }
  Timer1.SetEnabled(false);
  int kunde = aktuellkunde;
  zahl_lesen(text, kunde);
  if (!C1->isInDatabase(kunde)) {
    Timer1.SetEnabled(true);
    return;
  }
  // Has to come before aktuellkunde changes and before loading, as both the payment on screen and
  // its grid are about to be replaced.
  speichern();
  aktuellkunde = kunde;
  const int newest = letzte_zahlung("kunde=" + zahl(kunde));
  if (newest <= 0) AndereZahlung(0, kunde);
  else AndereZahlung(newest, 0);
}

// The wait after an unknown number is over. If the number is still unknown, the current payer is
// shown again; if it has become known in the meantime, the payer is loaded as in Edit1Change.
void TZahlungseingang::Timer1Timer() {
  if (edit1autochange) {
    edit1autochange = false;
    return;
  }
  Timer1.SetEnabled(false);
  int kunde = aktuellkunde;
  zahl_lesen(Edit1.text().toStdString(), kunde);
  if (!C1->isInDatabase(kunde)) {
    neuer_kunde(aktuellkunde);
    return;
  }
  speichern();
  aktuellkunde = kunde;
  const int newest = letzte_zahlung("kunde=" + zahl(kunde));
  if (newest <= 0) AndereZahlung(0, kunde);
  else AndereZahlung(newest, 0);
}

void TZahlungseingang::Button1Click() {
  Edit1.setFocus();
  auto picker = CreateForm<TF1>();
  picker->SetCaption("Kunden und Lieferanten");
  picker->SetEnthaltenIndex(0);
  // The tag carries this form's address as a TForm pointer. Whoever reads it must cast back to
  // exactly that type, since converting between base classes can shift the address.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  if (Sizes != nullptr) Sizes->sset(*picker);
  picker->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*picker);
  DBEdit1.setPalette(palette());
}

void TZahlungseingang::DBComboBox1Click() {
  zeige_panel(art());
  bestaetigung_anbieten();
}

// The confirmation is offered only for a new payment by bank transfer, and the button is enabled
// only if all three mail settings are filled in.
void TZahlungseingang::bestaetigung_anbieten() {
  // Server, password and login of the mail settings.
  constexpr int smtp_server = 101, smtp_login = 102, smtp_password = 103;
  const int kind = art();
  BitBtn8.setVisible(neu_ && (kind == kind_bank1 || kind == kind_bank2));
  bool configured = true;
  for (const int setting : {smtp_server, smtp_password, smtp_login})
    configured = configured && !C1->geteinstellungstr(setting, 0, Date()).empty();
  BitBtn8.setEnabled(configured);
}

void TZahlungseingang::BitBtn8Click() {
  const int kunde = single_int("SELECT kunde FROM vkzst WHERE nr=" + zahl(nr_));
  if (Email == nullptr || !C1->KK.FindKey({TVariant(kunde)})) return;
  const std::string email = C1->KK.FieldByName("Email").AsString();
  const std::string name = C1->KK.FieldByName("Name1").AsString();
  payments::bestaetigung b;
  b.gezahlt = EditAlign[0].text().toStdString();
  const double abzuege[] = {e2, e3, e4, e5};
  for (int i = 0; i < 4; ++i) {
    b.abzuege[i] = EditAlign[i + 1].text().toStdString();
    // Deductions under 0.004 count as not set, so a tiny remainder of floating-point arithmetic is
    // not flagged. The test uses the stored amounts, while the text shows the converted ones.
    b.abzug_gesetzt[i] = std::fabs(abzuege[i]) >= 0.004;
  }
  b.datum = DBEdit2.text().toStdString();
  b.waehrung = waehrung(zahldatum());
  const int last = HyperGrid1.RowCount() - 1;
  for (int row = 1; row < last; ++row)
    b.rechnungen.push_back({HyperGrid1.Cells(cNummer, row), HyperGrid1.Cells(cDatum, row),
                            HyperGrid1.Cells(cOffen, row), HyperGrid1.Cells(cGezahlt, row),
                            HyperGrid1.Cells(cSkonto, row), HyperGrid1.Cells(cNochOffen, row)});
  b.ueberzahlung = HyperGrid1.Cells(cGezahlt, last);
  const std::string body = payments::fillin(*C1, kunde, payments::bestaetigung_html(b), zahldatum());
  if (Email->sendMessage(email, name, body, "", payments::kBestaetigungBetreff)) Email->versandmeldung(email);
}

void TZahlungseingang::StringGrid2Select(int row) {
  const QTableWidgetItem* cell = StringGrid2.item(row, 0);
  if (cell == nullptr) return;
  const int nummer = cell->text().toInt();
  // A click on the payment already shown is ignored; otherwise it would be saved and reloaded for
  // nothing.
  if (nummer == nr_) return;
  speichern();
  AndereZahlung(nummer, 0);
}

void TZahlungseingang::BitBtn3Click() {
  // The neighbour is looked up before saving, because speichern can set nr_ to 0 and the
  // comparison would then find nothing. BitBtn4Click keeps the same order.
  const int prior = letzte_zahlung("nr<" + zahl(nr_));
  if (prior <= 0) return;
  speichern();
  AndereZahlung(prior, 0);
}

void TZahlungseingang::BitBtn4Click() {
  const int next = single_int("SELECT MIN(nr) FROM vkzst WHERE nr>" + zahl(nr_));
  if (next <= 0) return;
  speichern();
  AndereZahlung(next, 0);
}

void TZahlungseingang::BitBtn5Click() {
  const int last = letzte_zahlung("");
  if (last <= 0 || last == nr_) return;
  speichern();
  AndereZahlung(last, 0);
}

void TZahlungseingang::BitBtn7Click() {
  speichern();
  neuezahlung(aktuellkunde);
  EditAlign[0].setFocus();
}

// Deletes the payment, or books a counter-payment if it is write-protected. After a deletion the
// payer's newest payment is shown, failing that the newest of any payer; if none is left, the
// dialog closes.
void TZahlungseingang::BitBtn6Click() {
  if (nr_ <= 0 || letzte_zahlung("") <= 0) return;
  if (schreibgeschuetzt()) {
    negzahlung(nr_, art());
  } else {
    payments::zahlung_loeschen(*C1, erfassen());
    // Cleared before another payment is loaded, so that a speichern on the way can't write the
    // deleted one.
    nr_ = 0;
    const int newest = letzte_zahlung("kunde=" + zahl(aktuellkunde));
    const int any = newest > 0 ? newest : letzte_zahlung("");
    if (any > 0) AndereZahlung(any, 0);
    else SetModalResult(mrCancel);
  }
  checkbtnstatus();
  DBEdit1.setPalette(palette());
}

// Only cheques and debits can be returned, and only while mahn has no entry for the payment. The
// payment is saved first, because negzahlung works from the stored record and not from the screen.
void TZahlungseingang::BitBtn2Click() {
  const int kind = art();
  if ((kind != kind_cheque && kind != kind_debit) || single_int("SELECT COUNT(*) FROM mahn WHERE z=" + zahl(nr_)) > 0)
    return;
  speichern();
  negzahlung(nr_, mode_return);
}

// Books the opposite of a payment and shows the result. mode_return asks for date and fee and
// books a return; any other mode books a counter-payment with the date of the original. A payment
// that already has a counter-payment is refused, and cancelling the dialog books nothing.
void TZahlungseingang::negzahlung(int nummer, int mode) {
  if (!C1->VKZST.FindKey({TVariant(nummer)})) return;
  if (payments::hat_gegenzahlung(nummer)) {
    MessageDlg(payments::kSchonStorniert, mtError, mbOK);
    return;
  }
  int neu = 0;
  if (mode == mode_return) {
    auto dialog = CreateForm<TRD>();
    if (Sizes != nullptr) Sizes->sset(*dialog);
    const TModalResult result = dialog->ShowModal();
    if (Sizes != nullptr) Sizes->sstore(*dialog);
    if (result != mrOk) return;
    // The rules take the fee in the currency of the return's date.
    neu = C1->addretoure(nummer, dialog->dat, dialog->ret * faktor(dialog->dat));
  } else {
    neu = payments::gegenzahlung(*C1, nummer, C1->VKZST.FieldByName("Datum").AsDateTime());
  }
  // A number of 0 or less means that nothing new was booked, so the payment on screen stays.
  if (neu > 0) NegZahlungFortsetzung(neu);
  checkbtnstatus();
}

bool TZahlungseingang::NegZahlungFortsetzung(int nummer) {
  if (!C1->VKZST.FindKey({TVariant(nummer)})) return true;
  // The counter-payment was booked when it was made: what its grid
  // credits is booked already.
  laden(nummer);
  return true;
}
