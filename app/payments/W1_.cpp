/*
 * Lets the user settle how and how much to pay on open purchase invoices, then books the rows on
 * display. Showing the form loads the invoices into a work table; filtern copies those due by
 * f_datum into zeilen, and zeige draws one of them in the grid. An entry goes the other way:
 * eingabe checks it, changes the row in zeilen, and schreibe stores it in the work table, so it
 * survives a change of the limit date. Grid rows and zeilen share their index and must be refilled
 * together. The flags manuell and automatik mark changes the form makes itself.
 */
#include "app/payments/W1_.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

// The limit starts this many days ahead.
constexpr int default_days = 3;
// Settings: bank names and the two card names (their sub-field 5).
constexpr int bank1_setting = 12, bank2_setting = 17, card1_setting = 26, card2_setting = 27, card_name_part = 5;

constexpr const char* kArbeitstabelle = "TMP_EK_Z";
// Serves as the field size and as the cut in makeTMP_EK_Z, so a longer supplier name is shortened
// before it reaches the field.
constexpr int kLieferantBreite = 37;
// Every open invoice goes into the work table, whatever it is due.
const TDateTime kAlleFaelligkeiten = EncodeDate(9999, 12, 31);

// The rate eingabe divides by, as of the given date. A rate of zero or less becomes 1, so the
// division neither fails nor turns the sign.
double faktor(TDateTime d) {
  std::string name;
  const double f = C1->wf(d, name);
  return f > 0 ? f : 1;
}

// The columns' designed widths; a wider or narrower grid shares its width
// in these proportions.
constexpr std::array<int, TW1::spalten> kSpaltenbreiten = {90, 220, 90, 110, 100, 110, 150};

}  // namespace

// Presets the day count before the date and cell signals are connected, so no handler runs on a
// half-built form. The limit text and the rows come with FormShow.
TW1::TW1() {
  SetName("W1");
  SetCaption("Zahlungen");
  SetClientSize(900, 480);
  auto* label = new QLabel(QString::fromUtf8("Fällig bis"), this);
  label->setGeometry(12, 12, 70, 22);
  Edit1.setParent(this);
  Edit1.setGeometry(86, 12, 100, 22);
  UpDown1.setParent(this);
  UpDown1.setGeometry(192, 12, 70, 22);
  UpDown1.setRange(-32768, 32767);
  UpDown1.setValue(default_days);
  Grid.setParent(this);
  Grid.setGeometry(12, 44, 876, 380);
  Grid.setColumnCount(spalten);
  Grid.setHorizontalHeaderLabels({"Rechnung", "Lieferant", QString::fromUtf8("Fällig"), "Forderung", "Skonto",
                                  "Betrag", "Art"});
  Grid.verticalHeader()->hide();
  for (int c = 0; c < spalten; ++c) Grid.setColumnWidth(c, kSpaltenbreiten[c]);
  Grid.horizontalHeader()->setSectionsClickable(true);
  connect(Grid.horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { ui::guarded([&] { HeaderSectionClick(section); }); });
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(405, 438, 90, 28);

  const std::string bank1 = C1->geteinstellungstr(bank1_setting, 0, Date());
  const std::string bank2 = C1->geteinstellungstr(bank2_setting, 0, Date());
  // The numbers are the stored kinds and stay fixed, while the positions in the box move. Without
  // a first bank, "Verrechnung" is the third entry but still kind 5, so convert through arten_ and
  // never store a box index.
  arten_ = {{0, "---"}, {1, "Bar"}};
  if (!bank1.empty()) arten_.insert(arten_.end(), {{2, "Ü " + bank1}, {3, "S " + bank1}, {4, "E " + bank1}});
  arten_.push_back({5, "Verrechnung"});
  if (!bank2.empty()) arten_.insert(arten_.end(), {{6, "Ü " + bank2}, {7, "S " + bank2}, {8, "E " + bank2}});
  for (auto [art, setting] : {std::pair{9, card1_setting}, std::pair{10, card2_setting}})
    if (const std::string card = C1->geteinstellungstr(setting, card_name_part, Date()); !card.empty())
      arten_.push_back({art, card});

  f_datum = Now() + default_days;
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&UpDown1, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ui::guarded([this] { Edit2Change(); }); });
  // cellChanged also fires when zeige places its items. automatik holds those back; otherwise the
  // formatted text would be read again as an entry.
  connect(&Grid, &QTableWidget::cellChanged, this, [this](int row, int col) {
    if (automatik || (col != cSkonto && col != cBetrag)) return;
    ui::guarded([&] { eingabe(row, col, Grid.item(row, col)->text().toStdString()); });
  });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  arbeitstabelle_anlegen();
  ApplyProgramLook();
}

// The table has to be closed before it can be deleted. A failed delete is swallowed, since an
// exception must not leave a destructor.
TW1::~TW1() {
  if (!TMP_EK_Z.Active()) return;
  TMP_EK_Z.Close();
  try {
    TMP_EK_Z.DeleteTable();
  } catch (...) {
    // The next payment run makes it afresh.
  }
}

void TW1::arbeitstabelle_anlegen() {
  data::bind_to_company(TMP_EK_Z);
  TMP_EK_Z.SetTableName(kArbeitstabelle);
  // A table left from an earlier run is taken over as it is; makeTMP_EK_Z empties it before
  // filling it.
  if (!TMP_EK_Z.Exists()) {
    TMP_EK_Z.FieldDefs().Clear();
    TMP_EK_Z.FieldDefs().Add("Rechnung", ftInteger);
    TMP_EK_Z.FieldDefs().Add("Lieferant", ftString, kLieferantBreite);
    TMP_EK_Z.FieldDefs().Add("Forderung", ftFloat);
    TMP_EK_Z.FieldDefs().Add("Skonto", ftFloat);
    TMP_EK_Z.FieldDefs().Add("Betrag", ftFloat);
    TMP_EK_Z.FieldDefs().Add("Art", ftSmallint);
    TMP_EK_Z.FieldDefs().Add("Faellig", ftDate);
    TMP_EK_Z.FieldDefs().Add("Datum", ftDate);
    TMP_EK_Z.IndexDefs().Clear();
    // One record per invoice: schreibe finds its record by this number alone.
    TMP_EK_Z.IndexDefs().Add("idxPrimaryKey", "Rechnung", ixPrimary | ixUnique);
    TMP_EK_Z.CreateTable();
  }
  TMP_EK_Z.SetExclusive(true);
  TMP_EK_Z.Open();
}

// Closes the table for emptying and leaves it open again, so callers can append at once.
void TW1::arbeitstabelle_leeren() {
  TMP_EK_Z.Close();
  TMP_EK_Z.EmptyTable();
  TMP_EK_Z.Open();
}

// The limit date is set first, because the load ends in filtern, which compares against it.
// Entries from an earlier showing are dropped by the reload.
void TW1::FormShow() {
  Edit2Change();
  makeTMP_EK_Z();
}

// Turns the day count into the date text; a count of 3 gives today plus three days. The changed
// text then runs Edit1Change, which sets f_datum but, with manuell off, does not write the count
// back.
void TW1::Edit2Change() {
  manuell = false;
  Edit1.setText(QString::fromStdString(datetostring(Date() + UpDown1.value())));
  manuell = true;
}

// Runs on each change of the text, so half-typed dates arrive here too.
void TW1::Edit1Change() {
  TDateTime d = 0;
  // A date that does not parse leaves the limit as it was.
  if (!TryStrToDate(Edit1.text().toStdString(), d)) return;
  f_datum = d;
  if (manuell) {
    // Rounding gives whole days from today. A date too far away for the spin box still becomes the
    // limit; only the day count stays as it was.
    const double days = std::round(d - Date());
    if (days >= -32767 && days <= 32766) {
      manuell = false;
      // A new value runs Edit2Change, which rewrites the date text. The Edit1Change that follows
      // finds manuell off and stops there, which ends the circle between the two boxes.
      UpDown1.setValue(static_cast<int>(days));
      manuell = true;
    }
  }
  // Before the form is visible there is nothing to redraw; FormShow fills the grid.
  if (isVisible()) filtern();
}

// Loads the open invoices regardless of the limit, so moving the date later only filters again and
// needs no new query that would lose entries. The form is disabled meanwhile, so nobody edits a
// row being replaced.
void TW1::makeTMP_EK_Z() {
  setEnabled(false);
  arbeitstabelle_leeren();
  for (const payments::zahlvorschlag& v : payments::offene_eingangsrechnungen(*C1, kAlleFaelligkeiten)) {
    TMP_EK_Z.Append();
    TMP_EK_Z.FieldByName("Rechnung").SetAsInteger(v.rechnung);
    TMP_EK_Z.FieldByName("Lieferant").SetAsString(Copy(v.lieferant, 1, kLieferantBreite));
    TMP_EK_Z.FieldByName("Forderung").SetAsFloat(v.forderung);
    TMP_EK_Z.FieldByName("Skonto").SetAsFloat(v.skonto);
    TMP_EK_Z.FieldByName("Betrag").SetAsFloat(v.betrag);
    TMP_EK_Z.FieldByName("Art").SetAsInteger(v.art);
    TMP_EK_Z.FieldByName("Faellig").SetAsDateTime(v.faellig);
    TMP_EK_Z.FieldByName("Datum").SetAsDateTime(v.datum);
    TMP_EK_Z.Post();
  }
  setEnabled(true);
  filtern();
}

// Stores the three values an entry can change; the others stay as loaded. It moves the table's
// cursor, so it must not be called inside the loop of filtern. An invoice no longer in the table
// is passed over.
void TW1::schreibe(const payments::zahlvorschlag& v) {
  if (!TMP_EK_Z.Locate("Rechnung", TVariant(v.rechnung), {})) return;
  TMP_EK_Z.Edit();
  TMP_EK_Z.FieldByName("Skonto").SetAsFloat(v.skonto);
  TMP_EK_Z.FieldByName("Betrag").SetAsFloat(v.betrag);
  TMP_EK_Z.FieldByName("Art").SetAsInteger(v.art);
  TMP_EK_Z.Post();
}

void TW1::filtern() {
  // The limit is the parsed date, compared as a date: no typed text reaches
  // a filter expression.
  std::vector<payments::zahlvorschlag> neu;
  for (TMP_EK_Z.First(); !TMP_EK_Z.Eof(); TMP_EK_Z.Next()) {
    payments::zahlvorschlag v;
    v.faellig = TMP_EK_Z.FieldByName("Faellig").AsDateTime();
    // Both sides are cut to whole days. With a limit of 45000.0, an invoice due at 45000.5 is
    // still in; a plain comparison would drop it.
    if (std::floor(v.faellig) > std::floor(f_datum)) continue;
    v.rechnung = TMP_EK_Z.FieldByName("Rechnung").AsInteger();
    v.lieferant = TMP_EK_Z.FieldByName("Lieferant").AsString();
    v.forderung = TMP_EK_Z.FieldByName("Forderung").AsFloat();
    v.skonto = TMP_EK_Z.FieldByName("Skonto").AsFloat();
    v.betrag = TMP_EK_Z.FieldByName("Betrag").AsFloat();
    v.art = TMP_EK_Z.FieldByName("Art").AsInteger();
    v.datum = TMP_EK_Z.FieldByName("Datum").AsDateTime();
    neu.push_back(std::move(v));
  }
  // zeilen has to be complete before the drawing loop, because zeige reads its row from there.
  zeilen = std::move(neu);
  automatik = true;
  Grid.setRowCount(static_cast<int>(zeilen.size()));
  for (int row = 0; row < static_cast<int>(zeilen.size()); ++row) {
    // A row keeps its kind box when the list is refilled.
    if (Grid.cellWidget(row, cArt) == nullptr) {
      // The handler keeps the row number, not the invoice, and eingabe looks up zeilen at the
      // moment of choice. So a box stays right when another invoice moves into its row.
      // textActivated fires only for the user's choice, not when zeige sets the index.
      auto* box = new QComboBox;
      for (const auto& [art, text] : arten_) box->addItem(QString::fromStdString(text));
      box->setMaxVisibleItems(static_cast<int>(arten_.size()));
      Grid.setCellWidget(row, cArt, box);
      connect(box, &QComboBox::textActivated, this, [this, row](const QString& text) {
        ui::guarded([&] { eingabe(row, cArt, text.toStdString()); });
      });
    }
    zeige(row);
  }
  automatik = false;
}

// Gives an empty text for a kind the box does not offer, such as one of a bank that is no longer
// set up.
std::string TW1::art_text(int art) const {
  for (const auto& [value, text] : arten_)
    if (value == art) return text;
  return {};
}

// Draws a row from zeilen, converting the amounts with the rate of the invoice date. Also used to
// undo a refused entry, as it overwrites what was typed.
void TW1::zeige(int row) {
  const payments::zahlvorschlag& v = zeilen.at(row);
  // The old state is put back at the end: filtern calls with the flag already on and needs it to
  // stay on for its next rows.
  const bool before = automatik;
  automatik = true;
  std::string currency;
  const double f = C1->wf(v.datum, currency);
  const auto set = [&](int col, const std::string& text, bool editable) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (col >= cForderung && col <= cBetrag) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Grid.setItem(row, col, item);
  };
  set(cRechnung, std::to_string(v.rechnung), false);
  set(cLieferant, v.lieferant, false);
  set(cFaellig, datetostring(v.faellig), false);
  set(cForderung, FormatFloat("0.00", v.forderung * f) + " " + currency, false);
  set(cSkonto, FormatFloat("0.00", v.skonto * f) + " " + currency, true);
  set(cBetrag, FormatFloat("0.00", v.betrag * f) + " " + currency, true);
  if (auto* box = qobject_cast<QComboBox*>(Grid.cellWidget(row, cArt))) {
    const std::string text = art_text(v.art);
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
    // A stored kind the list no longer offers still shows as its value.
    if (box->currentIndex() < 0) box->setCurrentText(QString::fromStdString(text));
  }
  automatik = before;
}

// Takes a kind, discount or amount into the row, the work table and the grid, or refuses it with a
// message.
void TW1::eingabe(int row, int col, const std::string& text) {
  if (row < 0 || row >= static_cast<int>(zeilen.size())) return;
  payments::zahlvorschlag& v = zeilen[row];
  if (col == cArt) {
    // A text found nowhere in arten_ leaves kind 0, the "---" entry.
    int art = 0;
    for (const auto& [value, shown] : arten_)
      if (shown == text) art = value;
    if (!payments::art_erlaubt(*C1, v, art)) {
      // A refused kind falls back to 0, not to the previous kind. Row, table and grid agree on
      // that before the message opens.
      v.art = 0;
      schreibe(v);
      zeige(row);
      MessageDlg(payments::kKeineBankverbindung, mtError, mbOK);
      return;
    }
    v.art = art;
    schreibe(v);
    zeige(row);
    return;
  }
  // Undoes the conversion in zeige: at a rate of 2, a typed 50.00 is kept as 25.
  const double value = WstrToFloat(wbereinigt(text)) / faktor(v.datum);
  // The entry is tried on a copy. If the result exceeds the open amount, v is still untouched and
  // zeige brings back the old figures.
  payments::zahlvorschlag neu = v;
  if (col == cSkonto) {
    neu.skonto = value;
    payments::skonto_geaendert(neu);
  } else {
    neu.betrag = value;
    payments::betrag_geaendert(neu);
  }
  if (payments::ueber_offenem_betrag(neu)) {
    zeige(row);
    MessageDlg(payments::kUeberOffenenBetrag, mtError, mbOK);
    return;
  }
  v = neu;
  schreibe(v);
  zeige(row);
}

// Books the rows within the limit; later ones are not passed on. An EZahlungslauf error is shown
// and the form stays open with its entries, while other errors travel on to the caller after the
// form is enabled again. An empty list just closes the form.
void TW1::BitBtn1Click() {
  if (!zeilen.empty()) {
    setEnabled(false);
    try {
      payments::zahlungen_buchen(*C1, zeilen, Now());
    } catch (const payments::EZahlungslauf& fehler) {
      setEnabled(true);
      MessageDlg(fehler.Message(), mtError, mbOK);
      return;
    } catch (...) {
      setEnabled(true);
      throw;
    }
    // Once booked, the rows leave both the list and the table, so they cannot be booked again from
    // here.
    zeilen.clear();
    arbeitstabelle_leeren();
    Grid.setRowCount(0);
    setEnabled(true);
  }
  SetModalResult(mrOk);
}

// Only the columns the user fills answer their heading: the discount to
// type, the kind to choose, in the current row.
void TW1::HeaderSectionClick(int section) {
  if ((section != cSkonto && section != cArt) || Grid.rowCount() == 0) return;
  // currentRow is -1 when no cell is current; the first row is used then.
  const int row = std::max(Grid.currentRow(), 0);
  Grid.setCurrentCell(row, section);
  if (section == cArt) {
    if (QWidget* box = Grid.cellWidget(row, cArt)) box->setFocus(Qt::MouseFocusReason);
    return;
  }
  Grid.setFocus(Qt::MouseFocusReason);
  if (QTableWidgetItem* item = Grid.item(row, cSkonto)) Grid.editItem(item);
}

void TW1::FormResize() {
  Grid.setGeometry(12, 44, std::max(0, ClientWidth() - 24), std::max(0, ClientHeight() - 100));
  BitBtn1.move((ClientWidth() - BitBtn1.width()) / 2, ClientHeight() - 42);
  const int room = Grid.viewport()->width();
  const int designed = std::accumulate(kSpaltenbreiten.begin(), kSpaltenbreiten.end(), 0);
  int given = 0;
  // Integer division rounds each width down, and the last column takes the rest. With 600 pixels
  // and a designed 870, the first six get 62, 151, 62, 75, 68 and 75, together 493, leaving 107.
  for (int c = 0; c + 1 < spalten; ++c) {
    const int width = kSpaltenbreiten[c] * room / designed;
    Grid.setColumnWidth(c, width);
    given += width;
  }
  Grid.setColumnWidth(spalten - 1, std::max(0, room - given));
}
