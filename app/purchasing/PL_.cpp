/*
 * Runs the entry, preview and printing of stock vouchers, with one form serving several voucher
 * kinds. The kind picks the header table in B1, the caption and the visible fields, while the
 * lines are typed into two working tables of PLDataModule, the second one for conversions.
 * FormCreate binds the line grids, setze_art sets the kind, and FormShow then empties the lines
 * and appends a new header. Leaving a line field sends a message that posts the pending line once
 * the focus has moved. The voucher is stored through speichern before the form moves to another
 * voucher, shows the preview or closes. Preview and paper share printpl, and RW.Destination
 * decides between them.
 */
#include "app/purchasing/PL_.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/TR_.h"
#include "app/purchasing/PLArten.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/HeldOutput.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace purchasing {

// Looks the kind up in the table of voucher kinds. An unknown number yields the first entry, so
// callers get a usable reference without checking it.
const lagerbeleg_art& lagerbeleg(int art) {
  for (const lagerbeleg_art& a : lagerbeleg_arten)
    if (a.art == art) return a;
  return lagerbeleg_arten[0];
}

}  // namespace purchasing

namespace {

constexpr int kKorrespondenzdrucker = 1;
constexpr const char* kNichtGedruckt = "Der Beleg wurde nicht gedruckt: ";
// Upper end of the copies box; its lower end is 0.
constexpr int kMaxKopien = 10;
// Height of a line row in pixels. The resize handling divides the grid's height by the same
// number, so row height and row count stay in step.
constexpr int kZeilenhoehe = 21;
constexpr int kEtikettendruck = 93, kErsterEtikettenteil = 21;
// The widest date the date field must show whole, and the room of the
// field's frame and margins beside its text.
constexpr const char* kBreitestesDatum = "88.88.8888";
constexpr int kFeldrand = 14;

// True for a changed line and for a newly appended one. It is asked before Post and Cancel, which
// need a pending line, and before Edit, so that a line already being edited or inserted stays as
// it is.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// The flag "second" means the same throughout: false is the upper grid with TMP_PL, true the lower
// grid with TMP_PL2. PLDataModule must exist, as the reference is taken without a check.
TVDRTable& lines(bool second) { return second ? PLDataModule->TMP_PL2 : PLDataModule->TMP_PL; }

}  // namespace

// The line fields are created on the panels of the two grids, so the grids must be declared before
// them in the class: C++ constructs members in the order of declaration, not in the order of this
// list. RW starts without a parent and is placed in ScrollBox1 by build. Data sources follow
// later, in FormCreate.
TPL::TPL()
    : Label1(this),
      Label2(this),
      Label3(this),
      Label4(this),
      Label5(this),
      DBEdit1(this),
      DBEdit2(this),
      DBEdit8(this),
      DBEdit14(this),
      DBEdit15(this),
      BitBtn8(this),
      BitBtn12(this),
      BitBtn21(this),
      BitBtn29(this),
      BitBtn36(this),
      HeaderControl1(this),
      DBCtrlGrid1(this),
      DBCtrlGrid2(this),
      DBEdit3(&DBCtrlGrid1.Panel()),
      DBEdit4(&DBCtrlGrid1.Panel()),
      DBEdit5(&DBCtrlGrid1.Panel()),
      DBEdit6(&DBCtrlGrid1.Panel()),
      DBEdit7(&DBCtrlGrid1.Panel()),
      DBEdit9(&DBCtrlGrid2.Panel()),
      DBEdit10(&DBCtrlGrid2.Panel()),
      DBEdit11(&DBCtrlGrid2.Panel()),
      DBEdit12(&DBCtrlGrid2.Panel()),
      DBEdit13(&DBCtrlGrid2.Panel()),
      ScrollBox1(this),
      RW(nullptr),
      CheckBox11(this),
      Label6(this),
      Label8(this),
      StaticText1(this),
      StaticText2(this),
      StaticText3(this),
      StaticText4(this),
      DBNavigator2(this),
      DBNavigator3(this),
      BitBtn4(this),
      BitBtn5(this),
      BitBtn1(this),
      BitBtn2(this),
      BitBtn3(this),
      Label7(this),
      UpDown1(this),
      SpeedButton1(this),
      SpeedButton2(this),
      SpeedButton3(this) {
  build();
  connect_controls();
  install_line_fields();
}

TPL::~TPL() {
  // A line field with the focus leaves with the form; its leaving would
  // repaint the header and refresh the lines of a form half gone.
  DetachFromControls();
  // Cleared only while it still points here, so that another form that has registered itself
  // meanwhile keeps the pointer.
  if (PL == this) PL = nullptr;
}

// Sets texts, limits and layouts that do not depend on the voucher kind. What differs by kind is
// left to FormShow and set_entry_mode.
void TPL::build() {
  SetName("PL");
  SetCaption("Produktion -> Lager");
  SetClientSize(760, 520);
  const std::tuple<QLabel*, const char*, QWidget*> labels[] = {{&Label1, "Nr.", &DBEdit1},
                                                               {&Label2, "Datum", &DBEdit2},
                                                               {&Label3, "Kostenstelle", &DBEdit8},
                                                               {&Label4, "FiBu-Konto", &DBEdit14},
                                                               {&Label5, "Kunde", &DBEdit15},
                                                               {&Label7, "Kopien", &UpDown1}};
  for (const auto& [label, text, buddy] : labels) {
    label->setText(QString::fromUtf8(text));
    label->setBuddy(buddy);
  }
  // The number is shown but not typed, so the keyboard passes over it.
  DBEdit1.setFocusPolicy(Qt::NoFocus);
  DBEdit1.SetReadOnly(true);
  BitBtn8.setText("<");
  BitBtn12.setText(">");
  BitBtn21.setText(">|");
  BitBtn29.setText("Neu");
  BitBtn36.setText(QString::fromUtf8("Löschen"));

  auto* heads = new QHBoxLayout(&HeaderControl1);
  heads->setContentsMargins(0, 0, 0, 0);
  heads->setSpacing(0);
  // These widths serve the heads and the line fields below them, which keeps the columns aligned:
  // "Einheit" starts at 100 + 50 = 150 pixels in both.
  const std::pair<const char*, int> sections[] = {
      {"Artikel", 100}, {"Anzahl", 50}, {"Einheit", 50}, {"Bezeichnung", 180}, {"Stückkosten", 112}};
  for (size_t i = 0; i < sections_.size(); ++i) {
    const auto& [text, width] = sections[i];
    auto* head = new QLabel(QString::fromUtf8(text), &HeaderControl1);
    // The index is the column number that eventFilter hands to kopf_klick and that kopf_zeichnen
    // uses. A changed column order must be carried through there as well.
    sections_[i] = head;
    // A QLabel has no click signal, so the press on a head is caught in eventFilter.
    head->installEventFilter(this);
    head->setAlignment(Qt::AlignCenter);
    head->setFrameShape(QFrame::Panel);
    head->setFixedWidth(width);
    heads->addWidget(head);
  }
  heads->addStretch();
  const std::pair<TDBCtrlGrid*, std::array<TDBEdit*, 5>> grids[] = {
      {&DBCtrlGrid1, {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7}},
      {&DBCtrlGrid2, {&DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit13}}};
  // In the order of the heads: one index links head, width, table field and edit in both grids.
  const char* const fields[] = {"Artikel", "Anzahl", "Einheit", "Bezeichnung", "Preis"};
  for (const auto& [grid, edits] : grids) {
    grid->SetPanelHeight(kZeilenhoehe);
    // A starting value; the first resize replaces it with the number of rows that fit.
    grid->SetRowCount(7);
    auto* row = new QHBoxLayout(&grid->Panel());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < edits.size(); ++i) {
      edits[i]->SetDataField(fields[i]);
      edits[i]->setFixedWidth(sections[i].second);
      row->addWidget(edits[i]);
    }
    row->addStretch();
    // Unit and description can't be typed. For the same reason zeilenfeld leaves these columns
    // out.
    edits[2]->SetReadOnly(true);
    edits[3]->SetReadOnly(true);
  }
  for (TDBNavigator* navigator : {&DBNavigator2, &DBNavigator3})
    navigator->SetVisibleButtons(NavButton(nbInsert) | NavButton(nbDelete));
  Label6.setText("Wert");
  Label8.setText("Wert");
  StaticText3.setText("<- aus");
  StaticText4.setText("<- wird");
  BitBtn4.setText("SNR...");
  BitBtn5.setText("SNR...");
  // Stays hidden and carries the kStempel bit, which FormShow takes from the defaults of the
  // voucher kind.
  CheckBox11.setVisible(false);
  BitBtn1.setText("OK");
  BitBtn1.setDefault(true);
  BitBtn2.setText("Drucken");
  BitBtn3.setText("Artikeletiketten");
  UpDown1.setRange(0, kMaxKopien);
  UpDown1.setValue(1);
  const std::pair<QToolButton*, const char*> modes[] = {{&SpeedButton1, "Briefbögen verwenden"},
                                                        {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                        {&SpeedButton3, "Standardbriefkopf"}};
  // The running number becomes the button's text and equals the value mode() returns for it: "2"
  // is SpeedButton2. Auto-exclusive buttons under one parent release each other, so a single one
  // is checked.
  int n = 0;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(++n));
  }
  SpeedButton3.setChecked(true);
  // Preview is the resting state of the report. drucken switches to the printer and back again on
  // both ways out.
  RW.Destination = dPreview;
  ScrollBox1.setWidget(&RW);

  auto* header = new QHBoxLayout();
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &DBEdit1, &Label2, &DBEdit2, &Label3, &DBEdit8, &Label4,
                                                    &DBEdit14, &Label5, &DBEdit15, &BitBtn8, &BitBtn12, &BitBtn21,
                                                    &BitBtn29, &BitBtn36})
    header->addWidget(w);
  auto* area = new QVBoxLayout();
  area->addWidget(&HeaderControl1);
  area->addWidget(&DBCtrlGrid1, 1);
  area->addWidget(&DBCtrlGrid2, 1);
  // Shares the area with the grids; set_entry_mode shows either them or the preview.
  area->addWidget(&ScrollBox1, 1);
  auto* side = new QVBoxLayout();
  for (QWidget* w : std::initializer_list<QWidget*>{&StaticText3, &DBNavigator2, &BitBtn4, &Label6, &StaticText1,
                                                    &StaticText4, &DBNavigator3, &BitBtn5})
    side->addWidget(w);
  side->addStretch();
  side->addWidget(&Label8);
  side->addWidget(&StaticText2);
  auto* body = new QHBoxLayout();
  body->addLayout(area, 1);
  body->addLayout(side);
  auto* bottom = new QHBoxLayout();
  for (QWidget* w : std::initializer_list<QWidget*>{&SpeedButton1, &SpeedButton2, &SpeedButton3, &Label7, &UpDown1})
    bottom->addWidget(w);
  bottom->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{&BitBtn3, &BitBtn2, &BitBtn1}) bottom->addWidget(w);
  auto* main = new QVBoxLayout(this);
  main->addLayout(header);
  main->addLayout(body, 1);
  main->addLayout(bottom);
}

void TPL::connect_controls() {
  // The returned function takes no arguments, so it fits clicked(bool) as well as
  // textEdited(QString): Qt drops what a slot does not accept. New handlers should be wrapped the
  // same way, so that their errors reach ui::guarded instead of Qt's event loop.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
  connect(&BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
  connect(&BitBtn4, &QPushButton::clicked, this, guarded([this] { SNRClick(false); }));
  connect(&BitBtn5, &QPushButton::clicked, this, guarded([this] { SNRClick(true); }));
  connect(&BitBtn8, &QPushButton::clicked, this, guarded([this] { BitBtn8Click(); }));
  connect(&BitBtn12, &QPushButton::clicked, this, guarded([this] { BitBtn12Click(); }));
  connect(&BitBtn21, &QPushButton::clicked, this, guarded([this] { BitBtn21Click(); }));
  connect(&BitBtn29, &QPushButton::clicked, this, guarded([this] { BitBtn29Click(); }));
  connect(&BitBtn36, &QPushButton::clicked, this, guarded([this] { BitBtn36Click(); }));
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // "+" of a navigator begins the next line at the end, as "Datensatz
  // hinzufügen" does: a line inserted above the current one would move to
  // the end once posted, away from where it was typed.
  for (auto [navigator, second] : {std::pair{&DBNavigator2, false}, std::pair{&DBNavigator3, true}}) {
    QPushButton& plus = navigator->Button(nbInsert);
    // Takes away the navigator's own reaction. If it stayed connected, one click would insert a
    // line above and append another at the end.
    plus.disconnect(navigator);
    connect(&plus, &QPushButton::clicked, this, [this, second] { ui::guarded([this, second] { DatensatzHinzufuegen(second); }); });
  }
  // textEdited reports typing but not text set by the program, so the values that AnzahlChange and
  // PreisChange write back do not call them again.
  connect(&DBEdit4, &QLineEdit::textEdited, this, guarded([this] { AnzahlChange(false); }));
  connect(&DBEdit10, &QLineEdit::textEdited, this, guarded([this] { AnzahlChange(true); }));
  connect(&DBEdit7, &QLineEdit::textEdited, this, guarded([this] { PreisChange(false); }));
  connect(&DBEdit13, &QLineEdit::textEdited, this, guarded([this] { PreisChange(true); }));
  // A line field left posts its table's pending line once the focus has
  // settled, so that "Wert" counts it; while the form is being opened the
  // messages are ignored. The post moves no focus here, so every leaving
  // of a field by the person posts: a quantity typed and left with Tab
  // counts at once.
  OnMessage(WM_RefreshTMP_PL_Msg, [this](TMessage&) { post_left_line(false); });
  OnMessage(WM_RefreshTMP_PL2_Msg, [this](TMessage&) { post_left_line(true); });
}

// Runs when the message sent on leaving a line field arrives. By then the line may have been
// posted or cancelled by another step, in which case there is nothing to do.
void TPL::post_left_line(bool second) {
  if (openinprocess || PLDataModule == nullptr) return;
  TVDRTable& table = lines(second);
  if (!editing(table)) return;
  // Posting repaints the other rows through the live row's fields, which
  // takes the selection from the field just entered with Tab: what is
  // typed next would be added to its text instead of replacing it.
  auto* entered = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // Remembers whether the field just entered was selected as a whole. An empty field does not
  // count, since its empty selection would equal its text.
  const bool whole = entered != nullptr && !entered->text().isEmpty() && entered->selectedText() == entered->text();
  table.Post();
  // The selection is restored only if the post left the focus where it was; otherwise the text of
  // a field no longer in use would be marked.
  if (whole && QApplication::focusWidget() == entered) entered->selectAll();
}

// Registers the form as PL and ties grids, line fields and navigators to the working tables, so
// PLDataModule must have been created before. The header fields wait for bind_header, because
// their table depends on the kind.
void TPL::FormCreate() {
  PL = this;
  DBCtrlGrid1.SetDataSource(&PLDataModule->TMP_PLsource);
  DBCtrlGrid2.SetDataSource(&PLDataModule->TMP_PL2source);
  for (TDBEdit* e : {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7}) e->SetDataSource(&PLDataModule->TMP_PLsource);
  for (TDBEdit* e : {&DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit13})
    e->SetDataSource(&PLDataModule->TMP_PL2source);
  DBNavigator2.SetDataSource(&PLDataModule->TMP_PLsource);
  DBNavigator3.SetDataSource(&PLDataModule->TMP_PL2source);
  ApplyProgramLook();
  // A header row crowded by the account and customer fields leaves the date whole.
  DBEdit2.setMinimumWidth(DBEdit2.fontMetrics().horizontalAdvance(kBreitestesDatum) + kFeldrand);
}

// Stores the kind in the form's Tag and ends the opening phase, in which post_left_line ignores
// its messages. It belongs before FormShow, which takes table, caption and visible fields from the
// kind.
void TPL::setze_art(int a) {
  SetTag(a);
  openinprocess = false;
}

// The entry of the kind holds a pointer to a member of B1, which is resolved at each call. Code
// using kopf() thus works on the right header table without asking for the kind.
TVDRTable& TPL::kopf() const { return B1->*purchasing::lagerbeleg(art()).kopf; }
int TPL::belegart() const { return purchasing::lagerbeleg(art()).belegart; }
// The stored number counts from the offset of its voucher type: a stored 12 with an offset of 1000
// gives 1012.
int TPL::belegnummer() const { return kopf().FieldByName("Nr").AsInteger() + C1->getOffset(belegart()); }

// The numbers match the order of the buttons in FormShow. 1 is also the answer when no button is
// checked.
int TPL::mode() const {
  if (SpeedButton2.isChecked()) return 2;
  if (SpeedButton3.isChecked()) return 3;
  return 1;
}

// Reads the text on screen instead of the table, so a date just typed already counts. Text that is
// not a date gives the present moment, including the time of day.
TDateTime TPL::datumsfeld() const {
  TDateTime datum = 0;
  return TryStrToDate(DBEdit2.text().toStdString(), datum) ? datum : Now();
}

// Starts a new voucher of the chosen kind: lines left from the last one are removed from both
// tables, a header is appended, and fields and buttons are set to suit the kind.
void TPL::FormShow() {
  C1->getsetprinter(kKorrespondenzdrucker, "");
  TPLDataModule::leeren(PLDataModule->TMP_PL);
  TPLDataModule::leeren(PLDataModule->TMP_PL2);
  const purchasing::lagerbeleg_art& a = purchasing::lagerbeleg(art());
  UpDown1.setValue(C1->getKopien(a.belegart));
  SetCaption(a.caption);
  // Appended before bind_header, so that the header fields show the new record as soon as they are
  // bound.
  kopf().Append();
  bind_header();
  // The same three kinds as in bind_header, which ties the field to "Konto". Change both together,
  // or a visible field is left without data.
  const bool konto = art() == kSchwund || art() == kVerbrauch || art() == kErsatz;
  Label4.setVisible(konto);
  DBEdit14.setVisible(konto);
  Label5.setVisible(art() == kErsatz);
  DBEdit15.setVisible(art() == kErsatz);
  BitBtn3.setVisible(art() == kProduktionLager || umwandlung());
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
  C1->getStandard(a.belegart, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  QToolButton* const buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3};
  // The remainder by 256 selects the letterhead button: 258 gives 2 and checks SpeedButton2. A
  // remainder outside 1 to 3, such as 0, leaves the present choice.
  if (const int m = formular % 256; m >= 1 && m <= 3) buttons[m - 1]->setChecked(true);
  CheckBox11.setChecked((positionen & kStempel) != 0);
  DBEdit1Change();
  set_entry_mode(true);
  // Set near the end, so that a form whose opening failed earlier is not saved by FormHide.
  shown_ = true;
  DBEdit3.setFocus();
}

void TPL::bind_header() {
  // Must name the source that belongs to the table kopf() returns for the same kind, or the fields
  // would show one record while the buttons move another. The last branch takes the remaining
  // kinds, among them kSchwund and kErsatz.
  TDataSource& source = art() == kProduktionLager   ? B1->P_Lsource
                        : art() == kLagerProduktion ? B1->L_Psource
                        : art() == kVerbrauch       ? B1->L_Vsource
                        : art() == kUmwandlung      ? B1->UMWsource
                                                    : B1->L_Ssource;
  const std::pair<TDBEdit*, const char*> fields[] = {{&DBEdit1, "Nr"}, {&DBEdit2, "Datum"}, {&DBEdit8, "KS"}};
  for (const auto& [edit, field] : fields) {
    edit->SetDataSource(&source);
    edit->SetDataField(field);
  }
  if (art() == kSchwund || art() == kVerbrauch || art() == kErsatz) {
    DBEdit14.SetDataSource(&source);
    DBEdit14.SetDataField("Konto");
  }
  if (art() == kErsatz) {
    DBEdit15.SetDataSource(&source);
    DBEdit15.SetDataField("Kunde");
  }
}

// Saves a form closed by a way other than OK. BitBtn1Click has already saved and cleared shown_,
// so the voucher is not stored twice.
void TPL::FormHide() {
  if (!shown_) return;
  shown_ = false;
  speichern();
}

// Switches between typing and preview. vorschau_ keeps the state, and the OK and print buttons act
// differently according to it.
void TPL::set_entry_mode(bool entry) {
  vorschau_ = !entry;
  const bool second = umwandlung();
  HeaderControl1.setVisible(entry);
  DBCtrlGrid1.setVisible(entry);
  DBNavigator2.setVisible(entry);
  StaticText2.setVisible(entry);
  Label8.setVisible(entry);
  // What belongs to the second table appears during entry of a conversion and is hidden for the
  // other kinds and in the preview.
  for (QWidget* w : std::initializer_list<QWidget*>{&DBCtrlGrid2, &DBNavigator3, &BitBtn5, &StaticText1, &Label6,
                                                    &StaticText3, &StaticText4})
    w->setVisible(entry && second);
  for (QWidget* w : std::initializer_list<QWidget*>{&SpeedButton1, &SpeedButton2, &SpeedButton3, &Label7, &UpDown1,
                                                    &ScrollBox1})
    w->setVisible(!entry);
}

// The destination is set before printpl runs, as it decides whether the voucher goes to the screen
// or to paper.
void TPL::render_preview() {
  RW.Destination = dPreview;
  printpl();
}

void TPL::werte_zeigen() {
  if (PLDataModule == nullptr) return;
  // The date of the current line goes with the sum into formfloat; a line without a date counts as
  // today's.
  const auto at = [](TVDRTable& table) {
    const TField& datum = table.FieldByName("Datum");
    return datum.IsNull() ? Date() : datum.AsDateTime();
  };
  TVDRTable& pl = PLDataModule->TMP_PL;
  TVDRTable& pl2 = PLDataModule->TMP_PL2;
  // StaticText2 is the total visible for all kinds. In a conversion it belongs to the second table
  // and StaticText1 shows the first; otherwise it shows TMP_PL.
  if (umwandlung()) {
    StaticText1.setText(QString::fromStdString(formfloat(getsum("TMP_PL", false), at(pl))));
    StaticText2.setText(QString::fromStdString(formfloat(getsum("TMP_PL2", false), at(pl2))));
  } else {
    StaticText2.setText(QString::fromStdString(formfloat(getsum("TMP_PL", false), at(pl))));
  }
}

void TPL::empty(entered_lines table) {
  TPLDataModule::leeren(table == entered_lines::TMP_PL ? PLDataModule->TMP_PL : PLDataModule->TMP_PL2);
}

mainwindow::picker_caller::target TPL::active_target() const {
  // This is the form's own focus widget, not the application's: it stays the article field while
  // the picker window is active, so the picker still learns which table is meant.
  const QWidget* focused = focusWidget();
  if (focused == &DBEdit3) return target::stock_first_article;
  if (focused == &DBEdit9) return target::stock_second_article;
  return target::other;
}

// Counterpart of active_target: turns the target into its line table. Null means that the target
// is no article field or that the data module is gone.
TDataSet* TPL::line_table(target where) {
  if (PLDataModule == nullptr) return nullptr;
  if (where == target::stock_first_article) return &PLDataModule->TMP_PL;
  if (where == target::stock_second_article) return &PLDataModule->TMP_PL2;
  return nullptr;
}

// --- buttons

void TPL::BitBtn1Click() {
  // In the preview OK does not close the form but returns to typing.
  if (vorschau_) {
    set_entry_mode(true);
    DBEdit3.setFocus();
    return;
  }
  // Saved before shown_ is cleared: if saving fails with an exception, the form stays open and
  // still counts as unsaved. Once cleared, FormHide does not save again.
  speichern();
  shown_ = false;
  SetModalResult(mrOk);
}

void TPL::BitBtn2Click() {
  // A replacement voucher needs a customer before it is shown or printed. Spaces alone count as
  // empty.
  if (art() == kErsatz && DBEdit15.text().trimmed().isEmpty()) return;
  // Enables the button again on each way out, the early return and an exception included. While it
  // is disabled a second click can't start another print.
  struct enable_again {
    QPushButton& button;
    ~enable_again() { button.setEnabled(true); }
  } again{BitBtn2};
  BitBtn2.setEnabled(false);
  if (!vorschau_) {
    // Stored first, so that the preview is built after the entries have been saved.
    speichern();
    render_preview();
    set_entry_mode(false);
    // Without the printer dialog the preview comes first and "Drucken" there
    // prints; a printer dialog confirmed is the person's word to print now.
    if (!C1->drnf()) return;
  }
  drucken();
}

void TPL::drucken() {
  // Without lines there is nothing to print. The form is on its preview at this point, so
  // BitBtn1Click leads back to entry.
  if (PLDataModule->TMP_PL.IsEmpty()) {
    BitBtn1Click();
    return;
  }
  // The copies box makes the proposal, the printer dialog may change it, and nureinekopie
  // overrides both: 3 in the box and 5 in the dialog print 5, or 1 if a single copy is demanded. A
  // cancelled dialog ends here with the preview untouched.
  int copies = UpDown1.value();
  PrintDialog1.Copies = copies;
  if (C1->drnf()) {
    if (!report::run_printer_dialog(PrintDialog1)) return;
    copies = PrintDialog1.Copies;
  }
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  RW.Destination = dPrinter;
  std::string fehler;
  try {
    fehler = report::held_output_failure(RW, [this] { printpl(); });
  } catch (...) {
    // The destination must go back to the preview on an error too, or the report would stay set to
    // the printer.
    RW.Destination = dPreview;
    throw;
  }
  RW.Destination = dPreview;
  // A voucher the printer refused did not come out: the form says so and
  // stays on its preview for another try.
  if (!fehler.empty()) {
    MessageDlg(kNichtGedruckt + fehler, mtError, mbOK);
    return;
  }
  // Still on the preview, so this returns to entry after a successful print and does not close the
  // form.
  BitBtn1Click();
}

void TPL::BitBtn3Click() {
  // In a conversion the labels are for the articles that come out of it, which are in the second
  // table.
  TVDRTable& table = umwandlung() ? PLDataModule->TMP_PL2 : PLDataModule->TMP_PL;
  if (table.IsEmpty()) return;
  const TPLDataModule::artikelfolge order;
  std::unique_ptr<mainwindow::artikeletiketten_formular> form =
      mainwindow::erzeuge_formular<mainwindow::artikeletiketten_formular>(mainwindow::kTA32);
  if (!form) return;
  QListWidget& list = form->ListBox1();
  list.clear();
  // One list entry stands for one label: a quantity of 3 adds the article three times, zero or
  // less adds none.
  for (table.First(); !table.Eof(); table.Next()) {
    const double anzahl = table.FieldByName("Anzahl").AsFloat();
    const QString artikel = QString::fromStdString(table.FieldByName("Artikel").AsString());
    // Halves go to the even number: 2.5 gives 2 labels, 3.5 gives 4.
    for (double i = 0; anzahl > 0 && i < std::nearbyint(anzahl); ++i) list.addItem(artikel);
  }
  TForm& window = form->fenster();
  if (Sizes != nullptr) Sizes->sset(window);
  window.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(window);
}

void TPL::SNRClick(bool second) {
  std::unique_ptr<mainwindow::seriennummern_formular> form =
      mainwindow::erzeuge_formular<mainwindow::seriennummern_formular>(mainwindow::kTA41);
  if (!form) return;
  TForm& window = form->fenster();
  if (Sizes != nullptr) Sizes->sset(window);
  mainwindow::seriennummern_belege belege;
  const int nr = kopf().FieldByName("Nr").AsInteger();
  // The voucher number goes into the one member that matches the kind; the other members keep
  // their initial values.
  switch (purchasing::lagerbeleg(art()).mainwindow_slot) {
    case purchasing::snr_pl: belege.pl = nr; break;
    case purchasing::snr_lp: belege.lp = nr; break;
    case purchasing::snr_ls: belege.ls = nr; break;
    case purchasing::snr_lv: belege.lv = nr; break;
    default: belege.um = nr; break;
  }
  form->setze(lines(second).FieldByName("Artikel").AsString(), belege);
  window.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(window);
}

// Common path of the browse buttons. The voucher is saved before the move, because afterwards
// kopf() stands on another record, and the preview is drawn last from the new one. The parameter
// is a plain function pointer, so the lambdas passed in can't capture anything.
void TPL::navigate(void (*move)(TVDRTable&)) {
  speichern();
  move(kopf());
  DBEdit1Change();
  render_preview();
}

void TPL::BitBtn8Click() {
  if (kopf().Bof()) return;
  navigate([](TVDRTable& t) { t.Prior(); });
}

void TPL::BitBtn12Click() {
  if (kopf().Eof()) return;
  navigate([](TVDRTable& t) { t.Next(); });
}

void TPL::BitBtn21Click() {
  if (kopf().Eof()) return;
  navigate([](TVDRTable& t) { t.Last(); });
}

void TPL::BitBtn29Click() {
  // The same order as in navigate: save the present voucher before Append leaves it.
  speichern();
  kopf().Append();
  DBEdit1Change();
  render_preview();
}

void TPL::BitBtn36Click() {
  TVDRTable& header = kopf();
  if (header.IsEmpty()) return;
  // Not saved first, unlike the other header buttons, since the record is about to go.
  header.Delete();
  // Without a voucher left the lines would have no header: a new one starts.
  if (header.IsEmpty()) header.Append();
  DBEdit1Change();
  render_preview();
}

// --- line entry

bool TPL::zeilenfeld(const QObject* object, bool* second) const {
  // Tells the six fields a line is typed into from everything else, with the second grid reported
  // through "second". That flag is written for a foreign object too, as false, and a null pointer
  // skips it.
  const bool first = object == &DBEdit3 || object == &DBEdit4 || object == &DBEdit7;
  const bool other = object == &DBEdit9 || object == &DBEdit10 || object == &DBEdit13;
  if (second != nullptr) *second = other;
  return first || other;
}

void TPL::install_line_fields() {
  for (TDBEdit* field : {&DBEdit3, &DBEdit4, &DBEdit7, &DBEdit9, &DBEdit10, &DBEdit13}) field->installEventFilter(this);
  // After the grids' own filters, so that this one sees their keys first.
  for (TDBCtrlGrid* grid : {&DBCtrlGrid1, &DBCtrlGrid2}) {
    grid->installEventFilter(this);
    grid->Panel().installEventFilter(this);
  }
  for (TDBEdit* field : {&DBEdit7, &DBEdit13}) {
    // Offered on the price fields alone. The policy below makes Qt show the field's actions as its
    // context menu in place of the usual one for text.
    auto* action = new QAction("Taschenrechner", field);
    connect(action, &QAction::triggered, this, [this, field] { ui::guarded([this, field] { Taschenrechner(*field); }); });
    field->addAction(action);
    field->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  for (TDBCtrlGrid* grid : {&DBCtrlGrid1, &DBCtrlGrid2}) {
    const bool second = grid == &DBCtrlGrid2;
    auto* add = new QAction(QString::fromUtf8("Datensatz hinzufügen"), grid);
    auto* remove = new QAction(QString::fromUtf8("Datensatz löschen"), grid);
    connect(add, &QAction::triggered, this, [this, second] { ui::guarded([this, second] { DatensatzHinzufuegen(second); }); });
    connect(remove, &QAction::triggered, this,
            [this, second] { ui::guarded([this, second] { DatensatzLoeschen(second); }); });
    grid->addAction(add);
    grid->addAction(remove);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
}

// Handles four groups in turn: clicks on the heads, resizing of the grids, keys reaching a grid's
// panel, and events of the line fields. Returning true ends the event here; otherwise it goes on
// to its widget through the base class.
bool TPL::eventFilter(QObject* watched, QEvent* event) {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (watched == sections_[i] && event->type() == QEvent::MouseButtonPress) kopf_klick(i);
  if ((watched == &DBCtrlGrid1 || watched == &DBCtrlGrid2) && event->type() == QEvent::Resize && !sizing_) {
    // Rows keep their height; the grid shows as many whole rows as fit.
    sizing_ = true;
    auto& grid = static_cast<TDBCtrlGrid&>(*watched);
    grid.SetPanelHeight(kZeilenhoehe);
    // A height of 150 gives 150 / 21 = 7 rows with 3 pixels left over. Below 21 pixels one row
    // remains.
    grid.SetRowCount(std::max(1, static_cast<QResizeEvent*>(event)->size().height() / kZeilenhoehe));
    sizing_ = false;
    return TForm::eventFilter(watched, event);
  }
  if ((watched == &DBCtrlGrid1.Panel() || watched == &DBCtrlGrid2.Panel()) && event->type() == QEvent::KeyPress) {
    // A grid takes Escape to drop the line being edited; with none being
    // edited the key is the form's, which it closes.
    auto& key = static_cast<QKeyEvent&>(*event);
    const bool second = watched == &DBCtrlGrid2.Panel();
    // The grid's Insert begins a line at the end too, as "+" does.
    if (key.key() == Qt::Key_Insert && key.modifiers() == Qt::NoModifier) {
      ui::guarded([&] { DatensatzHinzufuegen(second); });
      // Consumed, or the grid would add its own line to the one just appended.
      return true;
    }
    const bool escape = key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
    if (!escape || editing(lines(second))) return TForm::eventFilter(watched, event);
    keyPressEvent(&key);
    return true;
  }
  bool second = false;
  if (!zeilenfeld(watched, &second)) return TForm::eventFilter(watched, event);
  auto& field = static_cast<QWidget&>(*watched);
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      if (&field == &DBEdit3 || &field == &DBEdit9) ui::guarded([&] { Artikelauswahl(field); });
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Down && key != Qt::Key_Up) break;
      bool handled = false;
      // A false result, as for Up on the first line, leaves the key to the field.
      ui::guarded([&] { handled = line_key(field, second, key); });
      if (handled) return true;
      break;
    }
    case QEvent::FocusIn: {
      QPalette palette = field.palette();
      palette.setColor(QPalette::Text, QColor(0, 0, 128));
      field.setPalette(palette);
      kopf_zeichnen();
      break;
    }
    case QEvent::FocusOut: {
      QPalette palette = field.palette();
      palette.setColor(QPalette::Text, Qt::black);
      field.setPalette(palette);
      kopf_zeichnen();
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // A message box or another window taking the focus is no leaving.
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      // The flag holds for one leaving and is then used up. It is checked after the window and
      // popup reasons, so a message box in between does not consume it.
      if (exiter) {
        exiter = false;
        break;
      }
      PostMessage(this, second ? WM_RefreshTMP_PL2_Msg : WM_RefreshTMP_PL_Msg);
      break;
    }
    default: break;
  }
  return TForm::eventFilter(watched, event);
}

// One row of heads serves both grids, so a column is marked if the field at its index has the
// focus in either of them. The empty style sheet restores the normal look.
void TPL::kopf_zeichnen() {
  const std::array<const TDBEdit*, 5> first{&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7};
  const std::array<const TDBEdit*, 5> second{&DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit13};
  const QWidget* focused = QApplication::focusWidget();
  for (size_t i = 0; i < sections_.size(); ++i) {
    const bool active = focused == first[i] || focused == second[i];
    sections_[i]->setStyleSheet(active ? "background-color: white; color: blue;" : "");
  }
}

void TPL::kopf_klick(size_t section) {
  // "Einheit" and "Bezeichnung" are not clickable; in a conversion no head is.
  if (umwandlung() || section == 2 || section == 3) return;
  TDBEdit* const edits[] = {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7};
  TDBEdit& edit = *edits[section];
  // Moves to the clicked column in the current line: "Anzahl" is section 1 and leads to DBEdit4.
  // The text is selected so that typing replaces it.
  edit.setFocus();
  if (!edit.ReadOnly()) edit.selectAll();
}

// Moves between lines and reports whether the key was used. Up posts a pending line and goes back
// one; Down goes on through next_line, which starts a new line after the last.
bool TPL::line_key(QWidget& field, bool second, int key) {
  TVDRTable& table = lines(second);
  const bool article = &field == &DBEdit3 || &field == &DBEdit9;
  if (key == Qt::Key_Up) {
    if (table.Bof()) return false;
    if (editing(table)) table.Post();
    table.Prior();
    return true;
  }
  if (article && editing(table)) table.Post();
  next_line(second);
  return true;
}

void TPL::Artikelauswahl(QWidget& field) {
  // active_target reads the form's focus to find the table for the chosen article, so the field
  // must hold it before the picker opens.
  field.setFocus();
  auto picker = CreateForm<TE1>();
  // The Tag carries this form as a plain number. It is converted to TForm* first because the base
  // part of an object can have another address than the object itself; whoever reads the Tag must
  // cast back to TForm*.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  if (Sizes != nullptr) Sizes->sset(*picker);
  picker->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*picker);
}

void TPL::Taschenrechner(TDBEdit& field) {
  field.setFocus();
  double start = 0;
  // The calculator starts with the price in the field, or with 0 if the text is no number.
  if (!TryStrToFloat(wbereinigt(field.text().toStdString()), start)) start = 0;
  std::unique_ptr<TTR> rechner = CreateForm<TTR>();
  rechner->updatebereich(this, start);
  if (Sizes != nullptr) Sizes->sset(*rechner);
  const TModalResult result = rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
  TField* target = field.Field();
  if (result != mrOk || target == nullptr) return;
  TDataSet& table = *target->DataSet();
  if (!editing(table)) table.Edit();
  // Written to the table field of a line in edit state, so the result stays pending until the line
  // is posted and can still be cancelled.
  target->SetText(FloatToStr(rechner->aktuellergebnis));
}

void TPL::DatensatzHinzufuegen(bool second) {
  TVDRTable& table = lines(second);
  // The line being typed is stored first and the new one starts after it.
  if (editing(table)) table.Post();
  table.Append();
  focus_new_line(second);
}

void TPL::focus_new_line(bool second) {
  TDBEdit& article = second ? DBEdit9 : DBEdit3;
  // The line left was posted before the new one began: the leaving of its
  // field must not post the new line, which is still empty.
  const QWidget* from = QApplication::focusWidget();
  // Set only if a line field is really about to lose the focus. With the article field already
  // focused no leaving follows, and the flag would stay set and swallow a later one, whose line
  // would then not be posted.
  if (from != &article && zeilenfeld(from)) exiter = true;
  article.setFocus();
}

void TPL::DatensatzLoeschen(bool second) {
  TVDRTable& table = lines(second);
  // Pending changes are dropped rather than posted, as the line is to go. The table can be empty
  // afterwards, if the only line was a new one, hence the check before Delete.
  if (editing(table)) table.Cancel();
  if (!table.IsEmpty()) table.Delete();
}

// Recognises an article code that a scanner has typed into a quantity or price field instead of a
// number.
bool TPL::scanned(const TDBEdit& edit) const { return isEAN(edit.text().toStdString()); }

void TPL::next_line(bool second) {
  TVDRTable& table = lines(second);
  if (editing(table)) table.Post();
  table.Next();
  if (table.Eof()) {
    table.Append();
    focus_new_line(second);
  }
}

void TPL::AnzahlChange(bool second) {
  TDBEdit& edit = second ? DBEdit10 : DBEdit4;
  // Runs at each change of the text, so ordinary quantities and half-typed codes end here.
  if (!scanned(edit)) return;
  TVDRTable& table = lines(second);
  if (!editing(table)) table.Edit();
  table.FieldByName("Anzahl").SetAsFloat(1);
  // Comes before next_line posts the line: the edit still holds the scanned code, which must not
  // replace the quantity of 1.
  edit.DataLink().Reset();
  next_line(second);
}

void TPL::PreisChange(bool second) {
  TDBEdit& edit = second ? DBEdit13 : DBEdit7;
  if (!scanned(edit)) return;
  TVDRTable& table = lines(second);
  const std::string artikel = table.FieldByName("Artikel").AsString();
  // Selects the price lookup. In a conversion the first grid takes LPgetStueckpreis and the second
  // PLgetStueckpreis; in a voucher from production to stock the first grid takes PLgetStueckpreis
  // as well.
  const bool herstellung = art() == kProduktionLager || second;
  const double preis = herstellung ? C1->PLgetStueckpreis(artikel) : C1->LPgetStueckpreis(artikel);
  if (!editing(table)) table.Edit();
  table.FieldByName("Preis").SetAsFloat(preis);
  // As in AnzahlChange, the scanned code is dropped from the edit before the line is posted with
  // its price.
  edit.DataLink().Reset();
  next_line(second);
}
