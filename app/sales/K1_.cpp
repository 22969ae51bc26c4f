/*
 * Keeps the form, the current row of B1->VKLIEF and the preview in step. Showing the form fills
 * the list of notes, then appends a row for a new note or opens a stored one for editing; later
 * changes of choice, text, option, language or page lead back to a redraw. printsperre is raised
 * while the controls are filled from a row, so that the handlers which test it do not draw a
 * half-loaded note. A row still in insert state is cancelled before another is loaded and when the
 * form hides.
 */
#include "app/sales/K1_.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/sales/Belegformular.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

// is_new() compares the list's text with the same literal, so the two must stay equal.
constexpr const char* kNeu = "neu";
constexpr int kSpracheVorgabe = 58;
constexpr int kMaxKopien = 10;

// The option word's bits; 64, 128 and 256 belong to no box of this form.
using option_bit = sales::option_bit<TK1>;
// One table serves the click handlers, the reading and the writing of the option word, so a box
// missing here would neither redraw the preview nor be kept. The word 513, for example, is 512 + 1
// and stands for CheckBox10 and CheckBox1.
constexpr option_bit kOptionen[] = {{&TK1::CheckBox1, 1},    {&TK1::CheckBox2, 2},     {&TK1::CheckBox3, 4},
                                    {&TK1::CheckBox4, 8},    {&TK1::CheckBox5, 16},    {&TK1::CheckBox6, 32},
                                    {&TK1::CheckBox10, 512}, {&TK1::CheckBox11, 1024}, {&TK1::CheckBox12, 2048}};

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// A row in edit state is left alone; only a row that was never posted is dropped.
void cancel_insert(TDataSet& table) {
  if (table.State() == dsInsert) table.Cancel();
}

int vorgang() { return B1->VK.FieldByName("Nr").AsInteger(); }
bool retoure() { return B1->VK.FieldByName("Retoure").AsInteger() >= 1; }

}  // namespace

// Panel4 is declared before the controls it parents. Members are destroyed in reverse order, so
// each control has left the panel before the panel would delete its remaining children.
TK1::TK1()
    : Panel4(this),
      Label2(&Panel4),
      ComboBox1(&Panel4),
      Label4(&Panel4),
      Label6(&Panel4),
      Label1(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      Edit3(&Panel4),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox12(&Panel4),
      CheckBox10(&Panel4),
      CheckBox11(&Panel4),
      BitBtn2(&Panel4),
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

// A QScrollArea deletes the widget it holds, but RW is a member of this form, so it is taken out
// first.
TK1::~TK1() { ScrollBox1.takeWidget(); }

void TK1::build() {
  SetName("K1");
  SetCaption("Lieferung");
  SetClientSize(1000, 760);
  Label2.setText("Lieferung");
  Label2.setBuddy(&ComboBox1);
  // Editable, so a note number can also be typed; ComboBox1Exit therefore has to cope with
  // arbitrary text.
  ComboBox1.setEditable(true);
  sales::briefkopf_knoepfe_einrichten(SpeedButton1, SpeedButton2, SpeedButton3);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."}, {&CheckBox2, "Artikelnummer"}, {&CheckBox3, "Anzahl"},
      {&CheckBox4, "Einheit"},      {&CheckBox5, "Bezeichnung"},   {&CheckBox6, "Beschreibung"},
      {&CheckBox12, "Preise"},      {&CheckBox11, "Stempel und Unterschrift"},
      {&CheckBox10, "nachzuliefernde Pos. aufführen"}};
  for (const auto& [box, caption] : boxes) {
    box->setText(QString::fromUtf8(caption));
    box->setChecked(true);
  }
  sales::beschriften({{&Label4, "Eröffnungstext", &DBComboBox1},
                      {&Label6, "Schlußtext", &DBComboBox2},
                      {&Label1, "Anlage", &DBComboBox3},
                      {&Label7, "Kopien", &UpDown1}});
  Edit3.setVisible(false);
  BitBtn2.setText(QString::fromUtf8("Lieferpositionen auswählen..."));
  sales::ausgabe_einrichten(UpDown1, kMaxKopien, BitBtn20, BitBtn1, UpDown2, RW, ScrollBox1);

  auto* column = new QVBoxLayout(&Panel4);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) row->addWidget(b);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label2, &ComboBox1, &Label4, &DBComboBox1, &Edit3, &Label6,
                                                    &DBComboBox2, &Label1, &DBComboBox3})
    column->addWidget(w);
  column->addLayout(row);
  for (QWidget* w : std::initializer_list<QWidget*>{&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5,
                                                    &CheckBox6, &CheckBox12, &CheckBox11, &CheckBox10, &BitBtn2,
                                                    &Label7, &UpDown1, &BitBtn20, &BitBtn1, &UpDown2})
    column->addWidget(w);
  column->addStretch();
  sales::neben_vorschau(*this, Panel4, ComboBox2, ScrollBox1);
  installEventFilter(this);
}

void TK1::connect_controls() {
  // Qt does not support exceptions that leave a slot, hence the wrapper around each handler. The
  // handler is captured by value because the connection outlives this function.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // Letterhead buttons render also while a note loads.
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // Connected to clicked, which setChecked does not emit: checking a box from code causes no
  // redraw.
  for (const option_bit& option : kOptionen)
    connect(&(this->*option.box), &QCheckBox::clicked, this, guarded([this] {
              if (!printsperre) render_preview();
            }));
  connect(&Edit3, &QLineEdit::editingFinished, this, guarded([this] {
            if (!printsperre) render_preview();
          }));
  // Passed as a function because the connection is made once, while the operation that VK stands
  // on can change between showings.
  sales::ruecksendung_referenz_verbinden(*this, Edit3, [this] { return B1->VK.FieldByName("Retoure").AsInteger(); });
  sales::textwahl_verbinden(*this, DBComboBox1, DBComboBox2, DBComboBox3,
                            [this](QComboBox& box, const char* field) { choose_text(box, field); });
  sales::sprachwahl_verbinden(*this, ComboBox2, spr, printsperre, [this] { render_preview(); });
  sales::belegwahl_verbinden(*this, ComboBox1, choice_, [this] { ComboBox1Exit(); });
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      // With three rendered pages, page 3 is drawn and page 4 is ignored.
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
  // A hidden form can ignore the request, since FormShow renders anyway.
  OnMessage(kNeuAnzeigen, [this](TMessage&) {
    if (Visible()) render_preview();
  });
}

void TK1::FormCreate() {
  sales::korrespondenz_vorbereiten(ComboBox2);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  ApplyProgramLook();
}

// An event that the preview's scrolling has consumed goes no further; the others take the form's
// usual way.
bool TK1::eventFilter(QObject* watched, QEvent* event) {
  return sales::vorschau_rollen(ScrollBox1, event) || TForm::eventFilter(watched, event);
}

void TK1::FormShow() {
  UpDown1.setValue(C1->getKopien(kArtLieferung));
  // The picker lives from one showing to the hiding that follows. ALP is a second, non-owning
  // pointer to the same form.
  if (!alp_) {
    alp_ = CreateForm<TALP>();
    ALP = alp_.get();
    if (Sizes != nullptr) Sizes->sset(*alp_);
  }
  meldung = false;
  show_texts();
  // Held until the row, the options and the texts belong together; the first drawing is the
  // explicit one below.
  printsperre = true;
  fill_choice();
  // fill_choice has selected the first entry, which is "neu" if the operation still has something
  // to deliver. An empty text converts to 0, and load_existing returns early when it finds no such
  // row.
  if (is_new())
    start_new();
  else
    load_existing(ComboBox1.currentText().toInt());
  printsperre = false;
  // The picker comes before the preview, because a new note takes its quantities from what is
  // selected there.
  fill_picker();
  render_preview();
  enable_buttons();
  // Posted and not called, so that the series run begins only after this method has finished.
  if (A1_form != nullptr && A1_form->serienauftrag_art == 1) PostMessage(this, kDrucke);
}

// Hiding drops a new note that was never posted. ALP is cleared before the picker is destroyed, so
// the global pointer never refers to a dead form.
void TK1::FormHide() {
  if (B1 != nullptr) cancel_insert(B1->VKLIEF);
  if (alp_) {
    if (Sizes != nullptr) Sizes->sstore(*alp_);
    ALP = nullptr;
    alp_.reset();
  }
}

void TK1::show_texts() {
  const bool r = retoure();
  Label4.setText(QString::fromUtf8(r ? "Referenz" : "Eröffnungstext"));
  for (QWidget* w : std::initializer_list<QWidget*>{&DBComboBox1, &DBComboBox2, &DBComboBox3, &Label1, &Label6,
                                                    &BitBtn2, &CheckBox10})
    w->setVisible(!r);
  Edit3.setVisible(r);
  // Cleared first, so that the reference of an earlier return does not stay in the field.
  Edit3.clear();
  if (r) sales::ruecksendung_referenz_zeigen(Edit3, B1->VK.FieldByName("Retoure").AsInteger());
  sales::textlisten_fuellen(DBComboBox1, DBComboBox2, DBComboBox3, Eroeffnungstexte, Schlusstexte, Anlagetexte);
}

void TK1::fill_choice() {
  bool bestaetigen = false, rechnen = false;
  const int vg = vorgang();
  // Only neuevorhanden is used here; the other two results are discarded.
  C1->VKneueVorhanden(vg, bestaetigen, neuevorhanden, rechnen);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& lief = B1->VKLIEF;
  // The range narrows the table to this operation's notes. It is lifted after the loop, so that
  // later key searches see the whole table again.
  lief.SetRange({TVariant(vg)}, {TVariant(vg)});
  for (lief.First(); !lief.Eof(); lief.Next())
    ComboBox1.addItem(QString::number(lief.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)));
  lief.CancelRange();
  ComboBox1.setCurrentIndex(0);
  choice_ = ComboBox1.currentText();
}

void TK1::load_existing(int shown) {
  TVDRTable& lief = B1->VKLIEF;
  // The list shows the number with the offset added, the key holds it without: with an offset of
  // 1000, the entry 1007 is row 7. If the row is missing, the controls stay as they were.
  if (!lief.FindKey({TVariant(vorgang()), TVariant(shown - C1->getOffset(kArtLieferung))})) return;
  // One number packs two choices, the letterhead mode in the low byte and the language above it:
  // 515 is 2 * 256 + 3, so mode 3 and language 2.
  const int formular = lief.FieldByName("Formular").AsInteger();
  press_mode(formular % 256);
  select_language(formular / 256);
  set_options(lief.FieldByName("Positionen").AsInteger());
  lief.Edit();
  show_text_choices();
}

void TK1::start_new() {
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kArtLieferung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // Here formular is used as the mode alone; the language comes from the settings and not from a
  // packed value as in load_existing.
  press_mode(formular);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  set_options(positionen);
  TVDRTable& lief = B1->VKLIEF;
  // TDataSet posts a pending change before it appends, so an abandoned note has to be cancelled
  // first or it would be stored.
  cancel_insert(lief);
  lief.Append();
  lief.FieldByName("Vorgang").SetAsInteger(vorgang());
  lief.FieldByName("Nr").SetAsInteger(C1->VKGetNextNr("Lieferung", 0));
  lief.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
  lief.FieldByName("Schluss").SetAsInteger(schluss);
  lief.FieldByName("Anlage").SetAsInteger(anlage);
  show_text_choices();
}

void TK1::fill_picker() {
  if (alp_) C1->VKmakeLieferbarListe(*alp_, vorgang(), alp_->tab1, alp_->tab2);
}

void TK1::open_picker() {
  if (!alp_) return;
  // The picker covers the option column: one side of the window frame plus the panel. With an
  // outer width of 1016, a client width of 1000 and a panel of 300 that is 8 + 300 = 308.
  alp_->SetBounds(Left(), Top(), (Width() - ClientWidth()) / 2 + Panel4.width(), Height());
  alp_->ShowModal();
  // Drawn again however the picker was closed, as its result is not looked at.
  render_preview();
}

void TK1::enable_buttons() {
  BitBtn20.setEnabled(true);
  sales::email_freigeben(BitBtn1, true);
  // The quantities of a stored note are settled, so the picker is offered only for a new one.
  BitBtn2.setEnabled(is_new());
}

void TK1::ComboBox1Exit() {
  const QString text = ComboBox1.currentText();
  // Remembered before the text is checked, so that unusable input counts as read too.
  choice_ = text;
  bool number = false;
  const int shown = text.toInt(&number);
  // Text such as "abc" changes nothing: the current row and its preview stay.
  if (!number && text != kNeu) return;
  BitBtn2.setEnabled(text == kNeu);
  printsperre = true;
  // The pending row goes before the search for another one, which would otherwise start from an
  // unfinished insert.
  cancel_insert(B1->VKLIEF);
  if (text == kNeu)
    start_new();
  else
    load_existing(shown);
  fill_picker();
  printsperre = false;
  render_preview();
  enable_buttons();
}

void TK1::show_text_choices() { sales::texte_zeigen(DBComboBox1, DBComboBox2, DBComboBox3, B1->VKLIEF); }

void TK1::choose_text(QComboBox& box, const char* field) {
  TVDRTable& lief = B1->VKLIEF;
  // A field can be written only in edit or insert state; a new note is already in insert state and
  // must stay there.
  if (!editing(lief)) lief.Edit();
  lief.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
  if (!printsperre) render_preview();
}

void TK1::set_options(int positionen) { sales::optionen_setzen(*this, kOptionen, positionen); }

int TK1::options() const { return sales::optionswort(*this, kOptionen); }

// One of the exclusive buttons is always down, the standard one at first.
int TK1::mode() const { return sales::briefkopf_modus(SpeedButton1, SpeedButton2); }

void TK1::press_mode(int m) { sales::briefkopf_druecken(SpeedButton1, SpeedButton2, SpeedButton3, m); }

void TK1::select_language(int index) { spr = sales::sprache_waehlen(ComboBox2, index); }

void TK1::render(TDestination destination) {
  // printlieferschein takes its target from RW, so the destination is set before the call and
  // returned to the preview after it.
  RW.Destination = destination;
  printlieferschein();
  RW.Destination = dPreview;
}
