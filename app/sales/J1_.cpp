/*
 * Fills, previews, stores and sends out the order confirmation of one sales operation. FormShow
 * loads the stored row or appends an unsaved one, and user edits go into the data module's tables
 * and then through option_changed to a fresh preview. Both output buttons end in output(), which
 * stores and renders inside one transaction and, on failure, rereads the tables and runs FormShow
 * again. FormShow has to run before any output, because it sets neuebestaetigung, by which store()
 * decides whether to date and book the confirmation.
 */
#include "app/sales/J1_.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/report/DocumentOutput.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kSpracheVorgabe = 58;
constexpr int kEndverbraucher = 1;
// Bits of the stored Positionen word, so a changed value would give rows already saved another
// meaning.
constexpr int kWiderrufBit = 64, kFaxBit = 16384;

constexpr TBriefformular::beschriftung kBeschriftung{"J1",
                                                     "Auftragsbestätigung",
                                                     {"Bestelldatum", "Bestellnummer", "Besteller"},
                                                     {"Eröffnungstext", "Schlußtext", "Anlage"}};

// Insert counts as well as edit, so store() can write straight into the row FormShow appended
// without calling Edit on it.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// Takes a table back to what is stored after a rolled-back write.
void reread(TDataSet& table) {
  try {
    // Pending input is dropped first, so that the refresh does not meet a half-edited row.
    if (editing(table)) table.Cancel();
    if (table.Active()) table.Refresh();
  } catch (...) {
    // The failure that rolled back is the one the user is shown.
  }
}

}  // namespace

TJ1::TJ1()
    : TBriefformular(kBeschriftung),
      CheckBox7(&Panel4),
      CheckBox12(&Panel4),
      CheckBox13(&Panel4),
      CheckBox14(&Panel4) {
  const std::pair<QCheckBox*, const char*> boxes[] = {{&CheckBox12, "Preise"},
                                                      {&CheckBox13, "Lieferfrist"},
                                                      {&CheckBox14, "Umsatzsteuerausweis"},
                                                      {&CheckBox7, "Widerrufsbelehrung"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  build({&CheckBox12, &CheckBox13, &CheckBox14, &CheckBox7, &CheckBox11});

  // Wraps a callable as a slot without arguments, which lets Qt drop the checked flag of clicked.
  // The callable is copied into the slot because the connection outlives this constructor.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // Connected to clicked, which setChecked does not emit, so loading the boxes in FormShow starts
  // no rendering of its own.
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox7,
                         &CheckBox11, &CheckBox12, &CheckBox13, &CheckBox14})
    connect(box, &QCheckBox::clicked, this, guarded([this] { option_changed(); }));
  const std::pair<QLineEdit*, const char*> fields[] = {
      {&DBEdit1, "BestDatum"}, {&DBEdit2, "BestNummer"}, {&DBEdit3, "Besteller"}};
  // The init captures copy the two pointers; the slot runs long after the array and the loop's
  // bindings are gone.
  for (const auto& [edit, field] : fields)
    connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, field = field] {
      ui::guarded([&] {
        TVDRTable& vk = B1->VK;
        if (edit == &DBEdit1) {
          set_date(vk, field, edit->text());
        } else {
          if (!editing(vk)) vk.Edit();
          vk.FieldByName(field).SetAsString(edit->text().toStdString());
        }
        vk.Post();
        option_changed();
      });
    });
  const std::pair<QComboBox*, const char*> texts[] = {
      {&DBComboBox1, "Eroeffnung"}, {&DBComboBox2, "Schluss"}, {&DBComboBox3, "Anlage"}};
  for (const auto& [box, field] : texts)
    connect(box, &QComboBox::activated, this, [this, box = box, field = field](int) {
      ui::guarded([&] {
        choose_text(B1->VKBEST, *box, field);
        option_changed();
      });
    });
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  // Goes to render_preview directly, so printsperre is not consulted here; a hidden form ignores
  // the message.
  OnMessage(kNeuAnzeigen, [this](TMessage&) {
    if (Visible()) render_preview();
  });
}

// printsperre keeps option_changed from rendering while the controls are half filled, and one
// preview follows at the end. The same method serves as the reset after a failed output, so it
// must cope with being run again on an open form.
void TJ1::FormShow() {
  const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
  CheckBox7.setChecked(C1->getkundenstatus(kunde) == kEndverbraucher);
  UpDown2.setValue(C1->getKopien(kArtBestaetigung));
  printsperre = true;
  bool liefern = false, berechnen = false;
  // Fills neuevorhanden by reference; the other two results are not used here.
  C1->VKneueVorhanden(B1->VK.FieldByName("Nr").AsInteger(), neuevorhanden, liefern, berechnen);
  show_fax();
  TVDRTable& best = B1->VKBEST;
  if (best.IsEmpty()) {
    int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, ignored = 0;
    C1->getStandard(kArtBestaetigung, eroeffnung, schluss, anlage, positionen, formular, kopien, ignored);
    press_mode(formular % 256);
    int sprache = 0;
    // A setting that does not parse as a number selects language 0.
    select_language(TryStrToInt(C1->geteinstellungstr(kSpracheVorgabe, 0, Date()), sprache) ? sprache : 0);
    set_options(positionen);
    // The row stays in insert state until store() posts it, and FormHide cancels it if that never
    // happens.
    best.Append();
    best.FieldByName("Vorgang").SetAsInteger(B1->VK.FieldByName("Nr").AsInteger());
    best.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
    best.FieldByName("Schluss").SetAsInteger(schluss);
    best.FieldByName("Anlage").SetAsInteger(anlage);
    neuebestaetigung = true;
  } else {
    best.First();
    const int formular = best.FieldByName("Formular").AsInteger();
    // Formular packs mode and language into one number: 515 gives mode 515 % 256 = 3 and language
    // 515 / 256 = 2.
    press_mode(formular % 256);
    select_language(formular / 256);
    const int positionen = best.FieldByName("Positionen").AsInteger();
    set_options(positionen);
    // A row that already exists is dated and booked again only while positions are unconfirmed.
    neuebestaetigung = neuevorhanden;
    // With nothing left to confirm the stored choice wins.
    if (!neuevorhanden) CheckBox7.setChecked((positionen & kWiderrufBit) != 0);
  }
  show_text_lists(best, {"Eroeffnung", "Schluss", "Anlage"});
  TVDRTable& vk = B1->VK;
  DBEdit1.setText(QString::fromUtf8(date_text(vk, "BestDatum").c_str()));
  DBEdit2.setText(QString::fromUtf8(vk.FieldByName("BestNummer").AsString().c_str()));
  DBEdit3.setText(QString::fromUtf8(vk.FieldByName("Besteller").AsString().c_str()));
  printsperre = false;
  render_preview();
}

void TJ1::FormHide() {
  // A new confirmation neither printed nor mailed leaves no row.
  if (B1 != nullptr && B1->VKBEST.State() == dsInsert) B1->VKBEST.Cancel();
}

// Leaves CheckBox7 out although options() writes its bit, so the choice FormShow made from the
// customer's status survives. isHidden reports explicit hiding only, so the test also works before
// the window is on screen.
void TJ1::set_options(int word) {
  const std::pair<QCheckBox*, int> boxes[] = {{&CheckBox1, 1},     {&CheckBox2, 2},     {&CheckBox3, 4},
                                              {&CheckBox4, 8},     {&CheckBox5, 16},    {&CheckBox6, 32},
                                              {&CheckBox11, 1024}, {&CheckBox12, 2048}, {&CheckBox13, 4096},
                                              {&CheckBox14, 8192}};
  for (const auto& [box, bit] : boxes) box->setChecked((word & bit) != 0);
  SpeedButton4.setChecked((word & kFaxBit) != 0 && !SpeedButton4.isHidden());
}

// Adds up the bits of the checked buttons: CheckBox1, CheckBox7 and CheckBox12 give 1 + 64 + 2048
// = 2113.
int TJ1::options() const {
  const std::pair<const QAbstractButton*, int> boxes[] = {
      {&CheckBox1, 1},      {&CheckBox2, 2},       {&CheckBox3, 4},       {&CheckBox4, 8},
      {&CheckBox5, 16},     {&CheckBox6, 32},      {&CheckBox7, kWiderrufBit}, {&CheckBox11, 1024},
      {&CheckBox12, 2048},  {&CheckBox13, 4096},   {&CheckBox14, 8192},   {&SpeedButton4, kFaxBit}};
  int word = 0;
  for (const auto& [box, bit] : boxes)
    if (box->isChecked()) word |= bit;
  return word;
}

// Expects the transaction opened by output(). A missing or zero order date becomes the current
// time and is posted before the confirmation row is touched.
void TJ1::store() {
  TVDRTable& vk = B1->VK;
  if (vk.FieldByName("BestDatum").IsNull() || vk.FieldByName("BestDatum").AsDateTime() <= 0) {
    if (!editing(vk)) vk.Edit();
    vk.FieldByName("BestDatum").SetAsDateTime(Now());
    vk.Post();
  }
  TVDRTable& best = B1->VKBEST;
  if (!editing(best)) best.Edit();
  if (neuebestaetigung) best.FieldByName("Datum").SetAsDateTime(Now());
  best.FieldByName("Positionen").SetAsInteger(options());
  best.FieldByName("Formular").SetAsInteger(mode() + spr * 256);
  best.Post();
  // Booked after Post, so the record refers to a row that is already written.
  if (neuebestaetigung) C1->VKaddBestaetigung(best.FieldByName("Vorgang").AsInteger(), best.FieldByName("Nr").AsInteger());
}

void TJ1::output(ausgabe sender) {
  try {
    // The order date, the confirmation row and its record commit together,
    // and only once the confirmation went out.
    data::write_transaction transaction(C1->transaction_database());
    report::output_guard guard(RW);
    store();
    DBEdit1.setText(QString::fromUtf8(date_text(B1->VK, "BestDatum").c_str()));
    if (sender == ausgabe::email)
      render(dFile);
    else
      print_copies(UpDown2.value());
    // Checked before the commit, so that an output failure reported here leaves through the catch
    // block with nothing committed.
    guard.check();
    transaction.commit();
  } catch (...) {
    // Set back first because FormShow below renders a preview. By now the guard and the
    // transaction have been destroyed, so the tables are reread in their rolled-back state.
    RW.Destination = dPreview;
    for (TDataSet* table : std::initializer_list<TDataSet*>{&B1->VK, &B1->VKBEST, &C1->VK, &C1->VKBEST, &C1->VKART})
      reread(*table);
    // The form offers the confirmation afresh.
    try {
      FormShow();
    } catch (...) {
      // The first failure is the one the user is shown.
    }
    throw;
  }
  // Reached only after the commit; after a failure the window stays open.
  SetModalResult(mrOk);
}

void TJ1::BitBtn20Click() { output(ausgabe::drucken); }
void TJ1::BitBtn1Click() { output(ausgabe::email); }

std::string TJ1::shown_number() const {
  return IntToStr(B1->VKBEST.FieldByName("Nr").AsInteger() + offset(kArtBestaetigung));
}

std::string TJ1::shown_operation() const {
  return IntToStr(B1->VKBEST.FieldByName("Vorgang").AsInteger() + offset(kArtVorgang));
}
