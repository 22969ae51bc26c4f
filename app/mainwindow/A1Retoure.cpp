// The returns page: the positions of one delivered operation in TMP_RET,
// the quantities the user enters, and the return row whose posting makes
// the business rules turn them into an operation of the other side.

#include <string>

#include "app/data/A1DataModule_.h"
#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/O1_.h"
#include "app/mainwindow/R1_.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"

namespace {

// The shown sales operation number is the stored one plus this offset.
constexpr int kSalesNumberOffset = 75;
// The return row's tag that books the whole sale back, shipping included.
constexpr int kWholeSaleTag = 10;
// The separator of a return line's columns, U+00FF.
constexpr const char* kLineSeparator = "\xC3\xBF";

constexpr const char* kKeinVorgang = "Sie müssen zunächst einen Vorgang mit ausgelieferten Positionen angeben!";
constexpr const char* kKeineBestellung =
    "Sie müssen zunächst eine Bestellung mit eingelieferten Positionen angeben!";
// The return row's text fields are this long.
constexpr int kRetTextLaenge = 15;
constexpr const char* kZuLang = "Die Angabe „%s“ ist zu lang: Sie darf höchstens %d Zeichen haben.";
constexpr const char* kKeineAnzahl =
    "Eine Retoure kann erst veranlaßt werden, wenn Sie die jeweilige Anzahl zu retournierender Positionen "
    "angegeben haben!";

// Null while the data module does not exist, so callers test the pointer before using the table.
TVDRTable* returns_table() { return A1DataModule != nullptr ? &A1DataModule->TMP_RET : nullptr; }

// A quantity still being typed lives only in the edit buffer until it is posted. Code that scans,
// empties or books the table calls this first, so that the last entry counts too.
void post_pending(TDataSet& table) {
  if (table.State() == dsEdit || table.State() == dsInsert) table.Post();
}

// Switches the table's bound controls off for the lifetime of the object. The destructor pairs the
// calls even when an exception leaves the scope, so the grid cannot stay frozen.
struct controls_off {
  explicit controls_off(TDataSet& t) : table(t) { table.DisableControls(); }
  ~controls_off() { table.EnableControls(); }
  controls_off(const controls_off&) = delete;
  controls_off& operator=(const controls_off&) = delete;
  TDataSet& table;
};

// The index a lookup borrows the operations table from, given back however
// it was set: by name or by field names.
struct index_kept {
  // Both settings are read before the lookup changes either. On the way back field names win if
  // there were any; otherwise the index name is set, which may be empty.
  explicit index_kept(TVDRTable& t) : table(t), name(t.IndexName()), fields(t.IndexFieldNames()) {}
  ~index_kept() {
    if (!fields.empty()) table.SetIndexFieldNames(fields);
    else table.SetIndexName(name);
  }
  index_kept(const index_kept&) = delete;
  index_kept& operator=(const index_kept&) = delete;
  TVDRTable& table;
  std::string name, fields;
};

// Sums what the returns of operation vg took of one position.
double already_returned(const TVDRTable& operations, int vg, const std::string& upos, const std::string& artikel) {
  // WarRetoure starts the walk and nextretoure goes on with the same arguments, so the position of
  // the walk is kept outside this function. Zero ends it; a negative number is passed over without
  // ending it. With 12, -1, 15, 0 the quantities of 12 and 15 are summed.
  double sum = 0;
  for (int t = C1->WarRetoure(operations, vg); t != 0; t = C1->nextretoure(operations, vg))
    if (t > 0) sum += C1->IsRetourniert(operations, t, upos, artikel);
  return sum;
}

// Joins the fields in the table's own field order, with the separator only between them. An empty
// field keeps its place, so each line has as many columns as the table has fields: "1", "" and "3"
// give two separators in a row.
std::string return_line(const TDataSet& table) {
  std::string line;
  for (int i = 0; i < table.FieldCount(); ++i) {
    if (i > 0) line += kLineSeparator;
    line += table.Fields()[i].AsString();
  }
  return line;
}

}  // namespace

// The labels are created with Panel31 as parent, and Qt deletes them with it. The edits and
// buttons are members of this form and only get a parent for display.
void TA1::build_returns_entry() {
  auto* grund = new QLabel("Grund", &Panel31);
  place_returns_field(*grund, RetGrund, 8, 150);
  auto* datum = new QLabel("Datum", &Panel31);
  place_returns_field(*datum, RetDatum, 260, 90);
  auto* fremd = new QLabel("Fremde Ret.Nr.", &Panel31);
  place_returns_field(*fremd, RetFremdNr, 420, 110);

  Einkauf.setParent(&Panel32);
  Einkauf.setText("Einkauf");
  Einkauf.setCheckable(true);
  Einkauf.setGeometry(92, 8, 80, 24);
  RetNr.setParent(&Panel32);
  RetNr.setText("0");
  RetNr.setGeometry(256, 9, 70, 21);
  Liste.setParent(&Panel32);
  Liste.setText("Liste");
  Liste.setGeometry(332, 8, 70, 24);

  RetMaximal.setParent(&Panel34);
  RetMaximal.setText("jew. maximale Anzahl");
  RetMaximal.setGeometry(8, 8, 160, 26);
}

// The edit begins six pixels after the label's natural width, so a longer caption pushes it right.
// With left 8 and a label 40 wide the edit stands at 54.
void TA1::place_returns_field(QLabel& label, QLineEdit& edit, int left, int width) {
  label.setBuddy(&edit);
  label.setGeometry(left, 12, label.sizeHint().width(), 16);
  edit.setParent(&Panel31);
  edit.setGeometry(left + label.sizeHint().width() + 6, 9, width, 21);
}

void TA1::bind_returns_events() {
  // The two mode buttons are one group: one of them is always down.
  connect(&Verkauf, &QPushButton::clicked, this, [this] { Verkauf.setChecked(true); });
  // Clicking a checkable button that is already down would release it, so the click presses it
  // again.
  connect(&Einkauf, &QPushButton::clicked, this, [this] { Einkauf.setChecked(true); });
  // The two toggled handlers mirror each other. The chain ends because setChecked with an
  // unchanged state emits no signal. Pressing Einkauf releases Verkauf, whose handler sets Einkauf
  // to the state it already has and then runs RetModusClick. Only this handler calls it, so a
  // change of side does not run it twice.
  connect(&Verkauf, &QPushButton::toggled, this, [this](bool down) {
    Einkauf.setChecked(!down);
    ui::guarded([this] { RetModusClick(); });
  });
  connect(&Einkauf, &QPushButton::toggled, this, [this](bool down) { Verkauf.setChecked(!down); });
  // textChanged also fires when the program sets the text. after_return relies on that: setting
  // "0" runs the lookup again and hides the grid of the booked operation.
  connect(&RetNr, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { RetNrChange(); }); });
  connect(&Liste, &QPushButton::clicked, this, [this] { ui::guarded([this] { ListeClick(); }); });
  connect(&RetMaximal, &QPushButton::clicked, this, [this] { ui::guarded([this] { RetMaximalClick(); }); });
  connect(&RetoureAktion, &QPushButton::clicked, this, [this] { ui::guarded([this] { RetoureAktionClick(); }); });
  connect(&VerkaufStornieren, &QPushButton::clicked, this,
          [this] { ui::guarded([this] { VerkaufStornierenClick(); }); });
  if (TVDRTable* table = returns_table(); table != nullptr) {
    DBCtrlGrid4.SetDataSource(&A1DataModule->TMP_RETsource);
    for (auto [control, field] : std::initializer_list<std::pair<ui::FieldControl*, const char*>>{
             {&RetAnzahl, "Anzahl"}, {&RetArtikel, "Artikel"}, {&RetBezeichnung, "Bezeichnung"},
             {&RetEPreis, "EPreis"}}) {
      control->SetDataSource(&A1DataModule->TMP_RETsource);
      control->SetDataField(field);
    }
  }
  RetEPreis.setToolTip(QString::fromUtf8("Doppelklick für Rechner"));
  RetEPreis.installEventFilter(this);
  // Article and description only identify the position; changing them here would detach the row
  // from the position it was built from.
  RetArtikel.SetReadOnly(true);
  RetBezeichnung.SetReadOnly(true);
  // The hidden grid doubles as the mark that no returnable operation is loaded. The booking
  // buttons test it with isHidden, which does not depend on whether the surrounding tab is
  // showing.
  DBCtrlGrid4.hide();
  Panel34.hide();
}

// Reason, foreign number and date belong to one return, so they are not carried over to the other
// side.
void TA1::RetModusClick() {
  RetFremdNr.clear();
  RetGrund.clear();
  RetDatum.setText(QString::fromStdString(datetostring(Date())));
  checkspeedbuttons();
}

// Runs on each change of the number, so typing 123 looks up 1, 12 and 123 in turn. Everything is
// hidden first and shown again only on success, so that each early return leaves the page without
// an operation to book.
void TA1::RetNrChange() {
  int nr = 0;
  if (!TryStrToInt(RetNr.text().toStdString(), nr)) nr = 0;
  TVDRTable* entries = returns_table();
  if (entries != nullptr) post_pending(*entries);
  Panel34.hide();
  DBCtrlGrid4.hide();
  const auto show_party = [this](bool found) {
    for (QWidget* party : std::initializer_list<QWidget*>{&LabelPartner, &RetPartner, &RetLangname})
      party->setVisible(found);
  };
  show_party(false);
  if (B1 == nullptr || C1 == nullptr) return;
  const bool sales = Verkauf.isChecked();
  // The page's own table is moved, not a copy. post_return_row later reads the operation number
  // and the partner from the row that FindKey leaves current here.
  TVDRTable& operations = sales ? B1->VK : B1->EK;
  if (!operations.Active()) return;
  int rows = 0;
  {
    // The block gives the index back before the panels are shown, and also when the number is not
    // found.
    const index_kept kept(operations);
    operations.SetIndexFieldNames("Nr");
    // The user types the shown number. With an offset of 1000, a typed 1042 looks for the stored
    // 42; purchase numbers are used as typed.
    const int key = sales ? nr - C1->getOffset(kSalesNumberOffset) : nr;
    if (!operations.FindKey({TVariant(key)})) return;
    show_party(true);
    rows = makeTMP_RET(operations.FieldByName("Nr").AsInteger(), sales ? 0 : 1);
    // What the user typed for the return is kept: a reason may come before
    // the operation. A booked return clears it for the next one.
    if (RetDatum.text().isEmpty()) RetDatum.setText(QString::fromStdString(datetostring(Date())));
  }
  // An operation with nothing left to return still shows its partner, but the grid stays hidden
  // and the booking buttons therefore refuse.
  if (rows != 0) {
    Panel34.show();
    DBCtrlGrid4.show();
  }
}

// Rebuilds the entry table for operation vg and returns the number of rows in it. Side 0 means
// sales, any other value purchases. Without the table or C1 the result is 0, which the caller
// treats as nothing to return.
int TA1::makeTMP_RET(int vg, int side) {
  TVDRTable* entries = returns_table();
  if (entries == nullptr || C1 == nullptr) return 0;
  TVDRTable& table = *entries;
  const bool sales = side == 0;
  const TVDRTable& operations = sales ? C1->VK : C1->EK;
  // Hundreds of deletes and appends would otherwise each redraw the grid.
  const controls_off off(table);
  // Emptied while open: a reopened table would have new fields without the
  // data module's field rules.
  if (table.State() != dsBrowse) table.Cancel();
  // Goes back to the first row each time, since a delete changes which row is current.
  while (!table.IsEmpty()) {
    table.First();
    table.Delete();
  }
  // The table name comes from two fixed words and the number is written as an integer literal. The
  // order by uposnr also becomes the order of the rows in the grid.
  const auto positions = data::company_query("SELECT * FROM " + std::string(sales ? "vkpos" : "ekpos") +
                                             " WHERE (nr=" + vdr::sql_integer_literal(vg) + ") ORDER BY uposnr");
  positions->Open();
  for (; !positions->Eof(); positions->Next()) {
    const auto field = [&](const char* name) -> const TField& { return positions->FieldByName(name); };
    const int uposnr = field("UPosNr").AsInteger();
    const std::string artikel = field("Artikel").AsString();
    const std::string upos = field("UPos").AsString();
    // Starts from what was delivered, not what was ordered, and takes off earlier returns.
    // Delivered 10 and returned 3 leaves 7; delivered 10 and returned 10 leaves 0, and the
    // position is skipped below.
    double returnable = sales ? C1->VKgetgeliefert(artikel, uposnr, vg) : C1->EKgetgeliefert(artikel, uposnr, vg);
    if (returnable > 0) returnable -= already_returned(operations, vg, upos, artikel);
    // Nothing is left to return of a position never delivered, fully
    // returned, or delivered as a negative quantity.
    if (returnable <= 0) continue;
    table.Append();
    table.FieldByName("UPosNr").SetAsInteger(uposnr);
    table.FieldByName("Artikel").SetAsString(artikel);
    table.FieldByName("UPos").SetAsString(upos);
    // Uranzahl holds the most that can still be returned, while Anzahl starts at 0 for the user to
    // fill. makeTMP_RETmax copies the first into the second.
    table.FieldByName("Uranzahl").SetAsFloat(returnable);
    table.FieldByName("Einheit").SetAsString(field("Einheit").AsString());
    table.FieldByName("Bezeichnung").SetAsString(field("Bezeichnung").AsString());
    table.FieldByName("Anzahl").SetAsFloat(0);
    table.FieldByName("LPreis").SetAsFloat(field("LPreis").AsFloat());
    table.FieldByName("EPreis").SetAsFloat(field("EPreis").AsFloat());
    table.FieldByName("Steuer").SetAsInteger(field("Steuer").AsInteger());
    // Sales positions get an empty value here; the column is read from purchase positions only.
    table.FieldByName("Bestell").SetAsString(sales ? std::string() : field("Bestell").AsString());
    table.FieldByName("Nr").SetAsInteger(vg);
    table.Post();
  }
  table.First();
  return static_cast<int>(table.RecordCount());
}

// Overwrites each quantity with its maximum, including smaller ones the user has typed. Callers
// post a pending edit first.
void TA1::makeTMP_RETmax() {
  TVDRTable* entries = returns_table();
  if (entries == nullptr || entries->IsEmpty()) return;
  TVDRTable& table = *entries;
  for (table.First(); !table.Eof(); table.Next()) {
    table.Edit();
    table.FieldByName("Anzahl").SetAsFloat(table.FieldByName("Uranzahl").AsFloat());
    table.Post();
  }
}

// Tells whether at least one row has a quantity other than 0, and stops at the first one found.
bool TA1::checktmp_ret() {
  TVDRTable* entries = returns_table();
  if (entries == nullptr) return false;
  post_pending(*entries);
  const controls_off off(*entries);
  // The scan moves the table's cursor, so the user's row is remembered. The controls come back on
  // after the bookmark is restored, because the guard ends with the function.
  const TBookmark here = entries->GetBookmark();
  bool any = false;
  for (entries->First(); !entries->Eof() && !any; entries->Next())
    any = ungleich(entries->FieldByName("Anzahl").AsFloat(), 0);
  entries->GotoBookmark(here);
  return any;
}

// Rows left at quantity 0 are not part of the return and give no line. The list is cleared before
// the table is tested, so without a table it ends up empty instead of keeping old lines.
void TA1::getTMP_RETsl(TStrings& list) {
  list.Clear();
  TVDRTable* entries = returns_table();
  if (entries == nullptr) return;
  post_pending(*entries);
  const controls_off off(*entries);
  const TBookmark here = entries->GetBookmark();
  for (entries->First(); !entries->Eof(); entries->Next())
    if (ungleich(entries->FieldByName("Anzahl").AsFloat(), 0)) list.Add(return_line(*entries));
  entries->GotoBookmark(here);
}

void TA1::RetMaximalClick() {
  TVDRTable* entries = returns_table();
  if (entries == nullptr) return;
  post_pending(*entries);
  makeTMP_RETmax();
}

// The checks run from the coarse to the fine: an operation is loaded, a quantity is entered, the
// texts fit. Each refusal keeps the user's entries, and so does a booking that post_return_row
// reports as declined.
void TA1::RetoureAktionClick() {
  TVDRTable* entries = returns_table();
  if (entries == nullptr || B1 == nullptr || C1 == nullptr) return;
  post_pending(*entries);
  const bool sales = Verkauf.isChecked();
  if (DBCtrlGrid4.isHidden()) {
    ShowMessage(sales ? kKeinVorgang : kKeineBestellung);
    return;
  }
  if (!checktmp_ret()) {
    ShowMessage(kKeineAnzahl);
    return;
  }
  if (!return_texts_fit()) return;
  if (post_return_row(false)) after_return(sales);
}

bool TA1::return_texts_fit() {
  // The return row would keep only the first characters, without a word.
  const std::pair<QLineEdit*, const char*> texts[] = {{&RetGrund, "Grund"}, {&RetFremdNr, "Fremde Ret.Nr."}};
  for (const auto& [edit, name] : texts) {
    // Exactly 15 characters pass and 16 are refused. Only the first text that is too long is
    // reported, and it gets the focus.
    if (edit->text().size() <= kRetTextLaenge) continue;
    ShowMessage(Format(kZuLang, {name, kRetTextLaenge}));
    edit->setFocus();
    return false;
  }
  return true;
}

void TA1::VerkaufStornierenClick() {
  if (MessageDlg("Wollen Sie den Ausgang Nr. " + RetNr.text().toStdString() +
                     " und damit verbundene Lieferungen und/oder Rechnungen stornieren?",
                 mtConfirmation, mbYesNo) != mrYes)
    return;
  TVDRTable* entries = returns_table();
  if (entries == nullptr || B1 == nullptr || C1 == nullptr) return;
  post_pending(*entries);
  if (DBCtrlGrid4.isHidden()) {
    ShowMessage(kKeinVorgang);
    return;
  }
  if (!return_texts_fit()) return;
  // No quantity check is needed here, because post_return_row sets each quantity to its maximum
  // for a whole sale.
  if (post_return_row(true)) after_return(true);
}

// Books one return row and returns true once it is committed, false if the rules declined it with
// EAbort. Other failures restore the tables and are thrown on. The callers must have checked B1,
// C1 and the entry table, which are used here without a test.
bool TA1::post_return_row(bool whole_sale) {
  const bool sales = whole_sale || Verkauf.isChecked();
  TVDRTable& operations = sales ? B1->VK : B1->EK;
  TVDRTable& returns = sales ? B1->VKRET : B1->EKRET;
  TVDRTable& entries = *returns_table();
  // Stands outside the try block so that the tag is reset on each way out. A tag left behind would
  // make the next ordinary return book the whole sale.
  struct tag_reset {
    TVDRTable& table;
    ~tag_reset() { table.SetTag(0); }
  } reset{returns};
  try {
    data::write_transaction transaction(C1->transaction_database());
    if (whole_sale) makeTMP_RETmax();
    const int nr = sales ? C1->getnextvkretnr() : C1->getnextekretnr();
    TDateTime datum;
    // An empty or unreadable date does not stop the booking; the current time is used instead.
    if (!TryStrToDateTime(RetDatum.text().toStdString(), datum)) datum = Now();
    returns.Append();
    returns.FieldByName("Nr").SetAsInteger(nr);
    returns.FieldByName("Vorgang").SetAsInteger(operations.FieldByName("Nr").AsInteger());
    returns.FieldByName("Datum").SetAsDateTime(datum);
    returns.FieldByName("Fremdnr").SetAsString(RetFremdNr.text().toStdString());
    returns.FieldByName("Grund").SetAsString(RetGrund.text().toStdString());
    // The partner goes into Kunde on both sides, although a purchase operation calls it Lieferant.
    returns.FieldByName("Kunde").SetAsInteger(operations.FieldByName(sales ? "Kunde" : "Lieferant").AsInteger());
    // Must come before Post, since posting is what starts the booking rules.
    if (whole_sale) returns.SetTag(kWholeSaleTag);
    try {
      returns.Post();
    } catch (const EAbort&) {
      // The booking declined the return without a line; nothing is kept.
      if (returns.State() == dsInsert) returns.Cancel();
      return false;
    }
    transaction.commit();
    return true;
  } catch (...) {
    // Open edits are cancelled before the refresh, which rereads the tables so that the screen
    // does not keep rows of the failed booking.
    try {
      if (returns.State() != dsBrowse) returns.Cancel();
      if (entries.State() != dsBrowse) entries.Cancel();
      entries.Refresh();
      returns.Refresh();
      (sales ? B1->EK : B1->VK).Refresh();
    } catch (...) {
      // The failure of the booking is the one the user is shown.
    }
    // Throws the original booking error on, even if the clean-up above failed as well.
    throw;
  }
}

// The return of a sale appears as a purchase operation and the other way round, so the page goes
// to the last row of the opposite table and to that side's tab.
void TA1::after_return(bool sales) {
  (sales ? B1->EK : B1->VK).Last();
  RetFremdNr.clear();
  RetGrund.clear();
  RetDatum.setText(QString::fromStdString(datetostring(Date())));
  RetNr.setText("0");
  PageControl1.setCurrentWidget(sales ? &TabSheet2 : &TabSheet1);
  formset();
}

void TA1::ListeClick() { zeige_fenster(Verkauf.isChecked() ? mainwindow::kTO1 : mainwindow::kTR1); }

std::unique_ptr<mainwindow::formular> TA1::mache_fenster(const std::string& klasse) {
  std::unique_ptr<mainwindow::vorgangsauswahl> picker;
  if (klasse == mainwindow::kTO1) picker = CreateForm<TO1>();
  else if (klasse == mainwindow::kTR1) picker = CreateForm<TR1>();
  else return mainwindow::erzeuge_formular(klasse);
  // The pointer travels as an integer. It is cast to TForm* first because the reader has to cast
  // back to exactly the type that was stored.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  return picker;
}
