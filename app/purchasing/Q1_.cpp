/*
 * Lets the user set up, preview, print and mail the purchase order of the current EK record.
 * Showing the form loads its EKBEST row or begins a new one from the defaults, and changes to the
 * controls redraw the preview through render() and printbestellung(). While load() fills the
 * controls, printsperre holds those redraws back. output() stores the order, books it if it is new
 * and then prints or mails it, all as one booking step that is undone on failure. The check boxes,
 * letterhead and language are packed into the Positionen and Formular numbers of the row and
 * unpacked by load().
 */
#include "app/purchasing/Q1_.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/purchasing/Belegausgabe.h"
#include "app/report/DocumentOutput.h"
#include "app/sales/Belegformular.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

constexpr int kSpracheVorgabe = 58;
constexpr int kMaxKopien = 100;
constexpr const char* kBegleittext = "11";

// The option bits of the check boxes; the "Fax" toggle adds kFax.
using option_bit = sales::option_bit<TQ1>;
// The sum of these bits is stored in Positionen, so a box must keep its bit or stored orders would
// come back with other columns. Boxes 1, 2 and 6 alone give 1 + 2 + 32 = 35.
constexpr option_bit kOptionen[] = {{&TQ1::CheckBox1, 1},    {&TQ1::CheckBox2, 2},     {&TQ1::CheckBox3, 4},
                                    {&TQ1::CheckBox4, 8},    {&TQ1::CheckBox5, 16},    {&TQ1::CheckBox6, 32},
                                    {&TQ1::CheckBox9, 256},  {&TQ1::CheckBox11, 1024}, {&TQ1::CheckBox12, 2048},
                                    {&TQ1::CheckBox14, 8192}};

// A row already in edit or insert is left as it is, so values set but not yet posted stay pending.
void edit(TDataSet& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

}  // namespace

TQ1::TQ1()
    : Panel4(this),
      Label1(&Panel4),
      Label2(&Panel4),
      Label3(&Panel4),
      DBEdit1(&Panel4),
      DBEdit2(&Panel4),
      DBEdit3(&Panel4),
      Label4(&Panel4),
      Label6(&Panel4),
      Label5(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      SpeedButton4(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox12(&Panel4),
      CheckBox11(&Panel4),
      CheckBox14(&Panel4),
      CheckBox9(&Panel4),
      Label7(&Panel4),
      UpDown1(&Panel4),
      BitBtn20(&Panel4),
      BitBtn1(&Panel4),
      UpDown2(&Panel4),
      ComboBox2(this),
      ScrollBox1(this),
      RW(nullptr) {
  // The controls get their ranges and first values before any handler is connected, so setting
  // them up draws nothing.
  build();
  connect_controls();
}

// A scroll area deletes the widget it holds, but RW is a member of this form; taking it out first
// keeps it from being destroyed twice.
TQ1::~TQ1() { ScrollBox1.takeWidget(); }

void TQ1::build() {
  SetName("Q1");
  SetCaption("Bestellung");
  SetClientSize(1000, 760);
  sales::beschriften({{&Label1, "Angebot vom", &DBEdit1},
                           {&Label2, "Besteller", &DBEdit2},
                           {&Label3, "Bestelldatum", &DBEdit3},
                           {&Label4, "Eröffnungstext", &DBComboBox1},
                           {&Label6, "Schlußtext", &DBComboBox2},
                           {&Label5, "Anlage", &DBComboBox3},
                           {&Label7, "Kopien", &UpDown1}});
  sales::briefkopf_knoepfe_einrichten(SpeedButton1, SpeedButton2, SpeedButton3);
  // The "Fax" toggle is a group of its own: up or down by itself.
  SpeedButton4.setCheckable(true);
  SpeedButton4.setText("Fax");
  QFont bold = SpeedButton4.font();
  bold.setBold(true);
  SpeedButton4.setFont(bold);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."}, {&CheckBox2, "Artikelnummer"},  {&CheckBox3, "Bestellnummer"},
      {&CheckBox4, "Anzahl"},       {&CheckBox5, "Einheit"},        {&CheckBox6, "Bezeichnung"},
      {&CheckBox12, "Preise"},      {&CheckBox11, "Stempel und Unterschrift"},
      {&CheckBox14, "Umsatzsteuerausweis"}, {&CheckBox9, "Versand-/Zahlungsart"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  // Only a first state; load() sets the boxes from the stored order or the defaults.
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox12})
    box->setChecked(true);
  sales::ausgabe_einrichten(UpDown1, kMaxKopien, BitBtn20, BitBtn1, UpDown2, RW, ScrollBox1);

  auto* column = new QVBoxLayout(&Panel4);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &DBEdit1, &Label2, &DBEdit2, &Label3, &DBEdit3})
    column->addWidget(w);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4}) row->addWidget(b);
  column->addLayout(row);
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox12,
                         &CheckBox11, &CheckBox14, &CheckBox9})
    column->addWidget(box);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label4, &DBComboBox1, &Label6, &DBComboBox2, &Label5,
                                                    &DBComboBox3, &Label7, &UpDown1, &BitBtn20, &BitBtn1, &UpDown2})
    column->addWidget(w);
  column->addStretch();
  sales::neben_vorschau(*this, Panel4, ComboBox2, ScrollBox1);
}

void TQ1::connect_controls() {
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // clicked is raised by the user and not by setChecked, so set_options() does not trigger a
  // drawing for each box.
  for (const option_bit& option : kOptionen)
    connect(&(this->*option.box), &QCheckBox::clicked, this, guarded([this] {
              if (!printsperre) render_preview();
            }));
  // The edit writes its field when it is left; the preview follows after.
  for (TDBEdit* e : {&DBEdit1, &DBEdit2, &DBEdit3})
    connect(e, &QLineEdit::editingFinished, this, [this] {
      if (!printsperre) PostMessage(this, kNeuAnzeigen);
    });
  sales::textwahl_verbinden(*this, DBComboBox1, DBComboBox2, DBComboBox3,
                                 [this](QComboBox& box, const char* field) { choose_text(box, field); });
  sales::sprachwahl_verbinden(*this, ComboBox2, spr, printsperre, [this] { render_preview(); });
  // valueChanged also fires when the program sets the value; pages beyond the last drawing are
  // ignored.
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      if (page <= render_pages_) RW.SetCurrentPage(page);
    });
  });
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  // The message is handled later than it was posted, and the form may have been hidden in between.
  OnMessage(kNeuAnzeigen, [this](TMessage&) {
    if (Visible()) render_preview();
  });
}

void TQ1::FormCreate() {
  sales::korrespondenz_vorbereiten(ComboBox2);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  // These three fields belong to the purchase record EK; the order's own date is the Datum of
  // EKBEST, which store_and_book() sets.
  const std::pair<TDBEdit*, const char*> edits[] = {{&DBEdit1, "Angebot"}, {&DBEdit2, "Besteller"}, {&DBEdit3, "Datum"}};
  for (const auto& [e, field] : edits) {
    e->SetDataSource(&B1->EKsource);
    e->SetDataField(field);
  }
  ApplyProgramLook();
}

void TQ1::fill_text_lists() {
  sales::textlisten_fuellen(DBComboBox1, DBComboBox2, DBComboBox3, Eroeffnungstexte, Schlusstexte, Anlagetexte);
}

void TQ1::FormShow() {
  // The lists must be filled before load(), which ends by selecting the order's texts in them.
  fill_text_lists();
  UpDown1.setValue(C1->getKopien(kArtBestellung));
  // Loading changes many controls; the lock leaves it to the single render_preview() at the end to
  // draw the finished state.
  printsperre = true;
  load();
  printsperre = false;
  BitBtn1.setEnabled(sales::email_moeglich());
  render_preview();
}

void TQ1::load() {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  neuevorhanden = C1->EKneueVorhanden(vg, C1->EKBEST);
  // Must be known before set_options(), which lets the "Fax" toggle down only when it is offered.
  fax_offered_ = C1->isInDatabase(B1->EK.FieldByName("Lieferant").AsInteger());
  SpeedButton4.setVisible(fax_offered_);
  TVDRTable& best = B1->EKBEST;
  if (best.IsEmpty()) {
    int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
    C1->getStandard(kArtBestellung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
    press_mode(formular % 256);
    select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
    set_options(positionen);
    // The row stays in insert, unposted, until store_and_book(); until then order_number() shows
    // the forecast number, and FormHide() can still drop it.
    best.Append();
    best.FieldByName("Vorgang").SetAsInteger(vg);
    best.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
    best.FieldByName("Schluss").SetAsInteger(schluss);
    best.FieldByName("Anlage").SetAsInteger(anlage);
    neuebestellung = true;
  } else {
    // Formular holds the letterhead mode plus 256 times the language: 513 is mode 1 in language 2.
    // For a new order only the mode is taken from the default, the language comes from the
    // settings.
    const int formular = best.FieldByName("Formular").AsInteger();
    press_mode(formular % 256);
    select_language(formular / 256);
    set_options(best.FieldByName("Positionen").AsInteger());
    // An order already stored counts as new again when neuevorhanden is set; the next output then
    // dates and books it once more.
    neuebestellung = neuevorhanden;
  }
  show_text_choices();
}

void TQ1::FormHide() {
  // A new order that was never output leaves no row behind.
  if (B1 != nullptr && B1->EKBEST.State() == dsInsert) B1->EKBEST.Cancel();
}

void TQ1::set_options(int positionen) {
  sales::optionen_setzen(*this, kOptionen, positionen);
  SpeedButton4.setChecked(fax_offered_ && (positionen & kFax) != 0);
}

int TQ1::options() const {
  int word = sales::optionswort(*this, kOptionen);
  // The fax bit is stored only while the toggle is offered.
  if (fax()) word |= kFax;
  return word;
}

int TQ1::mode() const { return sales::briefkopf_modus(SpeedButton1, SpeedButton2); }

void TQ1::press_mode(int m) { sales::briefkopf_druecken(SpeedButton1, SpeedButton2, SpeedButton3, m); }

// spr takes the result of the call and not index itself; store_and_book() later saves that value
// in Formular.
void TQ1::select_language(int index) { spr = sales::sprache_waehlen(ComboBox2, index); }

void TQ1::show_text_choices() { sales::texte_zeigen(DBComboBox1, DBComboBox2, DBComboBox3, B1->EKBEST); }

// The row keeps the text's number, not its name. The change is only pending, yet the preview shows
// it at once because the layout reads the numbers from the current row.
void TQ1::choose_text(QComboBox& box, const char* field) {
  TVDRTable& best = B1->EKBEST;
  edit(best);
  best.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
  if (!printsperre) render_preview();
}

// If the drawing throws, the last line is not reached; output() therefore puts the destination
// back itself.
void TQ1::render(TDestination destination, int numkopie) {
  RW.Destination = destination;
  printbestellung(numkopie);
  RW.Destination = dPreview;
}

void TQ1::render_preview() { render(dPreview); }

void TQ1::BitBtn20Click() { output(ausgabe::drucken); }
void TQ1::BitBtn1Click() { output(ausgabe::email); }

// Runs before the drawing, so the document shows the stored number and dates.
void TQ1::store_and_book() {
  TVDRTable& ek = B1->EK;
  // An unset date counts as not above 0 and becomes today; a date already entered is kept.
  if (!(ek.FieldByName("Datum").AsDateTime() > 0)) {
    edit(ek);
    ek.FieldByName("Datum").SetAsDateTime(Date());
    ek.Post();
  }
  TVDRTable& best = B1->EKBEST;
  edit(best);
  // A repeated output of an order that is not new keeps its first date.
  if (neuebestellung) best.FieldByName("Datum").SetAsDateTime(Date());
  best.FieldByName("Positionen").SetAsInteger(options());
  best.FieldByName("Formular").SetAsInteger(mode() + 256 * spr);
  best.Post();
  // Booked only when new, so printing again does not book the order twice, and only after the
  // Post, when the row exists.
  if (neuebestellung) C1->EKaddBestellung(best.FieldByName("Vorgang").AsInteger());
}

void TQ1::print_copies(int copies, int numkopie, bool required) {
  purchasing::kopien_drucken(PrintDialog1, copies, [&] { render(dPrinter, numkopie); }, required);
}

bool TQ1::mail() {
  const int lieferant = B1->EK.FieldByName("Lieferant").AsInteger();
  // Without a supplier record nothing is drawn or sent, and output() makes no paper copy either.
  if (!C1->KK.FindKey({TVariant(lieferant)})) return false;
  // The file must exist before it is mailed. Drawing it also sets myfilename, which the covering
  // text can name through ANHANG.
  render(dFile);
  return purchasing::an_lieferant_mailen(lieferant, myfilename,
                                         [&] { return fillin(C1->getbegleitmail(kBegleittext, spr)); });
}

void TQ1::output(ausgabe sender) {
  // The order's date, its row, its booking and its output are one step: a
  // failure, or an output that fails or is cancelled, leaves none of them,
  // and the form offers the order afresh.
  purchasing::buchen({&B1->EK, &B1->EKBEST},
                     [&] {
                       report::output_guard guard(RW);
                       store_and_book();
                       if (sender == ausgabe::drucken) {
                         // With 0 copies the order is stored and booked without being printed.
                         if (UpDown1.value() >= 1) print_copies(UpDown1.value(), 1);
                       } else if (mail()) {
                         // A failure of the mailed document must still undo the booking, so it is
                         // checked before the guard is released.
                         guard.check();
                         // The order went out: its paper copy no longer decides the booking.
                         guard.release();
                         print_copies(1, 2, false);
                       }
                       guard.check();
                     },
                     [this] {
                       // An exception inside render() skips its own reset, so the destination is
                       // put back before the form is loaded again.
                       RW.Destination = dPreview;
                       printsperre = true;
                       load();
                       printsperre = false;
                     });
  RW.Destination = dPreview;
  SetModalResult(mrOk);
}
