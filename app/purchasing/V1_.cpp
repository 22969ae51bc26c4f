/*
 * Runs the form that creates, previews, prints and mails a supplier credit note. ComboBox1 selects
 * what is loaded: "neu" appends pending rows to EKRECH and EKLIEF, a number locates a stored row,
 * and both paths set letterhead, language, options and texts before the preview is drawn.
 * Rendering also leaves totals, gross sum and position count behind, and booking takes its amounts
 * from these, so output renders once more before it stores anything. Storing, booking and printing
 * or mailing then run as one step inside purchasing::buchen. While printsperre is set, the
 * controls' handlers do not redraw.
 */
#include "app/purchasing/V1_.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/UserMessage.h"
#include "app/purchasing/Belegausgabe.h"
#include "app/report/DocumentOutput.h"
#include "app/sales/Belegformular.h"
#include "platform/rtl/Format.h"

namespace {

// Number of the setting that gives the language of a new credit note. It is read with today's
// date.
constexpr int kSpracheVorgabe = 58;
// Number of the setting that enters the tax code in getpreis. It is read with the invoice date,
// not today's.
constexpr int kSteuerstatus = 29;
constexpr int kMaxKopien = 10;
constexpr const char* kBegleittext = "13";
constexpr const char* kNichtsGutzuschreiben =
    "Es gibt nichts gutzuschreiben: Die offenen Positionen dieses Vorgangs sind bereits eingeliefert oder bereits "
    "berechnet, und eine Gutschrift bucht Lieferung und Rechnung zusammen. Eingelieferte Ware schreiben Sie über "
    "„Rechnungseingang“ gut. Es wurde nichts gedruckt und nichts gebucht.";

// The option bits of the check boxes; all other bits are stored as 0.
using option_bit = sales::option_bit<TV1>;
// Each bit is 2 to the power of the box number minus one: CheckBox8 gives 128, CheckBox11 gives
// 1024. The same table drives setting, reading, layout and click handling, so a box listed here
// takes part in all four. The values are stored in Positionen, so changing a bit would alter how
// stored credit notes are read.
constexpr option_bit kOptionen[] = {{&TV1::CheckBox1, 1},  {&TV1::CheckBox2, 2},   {&TV1::CheckBox3, 4},
                                    {&TV1::CheckBox4, 8},  {&TV1::CheckBox5, 16},  {&TV1::CheckBox6, 32},
                                    {&TV1::CheckBox8, 128}, {&TV1::CheckBox11, 1024}};

// A freshly appended row stays in insert state, so callers can use this for new and stored rows
// alike.
void edit(TDataSet& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

}  // namespace

// Panel4 is declared before the controls parented to it, so it is destroyed after them. Each
// control therefore detaches itself first, and the panel does not delete a member as its child.
TV1::TV1()
    : Panel4(this),
      Label8(&Panel4),
      ComboBox1(&Panel4),
      Label4(&Panel4),
      Label6(&Panel4),
      Label5(&Panel4),
      Label1(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      DBEdit1(&Panel4),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox8(&Panel4),
      CheckBox11(&Panel4),
      Label7(&Panel4),
      UpDown1(&Panel4),
      BitBtn20(&Panel4),
      BitBtn1(&Panel4),
      UpDown2(&Panel4),
      ComboBox2(this),
      ScrollBox1(this),
      RW(nullptr) {
  build();
  connect_controls();
}

// QScrollArea owns the widget set on it and would delete it. takeWidget hands it back undeleted
// before the members are destroyed.
TV1::~TV1() { ScrollBox1.takeWidget(); }

void TV1::build() {
  SetName("V1");
  SetCaption("Gutschrift");
  SetClientSize(1000, 760);
  sales::beschriften({{&Label8, "Gutschrift", &ComboBox1},
                           {&Label4, "Eröffnungstext", &DBComboBox1},
                           {&Label6, "Schlußtext", &DBComboBox2},
                           {&Label5, "Anlage", &DBComboBox3},
                           {&Label1, "Fällig am", &DBEdit1},
                           {&Label7, "Kopien", &UpDown1}});
  sales::briefkopf_knoepfe_einrichten(SpeedButton1, SpeedButton2, SpeedButton3);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."}, {&CheckBox2, "Artikelnummer"}, {&CheckBox3, "Anzahl"},
      {&CheckBox4, "Einheit"},      {&CheckBox5, "Bezeichnung"},   {&CheckBox6, "Beschreibung"},
      {&CheckBox8, "Preise brutto"}, {&CheckBox11, "Stempel und Unterschrift"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  // These are starting values, together 1+2+4+8+16+128 = 159 as option word. Loading a credit note
  // overwrites them.
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox8})
    box->setChecked(true);
  sales::ausgabe_einrichten(UpDown1, kMaxKopien, BitBtn20, BitBtn1, UpDown2, RW, ScrollBox1);

  auto* column = new QVBoxLayout(&Panel4);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label8, &ComboBox1, &Label4, &DBComboBox1, &Label6, &DBComboBox2,
                                                    &Label5, &DBComboBox3, &Label1, &DBEdit1})
    column->addWidget(w);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) row->addWidget(b);
  column->addLayout(row);
  for (const option_bit& option : kOptionen) column->addWidget(&(this->*option.box));
  for (QWidget* w : std::initializer_list<QWidget*>{&Label7, &UpDown1, &BitBtn20, &BitBtn1, &UpDown2})
    column->addWidget(w);
  column->addStretch();
  sales::neben_vorschau(*this, Panel4, ComboBox2, ScrollBox1);
}

void TV1::connect_controls() {
  // The returned closure holds its own copy of fn, so it stays valid after connect_controls has
  // returned.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // QCheckBox::clicked fires on user clicks but not on setChecked, so loading an option word does
  // not start a rendering per box.
  for (const option_bit& option : kOptionen)
    connect(&(this->*option.box), &QCheckBox::clicked, this, guarded([this] {
              if (printsperre) return;
              // The description depends on the item name: clearing CheckBox5 clears CheckBox6 too.
              if (!CheckBox5.isChecked()) CheckBox6.setChecked(false);
              render_preview();
            }));
  sales::textwahl_verbinden(*this, DBComboBox1, DBComboBox2, DBComboBox3,
                                 [this](QComboBox& box, const char* field) { choose_text(box, field); });
  // activated reports user choices only. Filling the list or setting its index in code does not
  // come back into choose.
  connect(&ComboBox1, &QComboBox::activated, this, [this](int) {
    ui::guarded([&] { choose(ComboBox1.currentText().toStdString()); });
  });
  sales::sprachwahl_verbinden(*this, ComboBox2, spr, printsperre, [this] { render_preview(); });
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      // valueChanged also fires when code sets the value. A page past the last rendering is
      // ignored, for example page 4 when three were rendered.
      if (ComboBox1.currentText().isEmpty() || page > render_pages_) return;
      RW.SetCurrentPage(page);
      render_preview();
    });
  });
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
}

void TV1::FormCreate() {
  sales::korrespondenz_vorbereiten(ComboBox2);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  DBEdit1.SetDataSource(&B1->EKRECHsource);
  DBEdit1.SetDataField("Faellig");
  ApplyProgramLook();
}

void TV1::fill_text_lists() {
  sales::textlisten_fuellen(DBComboBox1, DBComboBox2, DBComboBox3, Eroeffnungstexte, Schlusstexte, Anlagetexte);
}

void TV1::FormShow() {
  fill_text_lists();
  // For a return, the three text blocks and their labels are hidden. Their fields in EKRECH are
  // still filled by load_defaults.
  const bool retoure = B1->EK.FieldByName("Retoure").AsInteger() >= 1;
  for (QWidget* w : std::initializer_list<QWidget*>{&Label4, &Label6, &Label5, &DBComboBox1, &DBComboBox2, &DBComboBox3})
    w->setVisible(!retoure);
  UpDown1.setValue(C1->getKopien(kArtGutschrift));
  // Loading changes many controls. The lock holds back the redraws of their handlers, and one
  // rendering follows at the end.
  printsperre = true;
  fill_choices();
  printsperre = false;
  BitBtn1.setEnabled(sales::email_moeglich());
  render_preview();
}

// Rebuilds the choice list and loads its first entry. "neu" is added first, so it is preselected
// whenever the operation still allows a new credit note; otherwise the first stored row is. With
// an empty list nothing is loaded, and render_preview and output then do nothing.
void TV1::fill_choices() {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  neuevorhanden = C1->EKneueVorhanden(vg, C1->EKRECH);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  // The list shows the row number plus the offset: with an offset of 1000, row 12 appears as 1012.
  // load_stored subtracts the same offset again.
  const int offset = C1->getOffset(kArtRechnung);
  TVDRTable& rech = B1->EKRECH;
  // A row still being appended is dropped first, so that the walk lists stored rows only.
  if (rech.State() == dsInsert) rech.Cancel();
  for (rech.First(); !rech.Eof(); rech.Next())
    ComboBox1.addItem(QString::number(rech.FieldByName("Nr").AsInteger() + offset));
  if (ComboBox1.count() == 0) return;
  ComboBox1.setCurrentIndex(0);
  if (neu())
    load_defaults();
  else
    load_stored(ComboBox1.currentText().toInt());
}

void TV1::choose(const std::string& entry) {
  int shown = 0;
  // Text that is neither "neu" nor a number is ignored before the pending rows are touched.
  if (entry != kNeu && !TryStrToInt(entry, shown)) return;
  printsperre = true;
  // The pending rows must go before another row is located or a fresh pair is appended.
  cancel_new();
  if (entry == kNeu)
    load_defaults();
  else
    load_stored(shown);
  printsperre = false;
  render_preview();
}

void TV1::load_stored(int shown) {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  TVDRTable& rech = B1->EKRECH;
  // If the row is not found, the options, language and receipt flag stay as they were.
  if (!rech.Locate("Nr", TVariant(shown - C1->getOffset(kArtRechnung)), {})) return;
  // Formular holds the letterhead mode in its low 256 values and the language above: 513 gives
  // mode 1 and language 2. store_and_book packs it the same way.
  const int formular = rech.FieldByName("Formular").AsInteger();
  press_mode(formular % 256);
  select_language(formular / 256);
  set_options(rech.FieldByName("Positionen").AsInteger());
  // Only the receipt booked with this invoice is ever written to.
  const int lief = C1->EKgetLiefFromRech(vg, rech.FieldByName("Nr").AsInteger());
  // With no receipt number the search is skipped and lief_ becomes false, which makes
  // store_and_book leave EKLIEF alone.
  lief_ = lief > 0 && B1->EKLIEF.Locate("Nr", TVariant(lief), {});
  show_text_choices();
}

// Prepares a new credit note from the stored defaults. The rows appended to EKRECH and EKLIEF stay
// unposted: store_and_book posts them, cancel_new discards them.
void TV1::load_defaults() {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
  C1->getStandard(kArtGutschrift, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  press_mode(formular % 256);
  // Only the mode is taken from the default form word; the language comes from the setting.
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  set_options(positionen);
  TVDRTable& rech = B1->EKRECH;
  // A row already in insert state is reused, so calling this twice does not append a second one.
  // The same holds for the receipt below.
  if (rech.State() != dsInsert) rech.Append();
  rech.FieldByName("Vorgang").SetAsInteger(vg);
  rech.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
  rech.FieldByName("Schluss").SetAsInteger(schluss);
  rech.FieldByName("Anlage").SetAsInteger(anlage);
  TVDRTable& lief = B1->EKLIEF;
  if (lief.State() != dsInsert) lief.Append();
  lief.FieldByName("Vorgang").SetAsInteger(vg);
  lief_ = true;
  show_text_choices();
}

// Switches the list from "neu" to the number just booked. From here on neu() is false, so callers
// that still need to know whether the credit note was new must have saved that beforehand.
void TV1::show_stored(int nr) {
  const QString entry = QString::number(nr + C1->getOffset(kArtRechnung));
  if (ComboBox1.findText(entry) < 0) ComboBox1.addItem(entry);
  // The stored entry is selected before "neu" is removed, so the removal cannot shift the
  // selection to a different entry.
  ComboBox1.setCurrentIndex(ComboBox1.findText(entry));
  // As the form offers the operation when opened again.
  neuevorhanden = C1->EKneueVorhanden(B1->EK.FieldByName("Nr").AsInteger(), C1->EKRECH);
  const int neu_index = ComboBox1.findText(kNeu);
  if (!neuevorhanden && neu_index >= 0) ComboBox1.removeItem(neu_index);
}

void TV1::cancel_new() {
  for (TVDRTable* table : {&B1->EKRECH, &B1->EKLIEF})
    if (table->State() == dsInsert) table->Cancel();
}

void TV1::FormHide() {
  // A new credit note that was never output leaves no row behind.
  if (B1 != nullptr) cancel_new();
}

// A positive Kurs marks the row. The entry "neu" is ruled out first, so a pending row never counts
// as an incoming invoice.
bool TV1::eingangsrechnung() const { return !neu() && B1->EKRECH.FieldByName("Kurs").AsFloat() > 0; }

void TV1::set_options(int positionen) { sales::optionen_setzen(*this, kOptionen, positionen); }

int TV1::options() const { return sales::optionswort(*this, kOptionen); }

int TV1::mode() const { return sales::briefkopf_modus(SpeedButton1, SpeedButton2); }

void TV1::press_mode(int m) { sales::briefkopf_druecken(SpeedButton1, SpeedButton2, SpeedButton3, m); }

void TV1::select_language(int index) { spr = sales::sprache_waehlen(ComboBox2, index); }

void TV1::show_text_choices() { sales::texte_zeigen(DBComboBox1, DBComboBox2, DBComboBox3, B1->EKRECH); }

// Writes the number of the chosen text, not its wording, into the given EKRECH field. The row
// stays in edit or insert state; store_and_book posts it.
void TV1::choose_text(QComboBox& box, const char* field) {
  TVDRTable& rech = B1->EKRECH;
  edit(rech);
  rech.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
  if (printsperre) return;
  if (!CheckBox5.isChecked()) CheckBox6.setChecked(false);
  render_preview();
}

double TV1::getpreis(double x) {
  if (!CheckBox8.isChecked()) return x;
  TVDRTable& ek = B1->EK;
  int buschl = 0;
  // The tax code follows from the return flag, the tax setting, the operation's LSteuer and the
  // current position's Steuer, so EKPOS must stand on the position being priced.
  const int code = C1->EKgetstschl(
      ek.FieldByName("Retoure").AsInteger() > 0,
      sales::einstellung_zahl(kSteuerstatus, getdat(B1->EKRECH.FieldByName("Datum").AsDateTime())),
      ek.FieldByName("LSteuer").AsInteger(), B1->EKPOS.FieldByName("Steuer").AsInteger(), buschl);
  // The rate is a fraction: with 0.19, a net price of 100 becomes 119.
  return x * (1 + C1->getUstSatz(Date(), code));
}

void TV1::render(TDestination destination) {
  RW.Destination = destination;
  printrechlief();
  // Later redraws must go to the screen again. If rendering throws, this line is skipped, and the
  // recovery action in output resets the destination.
  RW.Destination = dPreview;
}

void TV1::render_preview() {
  if (ComboBox1.count() > 0) render(dPreview);
}

void TV1::BitBtn20Click() { output(ausgabe::drucken); }
void TV1::BitBtn1Click() { output(ausgabe::email); }

// Posts the invoice row and its receipt, and for a new credit note also books balance, invoice and
// delivery. It relies on gssp and totals from the last rendering, so a preview must have run just
// before. It must also run before show_stored, because it asks neu() itself.
void TV1::store_and_book() {
  const bool neue = neu();
  TVDRTable& ek = B1->EK;
  // The operation is dated today only if it has no date yet.
  if (!(ek.FieldByName("Datum").AsDateTime() > 0)) {
    edit(ek);
    ek.FieldByName("Datum").SetAsDateTime(Date());
    ek.Post();
  }
  TVDRTable& rech = B1->EKRECH;
  edit(rech);
  if (neue) rech.FieldByName("Datum").SetAsDateTime(Date());
  // An incoming invoice keeps its own letterhead, options and VAT lines.
  const bool reprint = eingangsrechnung();
  if (!reprint) {
    rech.FieldByName("Positionen").SetAsInteger(options());
    // Mode 1 and language 2 are stored as 1 + 256 * 2 = 513.
    rech.FieldByName("Formular").SetAsInteger(mode() + 256 * spr);
  }
  if (neue) {
    // The supplier's balance changes by the same gross total that is stored as Forderung below. A
    // stored credit note skips this, so printing it again does not count it twice.
    C1->addsaldo(ek.FieldByName("Lieferant").AsInteger(), gssp);
    rech.FieldByName("Forderung").SetAsFloat(gssp);
    rech.FieldByName("Skonto").SetAsInteger(0);
  }
  TDateTime faellig = 0;
  // If the due date field is empty or unreadable, the current time is stored instead.
  if (!TryStrToDate(DBEdit1.text().toStdString(), faellig)) rech.FieldByName("Faellig").SetAsDateTime(Now());
  rech.Post();
  // The VAT lines and the invoice booking refer to this number, so they follow the Post.
  const int nr = rech.FieldByName("Nr").AsInteger();
  if (!reprint) C1->EKaddEKUST(nr, totals);
  TVDRTable& lief = B1->EKLIEF;
  // Skipped when no receipt was found for a stored credit note. For a new one load_defaults has
  // set lief_, so the receipt is posted before its number is booked below.
  if (lief_ && !reprint) {
    edit(lief);
    if (neue) lief.FieldByName("Datum").SetAsDateTime(Date());
    // The receipt takes over the option word just stored with the invoice.
    lief.FieldByName("Positionen").SetAsInteger(rech.FieldByName("Positionen").AsInteger());
    lief.FieldByName("Formular").SetAsInteger(mode());
    lief.Post();
  }
  if (neue) {
    C1->EKaddRechnungB(rech.FieldByName("Vorgang").AsInteger(), nr);
    C1->EKaddLieferungB(lief.FieldByName("Vorgang").AsInteger(), lief.FieldByName("Nr").AsInteger());
  }
}

void TV1::print_copies(int copies, bool required) {
  purchasing::kopien_drucken(PrintDialog1, copies, [this] { render(dPrinter); }, required);
}

bool TV1::mail() {
  const int lieferant = B1->EK.FieldByName("Lieferant").AsInteger();
  // The file has to be written before its name is passed on for mailing.
  render(dFile);
  return purchasing::an_lieferant_mailen(lieferant, myFilename,
                                         [&] { return fillin(C1->getbegleitmail(kBegleittext, spr)); });
}

void TV1::output(ausgabe sender) {
  // An empty list means there is no credit note to output.
  if (ComboBox1.count() == 0) return;
  // The quantities booked are those of the credit note as it stands now.
  render_preview();
  // A new credit note without a position would be printed as an empty
  // document and booked as a claim of nothing.
  if (neu() && positionen_ == 0) {
    // Stops before anything is stored. A stored credit note without positions is not held up here
    // and can still be output again.
    data::show_user_message(kNichtsGutzuschreiben);
    return;
  }
  // The credit note, its receipt, the balance, the VAT lines, both bookings
  // and the output are one step: a failure, or an output that fails or is
  // cancelled, leaves none of them, and the form offers the credit note
  // afresh.
  const bool neue = neu();
  // The three tables written in the step are named here, followed by the step itself and the
  // action that brings the form back after a failure.
  purchasing::buchen({&B1->EK, &B1->EKRECH, &B1->EKLIEF},
                     [&] {
                       report::output_guard guard(RW);
                       // Storing comes before the output, so the document can carry its final
                       // number.
                       store_and_book();
                       // Booked, the positions are no longer open: what goes out is the stored
                       // credit note with the quantities it booked.
                       if (neue) show_stored(B1->EKRECH.FieldByName("Nr").AsInteger());
                       if (sender == ausgabe::drucken) {
                         // With 0 copies the credit note is booked but nothing is printed.
                         if (UpDown1.value() >= 1) print_copies(UpDown1.value());
                       } else if (mail()) {
                         guard.check();
                         // The credit note went out: its paper copy no longer decides the booking.
                         guard.release();
                         // Reached only when mail() reports that a paper copy is wanted as well:
                         // one copy, whatever the copies field says.
                         print_copies(1, false);
                       }
                       guard.check();
                     },
                     [this] {
                       RW.Destination = dPreview;
                       // The list is reloaded from the tables, so "neu" and its pending rows are
                       // set up again if the operation still allows them. The lock keeps handlers
                       // from drawing a half-loaded form.
                       printsperre = true;
                       fill_choices();
                       printsperre = false;
                     });
  RW.Destination = dPreview;
  SetModalResult(mrOk);
}
