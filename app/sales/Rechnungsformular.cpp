/*
 * Runs the form for writing an invoice in two kinds chosen by art_, a plain invoice or one
 * together with a delivery. It works on the shared tables of B1, whose current records follow the
 * entry chosen in ComboBox1. FormShow and ComboBox1Exit either append a record through start_new
 * or open a stored one through load_existing, then refill the picker and draw the preview. While
 * they do this, printsperre holds back the redraws that changing controls would cause. In a series
 * run FormShow also posts a message to the form, and drucke then mails or prints.
 */
#include "app/sales/Rechnungsformular.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <span>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/ALP_.h"
#include "app/sales/Belegformular.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

// Serves both as the visible entry and as the marker that ComboBox1Exit compares with, so the two
// uses must share this constant.
constexpr const char* kNeu = "neu";
constexpr int kSpracheVorgabe = 58;
constexpr int kMaxKopien = 10;

// Option bits of the check boxes in the order of the option word.
using option_bit = sales::option_bit<TRechnungsformular>;
// The invoice lists the delivery notes; the invoice with delivery instead
// lists what is still to be delivered.
constexpr option_bit kOptionenRechnung[] = {
    {&TRechnungsformular::CheckBox1, 1},   {&TRechnungsformular::CheckBox2, 2},
    {&TRechnungsformular::CheckBox3, 4},   {&TRechnungsformular::CheckBox4, 8},
    {&TRechnungsformular::CheckBox5, 16},  {&TRechnungsformular::CheckBox6, 32},
    {&TRechnungsformular::CheckBox7, 64},  {&TRechnungsformular::CheckBox8, 128},
    {&TRechnungsformular::CheckBox9, 256}, {&TRechnungsformular::CheckBox11, 1024}};
// Has no entry for bit 64 but one for 512, so the two tables differ in exactly one box each. In
// the invoice table CheckBox1 and CheckBox7 together make 1 + 64 = 65.
constexpr option_bit kOptionenLieferung[] = {
    {&TRechnungsformular::CheckBox1, 1},    {&TRechnungsformular::CheckBox2, 2},
    {&TRechnungsformular::CheckBox3, 4},    {&TRechnungsformular::CheckBox4, 8},
    {&TRechnungsformular::CheckBox5, 16},   {&TRechnungsformular::CheckBox6, 32},
    {&TRechnungsformular::CheckBox8, 128},  {&TRechnungsformular::CheckBox9, 256},
    {&TRechnungsformular::CheckBox10, 512}, {&TRechnungsformular::CheckBox11, 1024}};

// Loading, reading and connecting the boxes all go through this choice, so they agree on which
// bits belong to the form. The span stays valid because both arrays have static storage.
std::span<const option_bit> optionen(bool lieferung) {
  if (lieferung) return kOptionenLieferung;
  return kOptionenRechnung;
}

// Fields can be set only in edit or insert state. A record that is already open is left as it is,
// so values entered but not yet posted stay.
void edit(TDataSet& table) {
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
}

// Drops only a record that was appended and not yet posted; a stored record open for editing is
// not touched.
void cancel_insert(TDataSet& table) {
  if (table.State() == dsInsert) table.Cancel();
}

// Without a main window the result is 0, which the callers take as no series running.
int serie() { return A1_form != nullptr ? A1_form->serienauftrag_art : 0; }

// The person running the series reads in the main window which operation
// was passed over and why.
void serienzeile(const std::string& text) {
  if (A1_form != nullptr) A1_form->serienmeldung(text);
}

}  // namespace

// Signals are connected only after build, so the values set while the controls are arranged
// trigger no handler.
TRechnungsformular::TRechnungsformular(const rechnungsart& art)
    : Panel4(this),
      Label2(&Panel4),
      ComboBox1(&Panel4),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox7(&Panel4),
      CheckBox8(&Panel4),
      CheckBox9(&Panel4),
      CheckBox10(&Panel4),
      CheckBox11(&Panel4),
      Label4(&Panel4),
      Label6(&Panel4),
      Label1(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      BitBtn2(&Panel4),
      Edit3(&Panel4),
      Label7(&Panel4),
      UpDown1(&Panel4),
      BitBtn20(&Panel4),
      BitBtn1(&Panel4),
      UpDown2(&Panel4),
      ComboBox2(this),
      ScrollBox1(this),
      RW(nullptr),
      art_(art) {
  build();
  connect_controls();
}

// A scroll area owns the widget set on it and would delete it. Taking it out first leaves its
// lifetime to its real owner.
TRechnungsformular::~TRechnungsformular() { ScrollBox1.takeWidget(); }

void TRechnungsformular::build() {
  SetName(art_.name);
  SetCaption(art_.caption);
  SetClientSize(1000, 760);
  Label2.setText("Rechnung");
  Label2.setBuddy(&ComboBox1);
  ComboBox1.setEditable(true);
  sales::briefkopf_knoepfe_einrichten(SpeedButton1, SpeedButton2, SpeedButton3);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."},       {&CheckBox2, "Artikelnummer"},
      {&CheckBox3, "Anzahl"},             {&CheckBox4, "Einheit"},
      {&CheckBox5, "Bezeichnung"},        {&CheckBox6, "Beschreibung"},
      {&CheckBox7, "Lieferschein Nr."},
      {&CheckBox8, "Preise brutto"},      {&CheckBox9, "Zahlungshinweis"},
      {&CheckBox10, "nachzuliefernde Pos. aufführen"}, {&CheckBox11, "Stempel und Unterschrift"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  sales::beschriften({{&Label4, "Eröffnungstext", &DBComboBox1},
                      {&Label6, "Schlußtext", &DBComboBox2},
                      {&Label1, "Anlage", &DBComboBox3},
                      {&Label7, "Kopien", &UpDown1}});
  BitBtn2.setText(QString::fromUtf8("Positionen auswählen..."));
  Edit3.setVisible(false);
  sales::ausgabe_einrichten(UpDown1, kMaxKopien, BitBtn20, BitBtn1, UpDown2, RW, ScrollBox1);

  auto* column = new QVBoxLayout(&Panel4);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) row->addWidget(b);
  column->addWidget(&Label2);
  column->addWidget(&ComboBox1);
  column->addLayout(row);
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox7,
                         &CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11})
    column->addWidget(box);
  // Only the boxes of this form's option word show.
  CheckBox7.setVisible(!art_.lieferung);
  // CheckBox7 and CheckBox10 are opposites: bit 64 exists only without a delivery, bit 512 only
  // with one.
  CheckBox10.setVisible(art_.lieferung);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label4, &DBComboBox1, &Edit3, &Label6, &DBComboBox2, &Label1,
                                                    &DBComboBox3, &BitBtn2, &Label7, &UpDown1, &BitBtn20, &BitBtn1,
                                                    &UpDown2})
    column->addWidget(w);
  BitBtn2.setVisible(!art_.lieferung);
  column->addStretch();
  sales::neben_vorschau(*this, Panel4, ComboBox2, ScrollBox1);
  installEventFilter(this);
}

void TRechnungsformular::connect_controls() {
  // Wraps a handler so that it runs inside ui::guarded. The wrapper takes no arguments, and Qt
  // then drops those of the signal, such as the checked flag of clicked.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // Only the boxes in this form's option table are connected. The clicked signal comes from the
  // user's action and not from setChecked, so setting the boxes from a stored word does not redraw
  // through it.
  for (const option_bit& option : optionen(art_.lieferung))
    connect(&(this->*option.box), &QCheckBox::clicked, this, guarded([this] {
              if (!printsperre) render_preview();
            }));
  connect(&Edit3, &QLineEdit::editingFinished, this, guarded([this] {
            if (!printsperre) render_preview();
          }));
  sales::ruecksendung_referenz_verbinden(*this, Edit3, [this] { return B1->VK.FieldByName("Retoure").AsInteger(); });
  sales::textwahl_verbinden(*this, DBComboBox1, DBComboBox2, DBComboBox3,
                            [this](QComboBox& box, const char* field) { choose_text(box, field); });
  sales::sprachwahl_verbinden(*this, ComboBox2, spr, printsperre, [this] { render_preview(); });
  sales::belegwahl_verbinden(*this, ComboBox1, choice_, [this] { ComboBox1Exit(); });
  // A page beyond the last render is ignored. With no pages rendered, render_pages_ is 0 and even
  // page 1 is turned away, although the spin box's maximum never falls below 1.
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      if (ComboBox1.currentText().isEmpty() || page > render_pages_) return;
      // The preview draws only the current page: it is drawn again.
      RW.SetCurrentPage(page);
      render_preview();
    });
  });
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { open_picker(); }));
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  OnMessage(kDrucke, [this](TMessage&) { drucke(); });
  OnMessage(kNeuAnzeigen, [this](TMessage&) {
    if (Visible()) render_preview();
  });
}

void TRechnungsformular::FormCreate() {
  verrechnungerfolgt = false;
  sales::korrespondenz_vorbereiten(ComboBox2);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  ApplyProgramLook();
}

// The scrolling helper sees the event first. If it returns true the event ends here, otherwise the
// base class decides.
bool TRechnungsformular::eventFilter(QObject* watched, QEvent* event) {
  return sales::vorschau_rollen(ScrollBox1, event) || TForm::eventFilter(watched, event);
}

void TRechnungsformular::FormShow() {
  UpDown1.setValue(C1->getKopien(art_.art));
  // FormHide resets picker_, so each new showing builds its own picker, while a repeated FormShow
  // without hiding keeps the present one.
  if (!picker_) {
    // The picker lives while the form shows.
    if (art_.lieferung) {
      // alp_ owns the picker; picker_ and the global ALP only point to it and must not outlive it.
      alp_ = CreateForm<TALP>();
      picker_ = ALP = alp_.get();
    } else {
      arp_ = CreateForm<TARP>();
      picker_ = ARP = arp_.get();
    }
    if (Sizes != nullptr) Sizes->sset(*picker_);
  }
  meldung = false;
  show_texts();
  // From here on changes to the controls draw nothing, because the record, options and texts do
  // not yet fit together. The single render_preview further down shows the finished state.
  printsperre = true;
  fill_choice();
  if (is_new())
    start_new();
  else
    load_existing(ComboBox1.currentText().toInt());
  printsperre = false;
  fill_picker();
  verrechnungoriginal = 0;
  if (is_new()) read_overpayments();
  render_preview();
  enable_buttons();
  // Posted rather than called, so drucke runs from the message queue after this method has
  // returned and the form is fully set up.
  if (serie() > 0) PostMessage(this, kDrucke);
}

void TRechnungsformular::FormHide() {
  if (picker_) {
    // The size must be stored while the picker still exists. The plain pointers are cleared before
    // the owners are reset, so none is left pointing to a destroyed form.
    if (Sizes != nullptr) Sizes->sstore(*picker_);
    ALP = nullptr;
    ARP = nullptr;
    picker_ = nullptr;
    alp_.reset();
    arp_.reset();
  }
  if (B1 != nullptr) {
    cancel_insert(B1->VKRECH);
    cancel_insert(B1->VKLIEF);
  }
}

// For a return, that is Retoure of 1 or more, the reference in Edit3 takes the place of the three
// text choices. Label4 stays visible and only changes its caption. The control of this form kind,
// CheckBox10 or BitBtn2, is hidden as well.
void TRechnungsformular::show_texts() {
  const bool retoure = B1->VK.FieldByName("Retoure").AsInteger() >= 1;
  Label4.setText(QString::fromUtf8(retoure ? "Referenz" : "Eröffnungstext"));
  for (QWidget* w : std::initializer_list<QWidget*>{&DBComboBox1, &DBComboBox2, &DBComboBox3, &Label1, &Label6})
    w->setVisible(!retoure);
  (art_.lieferung ? static_cast<QWidget&>(CheckBox10) : BitBtn2).setVisible(!retoure);
  Edit3.setVisible(retoure);
  if (retoure) sales::ruecksendung_referenz_zeigen(Edit3, B1->VK.FieldByName("Retoure").AsInteger());
  sales::textlisten_fuellen(DBComboBox1, DBComboBox2, DBComboBox3, Eroeffnungstexte, Schlusstexte, Anlagetexte);
}

// The entry for a new invoice goes in first, and only if neuevorhanden is set, so selecting index
// 0 prefers it over the stored invoices.
void TRechnungsformular::fill_choice() {
  bool bestaetigen = false, liefern = false;
  const int vg = B1->VK.FieldByName("Nr").AsInteger();
  C1->VKneueVorhanden(vg, bestaetigen, liefern, neuevorhanden);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& rech = B1->VKRECH;
  // The same value at both ends limits the loop to the invoices of this operation. CancelRange
  // must follow, or later users of the shared table would see only these records.
  rech.SetRange({TVariant(vg)}, {TVariant(vg)});
  for (rech.First(); !rech.Eof(); rech.Next())
    ComboBox1.addItem(QString::number(rech.FieldByName("Nr").AsInteger() + offset(kArtRechnung)));
  rech.CancelRange();
  ComboBox1.setCurrentIndex(0);
  choice_ = ComboBox1.currentText();
}

// Stored numbers are raw and the user sees them with the offset of their kind added. With an
// offset of 1000, stored number 12 shows as 1012, and load_existing subtracts 1000 again to find
// it.
int TRechnungsformular::offset(int art) const { return C1->getOffset(art); }
int TRechnungsformular::shown_invoice() const { return B1->VKRECH.FieldByName("Nr").AsInteger() + offset(kArtRechnung); }
int TRechnungsformular::shown_delivery() const { return B1->VKLIEF.FieldByName("Nr").AsInteger() + offset(kArtLieferung); }
int TRechnungsformular::shown_operation() const { return B1->VK.FieldByName("Nr").AsInteger() + offset(kArtVorgang); }

// Takes the number as shown, not as stored. If the operation has no such invoice it returns early
// and leaves mode, options and records unchanged.
void TRechnungsformular::load_existing(int shown) {
  const int vg = B1->VK.FieldByName("Nr").AsInteger();
  TVDRTable& rech = B1->VKRECH;
  if (!rech.FindKey({TVariant(vg), TVariant(shown - offset(kArtRechnung))})) return;
  // One field packs two values: the remainder by 256 is the letterhead mode, the quotient the
  // language. For example 515 = 2 * 256 + 3 gives mode 3 and language 2.
  const int formular = rech.FieldByName("Formular").AsInteger();
  press_mode(formular % 256);
  select_language(formular / 256);
  set_options(rech.FieldByName("Positionen").AsInteger());
  rech.Edit();
  show_text_choices();
  if (art_.lieferung && B1->VKLIEF.FindKey({TVariant(vg), TVariant(C1->VKgetLiefFromRech(vg, rech.FieldByName("Nr").AsInteger()))}))
    B1->VKLIEF.Edit();
}

// Fills a new record from the defaults of this form kind. The record stays in insert state;
// FormHide or choosing another entry cancels it if it has not been posted by then.
void TRechnungsformular::start_new() {
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, ignored = 0;
  C1->getStandard(art_.art, eroeffnung, schluss, anlage, positionen, formular, kopien, ignored);
  press_mode(formular);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  set_options(positionen);
  const int vg = B1->VK.FieldByName("Nr").AsInteger();
  // Inserts left from an earlier start are dropped before the next Append, so they are neither
  // posted nor kept beside the new ones.
  cancel_insert(B1->VKRECH);
  cancel_insert(B1->VKLIEF);
  TVDRTable& rech = B1->VKRECH;
  rech.Append();
  rech.FieldByName("Vorgang").SetAsInteger(vg);
  rech.FieldByName("Nr").SetAsInteger(C1->VKGetNextNr("Rechnung", 0));
  rech.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
  rech.FieldByName("Schluss").SetAsInteger(schluss);
  rech.FieldByName("Anlage").SetAsInteger(anlage);
  show_text_choices();
  if (!art_.lieferung) return;
  // A new invoice always notes a delivery of its own: reusing an earlier
  // delivery note would overwrite its date and book into its number.
  TVDRTable& lief = B1->VKLIEF;
  lief.Append();
  lief.FieldByName("Vorgang").SetAsInteger(vg);
  lief.FieldByName("Nr").SetAsInteger(C1->VKGetNextNr("Lieferung", 0));
}

void TRechnungsformular::read_overpayments() {
  const auto query = data::company_query("SELECT sum(ueberzahlung) FROM vkzst WHERE (kunde=" +
                                         IntToStr(B1->VK.FieldByName("Kunde").AsInteger()) + ")");
  query->Open();
  // An SQL sum over no rows yields one row holding NULL, so the null test is needed besides Eof;
  // both cases count as 0.
  verrechnungoriginal = query->Eof() || query->Fields()[0].IsNull() ? 0 : query->Fields()[0].AsFloat();
}

// A stored invoice can always be output, a new one only once positions are chosen. Positions can
// be picked only for a new invoice.
void TRechnungsformular::enable_buttons() {
  bool enabled = !is_new();
  if (is_new()) enabled = positions_chosen();
  BitBtn20.setEnabled(enabled);
  sales::email_freigeben(BitBtn1, enabled);
  BitBtn2.setEnabled(is_new());
}

void TRechnungsformular::fill_picker() {
  if (!picker_) return;
  const int vg = B1->VK.FieldByName("Nr").AsInteger();
  // Both fillers give the first column's width first.
  if (art_.lieferung)
    C1->VKmakeLieferbarListe(*picker_, vg, picker_->tab1, picker_->tab2);
  else
    C1->VKmakeBerechenbarListe(*picker_, vg, picker_->tab1, picker_->tab2);
}

void TRechnungsformular::open_picker() {
  if (!picker_) return;
  // Covers the left panel and half the form's width: with a panel of 200 and a form of 1000 the
  // picker is 700 wide.
  picker_->SetBounds(Left(), Top(), Panel4.width() + Width() / 2, Height());
  // Returns only when the picker is closed, so the redraw and the button states below use the
  // final selection. They run however the picker was closed.
  picker_->ShowModal();
  render_preview();
  enable_buttons();
}

// Switches to the document entered or chosen. The overpayment sum is reset first and read again
// only for a new invoice. Text that is neither the entry for a new one nor a number leaves records
// and preview as they are.
void TRechnungsformular::ComboBox1Exit() {
  verrechnungerfolgt = false;
  verrechnungoriginal = 0;
  const QString text = ComboBox1.currentText();
  choice_ = text;
  if (text == kNeu) read_overpayments();
  bool number = false;
  const int shown = text.toInt(&number);
  if (!number && text != kNeu) return;
  printsperre = true;
  // The unposted invoice and its delivery are dropped together before another document is opened;
  // an invoice open for editing does not pass through here.
  if (B1->VKRECH.State() == dsInsert) {
    B1->VKRECH.Cancel();
    cancel_insert(B1->VKLIEF);
  }
  if (text == kNeu)
    start_new();
  else
    load_existing(shown);
  fill_picker();
  printsperre = false;
  render_preview();
  enable_buttons();
}

void TRechnungsformular::show_text_choices() {
  sales::texte_zeigen(DBComboBox1, DBComboBox2, DBComboBox3, B1->VKRECH);
}

// The record stores the number of the text, not its wording, so the chosen wording is first looked
// up through getTextNr.
void TRechnungsformular::choose_text(QComboBox& box, const char* field) {
  TVDRTable& rech = B1->VKRECH;
  edit(rech);
  rech.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
  if (!printsperre) render_preview();
}

void TRechnungsformular::set_options(int positionen) {
  sales::optionen_setzen(*this, optionen(art_.lieferung), positionen);
}

int TRechnungsformular::options() const { return sales::optionswort(*this, optionen(art_.lieferung)); }

// The mode is read from the first two buttons alone, while press_mode is handed all three.
int TRechnungsformular::mode() const { return sales::briefkopf_modus(SpeedButton1, SpeedButton2); }

void TRechnungsformular::press_mode(int m) { sales::briefkopf_druecken(SpeedButton1, SpeedButton2, SpeedButton3, m); }

void TRechnungsformular::select_language(int index) { spr = sales::sprache_waehlen(ComboBox2, index); }

void TRechnungsformular::render(TDestination destination) {
  RW.Destination = destination;
  dokument(numkopie_);
  // The page count is read only after dokument has run, since that call produces the pages.
  render_pages_ = RW.PageTotal();
  // Lowering the maximum can change the current page: at page 4 of a document that now has 2, the
  // box jumps to 2. Without the blocker that would emit valueChanged and start another render
  // inside this one.
  const QSignalBlocker quiet(UpDown2);
  UpDown2.setMaximum(std::max(1, render_pages_));
  // Back to the preview, so that a print or mail destination does not carry over to later use of
  // RW.
  RW.Destination = dPreview;
}

void TRechnungsformular::BitBtn1Click() { output(ausgabe::email); }
void TRechnungsformular::BitBtn20Click() { output(ausgabe::drucken); }

// Without a picker nothing counts as chosen, so callers need no null test of their own.
bool TRechnungsformular::positions_chosen() const { return picker_ && !picker_->selected().empty(); }

// Carries out one operation of the series: kind 1 prints, kind 2 mails and then prints, and other
// values do nothing. The check for empty invoices applies only to new ones, as a stored invoice
// needs no selection.
void TRechnungsformular::drucke() {
  if (serie() > 0 && is_new() && !positions_chosen()) {
    // Nothing delivered to bill: the invoice would be empty, yet booked and
    // printed. OK lets the run go on to the next operation.
    serienzeile("Vorgang " + IntToStr(shown_operation()) + ": nichts zu berechnen, keine Rechnung erstellt");
    SetModalResult(mrOk);
    return;
  }
  switch (serie()) {
    case 1:
      output(ausgabe::drucken);
      break;
    case 2: {
      // The print is the document just mailed, again: with stock short the
      // choice would still offer a new one, which would print empty and
      // book a second time.
      const int gemailt = shown_invoice();
      output(ausgabe::email);
      aktrechnung(gemailt);
      output(ausgabe::drucken);
      break;
    }
    default:
      break;
  }
}

// Rebuilds the choice and opens the invoice with the given shown number. It draws nothing itself;
// in drucke the output follows directly.
void TRechnungsformular::aktrechnung(int shown) {
  printsperre = true;
  fill_choice();
  // findText matches the whole entry by default, so 12 does not find 120. If the number is
  // missing, the first entry set by fill_choice stays selected.
  if (const int at = ComboBox1.findText(QString::number(shown)); at >= 0) {
    ComboBox1.setCurrentIndex(at);
    choice_ = ComboBox1.currentText();
  }
  // The entry for a new invoice is not a number and has no stored record to load, so it is left
  // out here.
  if (!is_new()) load_existing(ComboBox1.currentText().toInt());
  printsperre = false;
}
