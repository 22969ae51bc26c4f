/*
 * Builds and runs the window in which one customer or supplier is edited together with its
 * addresses, phones, bank rows, mandates, contacts and notes. The controls are bound to the tables
 * of B1, so most entries travel between field and row by themselves; the handlers add the derived
 * values, such as match code, payment target, IBAN and mandate flag. A change of the current party
 * number reaches nummer_link_, which calls anzeigen to refresh what is not bound, with loading_
 * silencing the value handlers meanwhile. Handlers that leave the current party, print or mail
 * call postall first in nearly every case, so that typed entries are stored before the rows are
 * read or left. Rules that need a field's new value run after the focus change, through
 * after_focus_change.
 */
#include "app/masterdata/KundenLieferanten_.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include <QEvent>
#include <QPainter>
#include <QTableView>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "app/data/B1_.h"
#include "app/data/BankData.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/FieldCodes.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/F1_.h"
#include "app/data/D1_.h"
#include "app/masterdata/Abonnements_.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/masterdata/Mandatsbriefe.h"
#include "app/masterdata/P1_.h"
#include "app/masterdata/Notizbrief.h"
#include "app/report/DocumentOutput.h"
#include "app/report/TextVariables.h"
#include "platform/os/ShellOpen.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "engine/access/VDRQuery.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr TColor read_only_colour = 0xF0F0F0;
// Print defaults of letters from notes: their copies.
constexpr int letter_print_kind = 87;
// Upper end of both dunning spin boxes. A stored value above it is shown clamped to 20000, which
// anzeigen must not let flow back into the row.
constexpr int highest_dunning_days = 20000;
// Mail server, login name and password: without any of them nothing is mailed.
constexpr int kSmtpServer = 101, kMailLogin = 102, kMailPassword = 103;
// The setting that decides whether a finished PDF is opened at once; only the text "TRUE" switches
// it on.
constexpr int kPdfAutolaunch = 96;
// The printer stored for correspondence.
constexpr int kKorrespondenzdrucker = 1;
// The window's client size when it opens: the bank page holds the bank
// grid, the mandate area and under them the terms and tax boxes whole.
constexpr int kBreite = 820, kHoehe = 720;
// The jump button and the jump edit share this width because the edit is shown on top of the
// button.
constexpr int kSprungBreite = 64;
// Where the values of the terms box start: right of its longest caption.
constexpr int kSpalte = 166;
// The terms and tax boxes: their last row (306 + 22) and a margin below it.
constexpr int kKastenHoehe = 336;
// The caption column of the first page's lower edits, wide enough for
// "Unsere Lieferantennr.".
constexpr int kBeschriftung = 120;
// The key under which BitBtn44Click fetches the covering text of a mail that carries a letter as
// PDF.
constexpr const char* kBegleittext = "ZR45V2(01)";
// The bank field with the focus: its font, and its header section.
constexpr TColor kFokusSchrift = 0x800000;  // navy
const QColor kFokusKopf = Qt::white;
const QColor kFokusKopfText = Qt::blue;

// In tab order. The bank page is recognised by its index 1 in build and in anzeigen, so a page put
// in front of it would break both tests.
constexpr const char* page_titles[] = {"Stammdaten", "Banken/ Konditionen/ FiBu", "Ansprechpartner",
                                       "Schriftverkehr/ Notizen"};
// The index is also the address row's Art code: button 0 stands for Art 0, button 2 for Art 2.
// Reordering the titles alone would put the wrong caption on stored addresses.
constexpr const char* address_titles[] = {"Hausanschrift", "Briefanschrift", "Lieferanschrift"};
// Must stay in the order in which build_banken fills bank_controls_: drawing, clicking and
// resizing a section all find the control by the section's index.
constexpr const char* bank_sections[] = {"Abw. Kontoinhaber", "Bankkonto", "Bankleitzahl", "IBAN", "BIC",
                                         "Name der Bank",     "SEPA Mandat"};
// The same pairing by index holds between these sections and mandate_controls_.
constexpr const char* mandate_sections[] = {"Art", "Mandatsreferenz", "Unterschrieben am"};
// The caption of EigKundennummer by party kind 1 to 3.
constexpr const char* own_number_captions[] = {"Unsere Lieferantennr.", "Unsere Kundennr.", "Referenz"};

// The labels keep the order of the code list, so a combo box index is also an index into that
// list. checkbb8 relies on this to turn the chosen mandate kind into its code.
std::vector<std::string> labels(std::span<const data::code_label> list) {
  std::vector<std::string> result;
  for (const data::code_label& entry : list) result.emplace_back(entry.label);
  return result;
}

// Dereferences B1 without a test. Code that can run while B1 is gone, such as FormHide,
// checkmandate and checkbb8, tests the pointer before it gets here.
TB1& b1() { return *B1; }

// True for a changed row as well as for a new one that has not been stored yet.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// Opens the row for changes only when it is not open already, so a row being inserted stays an
// insert and earlier unsaved entries stay with it.
void edit(TDataSet& table) {
  if (!editing(table)) table.Edit();
}

// What the edit shows at this moment, which can be ahead of the bound field while the user is
// still typing.
std::string text_of(const QLineEdit& edit) { return edit.text().toStdString(); }

}  // namespace

// The controls must exist before the program look is applied to them and before the global pointer
// makes the form known to others. The character warning comes last and watches the seven tables
// edited here and the note memo.
TKundenLieferanten::TKundenLieferanten() {
  SetName("KundenLieferanten");
  build();
  ApplyProgramLook();
  KundenLieferanten = this;
  // Text typed that the tables cannot hold is told before it is stored.
  zeichenwarnung_.emplace(std::initializer_list<TDataSet*>{&b1().KK, &b1().KADR, &b1().KTEL, &b1().KBK,
                                                            &b1().KMANDATE, &b1().KAN, &b1().KNOT},
                          std::initializer_list<TDBMemo*>{&DBMemo1});
}

// The global pointer is cleared only when it still names this form; if another instance has taken
// it over, that one stays reachable.
TKundenLieferanten::~TKundenLieferanten() {
  DetachFromControls();
  if (KundenLieferanten == this) KundenLieferanten = nullptr;
}

// ------------------------------------------------------------------ layout

QLabel& TKundenLieferanten::caption(QWidget& parent, const char* text, int x, int y, int w) {
  // The label belongs to its parent and is deleted with it. It sits three pixels lower than y so
  // that its text lines up with the 22 pixel high edit of the same row.
  auto* label = new QLabel(QString::fromUtf8(text), &parent);
  label->setGeometry(x, y + 3, w, 18);
  return *label;
}

void TKundenLieferanten::bind(ui::FieldControl& control, TDataSource& source, const char* field) {
  control.SetDataSource(&source);
  control.SetDataField(field);
}

// The caption column comes first and the edit after it: with x = 8 and beschriftung = 120 the edit
// starts at 128 and the caption is 116 wide, leaving a gap of 4. A null text leaves the caption
// out, for a field whose caption the form keeps as a member.
TDBEdit& TKundenLieferanten::bound_edit(QWidget& parent, TDataSource& source, const char* field, const char* text,
                                        int x, int y, int w, int beschriftung) {
  auto* edit = new TDBEdit(&parent);
  bind(*edit, source, field);
  edit->setGeometry(x + beschriftung, y, w, 22);
  if (text != nullptr) caption(parent, text, x, y, beschriftung - 4).setBuddy(edit);
  return *edit;
}

// Builds the controls first and connects the cross-page logic afterwards. The loop over the labels
// has to follow the page builders, since it finds only labels that exist by then, and popup_menu
// needs the grids.
void TKundenLieferanten::build() {
  SetCaption("Kunden und Lieferanten");
  SetClientSize(kBreite, kHoehe);
  build_top();
  PageControl1.setParent(this);
  for (auto [page, title] : {std::pair{&TabSheet1, page_titles[0]}, std::pair{&TabSheet2, page_titles[1]},
                             std::pair{&TabSheet3, page_titles[2]}, std::pair{&TabSheet4, page_titles[3]}})
    PageControl1.addTab(page, QString::fromUtf8(title));
  build_stammdaten();
  build_banken();
  build_konditionen();
  build_ansprechpartner();
  build_notizen();
  popup_menu();
  // A click on a caption focuses its field.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() != nullptr) label->installEventFilter(this);
  // KKcalcfields2 runs only when the bank page comes to the front and CheckBox1 is off. anzeigen
  // applies the same condition for a party change while that page is already open.
  connect(&PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    ui::guarded([&] {
      if (page == 1 && !CheckBox1.isChecked() && B1 && !b1().KK.IsEmpty()) b1().KKcalcfields2(b1().KK);
    });
  });

  nummer_link_.SetDataSource(&b1().KKsource);
  nummer_link_.SetFieldName("Nr");
  // Runs on each data change of the current party but refreshes only when its number differs from
  // the one shown. Moving from 10001 to 10002 redisplays; typing a name into 10002 does not.
  nummer_link_.OnDataChange = [this] {
    const TField* nr = nummer_link_.Field();
    const std::optional<int> now =
        nr && !nr->IsNull() && !b1().KK.IsEmpty() ? std::optional<int>(nr->AsInteger()) : std::nullopt;
    // Without the second condition two empty readings would count as equal and return here; with
    // it, an empty table goes on to anzeigen, which hides the pages.
    if (now == shown_number_ && now) return;
    shown_number_ = now;
    // The number is noted but nothing is reloaded while a new party is being typed. BitBtn5Click
    // shows the pages itself for that reason.
    if (b1().KK.State() == dsInsert) return;
    ui::guarded([this] { anzeigen(); });
  };

  Timer1.SetEnabled(false);
  Timer1.SetInterval(jump_delay_ms);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
  // The message is posted by the mandate combo box and by FormShow, so checkbb8 runs from the
  // event loop after the event that posted it has been dealt with.
  OnMessage(WM_Mandatsbutton, [this](TMessage&) { checkbb8(); });
  BitBtn8.setVisible(C1 && C1->abonnements());
}

void TKundenLieferanten::build_top() {
  Label1.setParent(this);
  Label1.setText("Nummer");
  Label1.setGeometry(8, 11, 56, 18);
  DBEdit73.setParent(this);
  bind(DBEdit73, b1().KKsource, "Nr");
  DBEdit73.setGeometry(64, 8, 70, 22);
  // The number starts locked, and the two arrows with it. It can be changed only after
  // SetDBEdit73ReadOnly(false) has been called.
  SetDBEdit73ReadOnly(true);
  for (auto [button, text, x] : {std::tuple{&NummerAuf, "▲", 134}, std::tuple{&NummerAb, "▼", 152}}) {
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 8, 18, 22);
  }
  connect(&NummerAuf, &QToolButton::clicked, this, [this] { ui::guarded([this] { nummer_schritt(true); }); });
  connect(&NummerAb, &QToolButton::clicked, this, [this] { ui::guarded([this] { nummer_schritt(false); }); });
  DBText1.setParent(this);
  bind(DBText1, b1().KKsource, "Bezeichnung");
  BitBtn47.setParent(this);
  BitBtn47.setText("Gehe zu");
  Edit1.setParent(this);
  Edit1.hide();
  Edit1.installEventFilter(this);
  connect(&BitBtn47, &QPushButton::clicked, this, [this] { BitBtn47Click(); });
  // textChanged also fires when the program sets the text, unlike textEdited. BitBtn47Click and
  // Timer1Timer therefore block the signals while they write into Edit1.
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });

  const std::array<std::pair<QPushButton*, const char*>, 6> buttons = {
      {{&BitBtn1, "<"}, {&BitBtn2, ">"}, {&BitBtn3, ">|"}, {&BitBtn4, "Liste und Suche"}, {&BitBtn5, "Neu"},
       {&BitBtn6, "Löschen"}}};
  // The row ends at the window's right edge, each button as wide as its
  // caption needs, so that no caption is cut and none reaches out.
  int x = kBreite - 8;
  // Placed from right to left starting at 812. If "Löschen" is 50 pixels wide, its button gets 50
  // + 16 = 66 and starts at 746, and the next one ends at 744. The minimum of 28 keeps the arrow
  // buttons large enough to hit.
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    auto [button, text] = *it;
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
    const int w = std::max(28, button->fontMetrics().horizontalAdvance(button->text()) + 16);
    x -= w;
    button->setGeometry(x, 7, w, 24);
    x -= 2;
  }
  // The jump button and its edit stand left of the row, the party's name
  // takes what is left.
  const int sprung = x - 4 - kSprungBreite;
  BitBtn47.setGeometry(sprung, 7, kSprungBreite, 24);
  Edit1.setGeometry(sprung, 8, kSprungBreite, 22);
  DBText1.setGeometry(180, 11, sprung - 6 - 180, 18);
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer
  // navigate takes.
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Prior(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Next(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Last(); }); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
  connect(&BitBtn5, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn5Click(); }); });
  connect(&BitBtn6, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn6Click(); }); });
  BitBtn7.setParent(this);
  BitBtn7.setText("Fertig");
  connect(&BitBtn7, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn7Click(); }); });
}

void TKundenLieferanten::build_stammdaten() {
  QWidget& page = TabSheet1;
  TDataSource& kk = b1().KKsource;
  caption(page, "Art", 8, 8);
  DBComboBox1.setParent(&page);
  bind(DBComboBox1, kk, "Art");
  DBComboBox1.SetStyle(TDBComboBox::csDropDownList);
  DBComboBox1.SetItems(labels(data::party_kinds));
  DBComboBox1.setGeometry(112, 8, 160, 22);
  DBComboBox1.OnClick = [this] { ui::guarded([this] { ArtClick(); }); };
  caption(page, "Anrede", 8, 34);
  DBComboBox2.setParent(&page);
  bind(DBComboBox2, kk, "Anrede");
  DBComboBox2.SetStyle(TDBComboBox::csDropDownList);
  DBComboBox2.SetItems(labels(data::salutations));
  DBComboBox2.setGeometry(112, 34, 260, 22);
  // The two name captions are members because SetName1labelCaption and Setname2labelCaption change
  // them later; the null entries get a fixed caption instead. All four edits report to
  // eventFilter, where the first name and the match code have rules of their own.
  for (auto [label, edit, field, text, y] :
       {std::tuple{&Name1label, &DBEdit1, "Name1", "Name(1)", 60}, std::tuple{&name2label, &DBEdit2, "Name2", "Name(2)", 86},
        std::tuple{static_cast<QLabel*>(nullptr), &DBEdit3, "Matchcode", "Matchcode", 112},
        std::tuple{static_cast<QLabel*>(nullptr), &DBEdit4, "Email", "eMail", 138}}) {
    QLabel* shown = label;
    if (shown) {
      shown->setParent(&page);
      shown->setText(QString::fromUtf8(text));
      shown->setGeometry(8, y + 3, 100, 18);
    } else {
      shown = &caption(page, text, 8, y);
    }
    edit->setParent(&page);
    bind(*edit, kk, field);
    edit->setGeometry(112, y, 260, 22);
    shown->setBuddy(edit);
    edit->installEventFilter(this);
  }
  DBEdit3.setToolTip(QString::fromUtf8("Doppelklick für Standardmatchcode"));
  // textEdited fires for typing only. When name_changed writes the match code, the new text in
  // DBEdit3 does not set off matchcode_pruefen, so a derived match code is not examined as if it
  // had been typed.
  connect(&DBEdit1, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { name_changed(); }); });
  connect(&DBEdit2, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { name_changed(); }); });
  connect(&DBEdit3, &QLineEdit::textEdited, this, [this] { matchcode_pruefen(); });

  RadioGroup1.setParent(&page);
  RadioGroup1.setTitle("Adressen");
  RadioGroup1.setGeometry(400, 8, 400, 176);
  for (int i = 0; i < 3; ++i) {
    Adressart[i].setParent(&RadioGroup1);
    Adressart[i].setText(QString::fromUtf8(address_titles[i]));
    Adressart[i].setGeometry(8 + i * 128, 18, 124, 20);
    // clicked comes from the user and not from setChecked, so SetRadioGroup1ItemIndex can mark the
    // shown address without adding or searching a row.
    connect(&Adressart[i], &QRadioButton::clicked, this, [this, i] { ui::guarded([&] { RadioGroup1Click(i); }); });
  }
  Adressart[0].setChecked(true);
  TDataSource& kadr = b1().KADRsource;
  int y = 44;
  for (auto [edit, field, text, w] :
       {std::tuple{&DBEdit5, "name", "Name", 270}, std::tuple{&DBEdit6, "Strasse", "Strasse", 270},
        std::tuple{&DBEdit7, "IntPlz", "(Intern.) Plz/ Ort", 80}, std::tuple{&DBEdit9, "Land", "Land", 40}}) {
    caption(RadioGroup1, text, 8, y).setBuddy(edit);
    edit->setParent(&RadioGroup1);
    bind(*edit, kadr, field);
    edit->setGeometry(112, y, w, 22);
    y += 28;
  }
  // Shares the postcode's row: the third row lies at 44 + 2 * 28 = 100, and 112 + 80 plus a gap of
  // 4 gives the left edge 196.
  DBEdit8.setParent(&RadioGroup1);
  bind(DBEdit8, kadr, "Ort");
  DBEdit8.setGeometry(196, 100, 186, 22);
  DBText2.setParent(&RadioGroup1);
  bind(DBText2, kadr, "Landname");
  DBText2.setGeometry(160, 131, 220, 18);

  bound_edit(page, kk, "Frei2", "Bemerkung", 8, 170, 260, kBeschriftung);
  bound_edit(page, kk, "Frei1", "Schlüsselfeld", 8, 196, 260, kBeschriftung);
  // Its caption follows the party's kind.
  TDBEdit& own = bound_edit(page, kk, "EigKundennummer", nullptr, 8, 222, 160, kBeschriftung);
  // A member caption rather than one made by bound_edit, because ArtClick exchanges the text with
  // the party's kind.
  LabelEigKundennummer.setParent(&page);
  LabelEigKundennummer.setGeometry(8, 225, kBeschriftung - 4, 18);
  LabelEigKundennummer.setText(QString::fromUtf8(own_number_captions[0]));
  LabelEigKundennummer.setBuddy(&own);
  bound_edit(page, kk, "ILN", "Intern.Lokationsnr.", 8, 248, 160, kBeschriftung);

  caption(page, "Telekommunikation", 400, 196, 200);
  DBGrid2.setParent(&page);
  DBGrid2.SetDataSource(&b1().KTELsource);
  DBGrid2.SetOptions(dgEditing);
  DBGrid2.SetColumns({{"TelBez", "Bezeichnung", 140, false, {}}, {"Telefon", "Anschluss-Nummer", 200, false, {}}});
  DBGrid2.setGeometry(400, 218, 400, 150);
  DBGrid2.View().installEventFilter(this);
  BitBtn8.setParent(&page);
  BitBtn8.setText("Abonnementverwaltung aufrufen");
  BitBtn8.setGeometry(8, 300, 260, 26);
  connect(&BitBtn8, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn8Click(); }); });
}

void TKundenLieferanten::build_banken() {
  QWidget& page = TabSheet2;
  caption(page, "Bankverbindung(en) und SEPA Mandat(e)", 8, 4, 400);
  HeaderControl1.setParent(&page);
  HeaderControl1.setGeometry(8, 26, 800, 22);
  std::vector<THeaderSection> sections;
  for (const char* text : bank_sections) sections.push_back({text, 100, true});
  HeaderControl1.SetSections(sections);
  DBCtrlGrid1.setParent(&page);
  DBCtrlGrid1.SetDataSource(&b1().KBKsource);
  DBCtrlGrid1.SetRowCount(3);
  DBCtrlGrid1.SetPanelHeight(28);
  DBCtrlGrid1.setGeometry(8, 48, 800, 84);
  TPanel& row = DBCtrlGrid1.Panel();
  int x = 0;
  // The six edits take 130 + 90 + 80 + 170 + 90 + 136 = 696 pixels and the check box panel ends at
  // 780, which leaves 20 of the grid's 800 for a scroll bar. Their order is the order of
  // bank_sections.
  for (auto [edit, field, w] : {std::tuple{&DBEdit20, "Kontoinh", 130}, std::tuple{&DBEdit21, "Konto", 90},
                                std::tuple{&DBEdit22, "BLZ", 80}, std::tuple{&DBEdit23, "IBAN", 170},
                                std::tuple{&DBEdit24, "BIC", 90}, std::tuple{&DBEdit25, "Bankname", 136}}) {
    edit->setParent(&row);
    bind(*edit, b1().KBKsource, field);
    edit->setGeometry(x, 3, w, 22);
    edit->installEventFilter(this);
    bank_controls_.push_back(edit);
    x += w;
  }
  Panel10.setParent(&row);
  // Wide enough for its section's title "SEPA Mandat".
  Panel10.setGeometry(x, 1, 84, 26);
  DBCheckBox10.setParent(&Panel10);
  DBCheckBox10.setText("liegt vor");
  bind(DBCheckBox10, b1().KBKsource, "EEliegtvor");
  DBCheckBox10.setGeometry(4, 3, 66, 20);
  // The panel has to be the last entry. The loops over the focus colours stop one short of the end
  // because it holds a check box and no text.
  bank_controls_.push_back(&Panel10);
  // Account number and bank code accept digits only, IBAN and BIC letters and digits only, so a
  // blank between groups of four cannot be typed. Empty text passes, which lets a field be
  // cleared.
  const auto digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  const auto alnum = new QRegularExpressionValidator(QRegularExpression("[0-9A-Za-z]*"), this);
  DBEdit21.setValidator(digits);
  DBEdit22.setValidator(digits);
  DBEdit23.setValidator(alnum);
  DBEdit24.setValidator(alnum);
  HeaderControl1.OnResize = [this] { kopf_anpassen(HeaderControl1, bank_controls_, DBCtrlGrid1); };
  HeaderControl1.OnDrawSection = [this](QPainter& painter, int section, const QRect& rect) {
    bank_section(painter, section, rect);
  };
  // A click on a section selects the matching edit. The last section belongs to the check box
  // panel, for which the cast yields null, so nothing happens there.
  HeaderControl1.OnSectionClick = [this](int section) {
    if (auto* edit = dynamic_cast<QLineEdit*>(bank_controls_.at(static_cast<size_t>(section)))) {
      edit->setFocus();
      edit->selectAll();
    }
  };

  Panel11.setParent(&page);
  // Visible only while the mandate header and grid are hidden: together they cover 22 + 84 = 106
  // of the panel's 110 pixels.
  Panel11.SetCaption("Kein SEPA Mandat verzeichnet");
  Panel11.setGeometry(8, 140, 520, 110);
  Label70.setParent(&page);
  Label70.setText("SEPA Lastschriftmandat(e)");
  Label70.setGeometry(540, 140, 200, 18);
  BitBtn9.setParent(&page);
  BitBtn9.setText("Neues Mandat\nanlegen");
  BitBtn9.setGeometry(540, 162, 110, 40);
  BitBtn10.setParent(&page);
  BitBtn10.setGeometry(660, 162, 110, 40);
  BitBtn10.hide();
  connect(&BitBtn9, &QPushButton::clicked, this, [this] { ui::guarded([this] { neues_mandat(); }); });
  connect(&BitBtn10, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn10Click(); }); });
  HeaderControl2.setParent(&Panel11);
  HeaderControl2.setGeometry(0, 0, 520, 22);
  sections.clear();
  for (const char* text : mandate_sections) sections.push_back({text, 100, true});
  HeaderControl2.SetSections(sections);
  DBCtrlGrid2.setParent(&Panel11);
  DBCtrlGrid2.SetDataSource(&b1().KMANDATEsource);
  DBCtrlGrid2.SetRowCount(3);
  DBCtrlGrid2.SetPanelHeight(28);
  DBCtrlGrid2.setGeometry(0, 22, 520, 84);
  TPanel& mrow = DBCtrlGrid2.Panel();
  DBComboBox10.setParent(&mrow);
  bind(DBComboBox10, b1().KMANDATEsource, "Art");
  DBComboBox10.SetStyle(TDBComboBox::csDropDownList);
  DBComboBox10.SetItems(labels(data::mandate_kinds));
  DBComboBox10.setGeometry(0, 3, 160, 22);
  // Posted instead of called, so that the button is set once the combo box has finished with the
  // click.
  DBComboBox10.OnClick = [this] { PostMessage(this, WM_Mandatsbutton, 0, 0); };
  DBComboBox10.installEventFilter(this);
  DBEdit26.setParent(&mrow);
  bind(DBEdit26, b1().KMANDATEsource, "Mandat");
  DBEdit26.setGeometry(160, 3, 220, 22);
  DBEdit27.setParent(&mrow);
  bind(DBEdit27, b1().KMANDATEsource, "SignDate");
  DBEdit27.setGeometry(380, 3, 120, 22);
  DBEdit27.installEventFilter(this);
  // In the order of mandate_sections, which kopf_anpassen needs to give each control the width of
  // its own section.
  mandate_controls_ = {&DBComboBox10, &DBEdit26, &DBEdit27};
  HeaderControl2.OnResize = [this] { kopf_anpassen(HeaderControl2, mandate_controls_, DBCtrlGrid2); };
}

void TKundenLieferanten::build_konditionen() {
  QWidget& page = TabSheet2;
  TDataSource& kk = b1().KKsource;
  auto* box = new QGroupBox("Konditionen", &page);
  box->setGeometry(8, 258, 400, kKastenHoehe);
  for (auto [combo, field, text, items, y] :
       {std::tuple{&DBComboBox3, "Preisstufe", "Preisstufe", labels(data::price_levels), 20},
        std::tuple{&DBComboBox4, "Konditionen", "Sperre", labels(data::conditions), 46},
        std::tuple{&DBComboBox5, "Mahnkondition", "Mahnungen", labels(data::dunning_conditions), 72}}) {
    caption(*box, text, 8, y).setBuddy(combo);
    combo->setParent(box);
    bind(*combo, kk, field);
    combo->SetStyle(TDBComboBox::csDropDownList);
    combo->SetItems(items);
    combo->setGeometry(kSpalte, y, 200, 22);
  }
  // The edits only display; the spin boxes beside them change the value, and mahnwert writes it to
  // the row. The field names are string literals, so the handlers may keep the pointers.
  for (auto [label, edit, updown, text, field, y] :
       {std::tuple{&Label65, &Edit2, &UpDown1, "Karenz bis zum Mahnbeginn", "Mahnkarenz", 98},
        std::tuple{&Label66, &Edit3, &UpDown2, "Zwischen den Mahnungen", "Mahnabstand", 124}}) {
    label->setParent(box);
    label->setText(QString::fromUtf8(text));
    label->setGeometry(8, y + 3, kSpalte - 10, 18);
    edit->setParent(box);
    edit->setReadOnly(true);
    edit->setGeometry(kSpalte, y, 60, 22);
    updown->setParent(box);
    updown->setRange(0, highest_dunning_days);
    updown->setGeometry(kSpalte + 62, y, 70, 22);
    connect(updown, &QSpinBox::valueChanged, this,
            [this, updown, edit, field] { ui::guarded([&] { mahnwert(*updown, *edit, field); }); });
  }
  Label67.setParent(box);
  Label67.setText("Verzugszinsen (% pa)");
  Label67.setGeometry(8, 153, kSpalte - 10, 18);
  DBEdit70.setParent(box);
  bind(DBEdit70, kk, "Zinsen");
  DBEdit70.setGeometry(kSpalte, 150, 80, 22);
  bound_edit(*box, kk, "FiBu", "Verdichtungskonto", 8, 176, 80);
  caption(*box, "Zahlungsziel (Tage)", 8, 202, kSpalte - 10);
  Edit4.setParent(box);
  Edit4.setGeometry(kSpalte, 202, 60, 22);
  UpDown3.setParent(box);
  UpDown3.setRange(0, masterdata::highest_payment_target);
  UpDown3.setGeometry(kSpalte + 62, 202, 70, 22);
  // The payment target can be typed or stepped. Each handler brings the other control up to date,
  // and loading_ keeps one from answering the other.
  connect(&Edit4, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { Edit4Change(); }); });
  connect(&UpDown3, &QSpinBox::valueChanged, this, [this](int value) { ui::guarded([&] { UpDown3Click(value); }); });
  caption(*box, "Status (wenn Kunde)", 8, 228, kSpalte - 10).setBuddy(&DBComboBox6);
  DBComboBox6.setParent(box);
  bind(DBComboBox6, kk, "Status");
  DBComboBox6.SetStyle(TDBComboBox::csDropDownList);
  DBComboBox6.SetItems(labels(data::party_states));
  DBComboBox6.setGeometry(kSpalte, 228, 200, 22);
  bound_edit(*box, kk, "Saldo", "Kontensaldo", 8, 254, 120).SetReadOnly(true);
  bound_edit(*box, kk, "VKUmsatz", "Umsatz Verkauf", 8, 280, 120).SetReadOnly(true);
  bound_edit(*box, kk, "EKUmsatz", "Umsatz Einkauf", 8, 306, 120).SetReadOnly(true);
  CheckBox1.setParent(box);
  CheckBox1.setText("Werte nicht ermitteln");
  CheckBox1.setGeometry(240, 282, 150, 20);

  auto* tax = new QGroupBox("Umsatzsteuer", &page);
  tax->setGeometry(416, 258, 392, kKastenHoehe);
  bound_edit(*tax, kk, "UStIdNr", "USt-Id-Nummer", 8, 20, 200);
  bound_edit(*tax, kk, "Gewerbe", "Beruf/ Gewerbe", 8, 46, 200);
  int y = 76;
  for (auto [field, text] : {std::pair{"Steuerausweis", "Steuerausweisberechtigt"},
                             std::pair{"P24_Ausweis", "Umsatzsteuer nach § 24 UStG"}}) {
    auto* check = new TDBCheckBox(tax);
    check->setText(QString::fromUtf8(text));
    bind(*check, kk, field);
    check->setGeometry(8, y, 360, 20);
    y += 24;
    // The check box for § 24 is shown only while the party may show tax. It is made in the next
    // pass of the loop, so the handler looks the member up when it runs and tests it for null.
    if (std::string(field) == "Steuerausweis")
      connect(check, &QCheckBox::toggled, this, [this](bool on) { if (P24_Ausweis) P24_Ausweis->setVisible(on); });
    else
      P24_Ausweis = check;
  }
  caption(*tax, "Nur für Gutschriften (§14,5 UStG):", 8, 128, 300);
  bound_edit(*tax, kk, "Steuernummer", "Steuernummer", 8, 152, 200);
  auto* dreizehn = new TDBCheckBox(tax);
  dreizehn->setText(QString::fromUtf8("Steuerschuldner als Leistungsempfänger (§13b UStG)"));
  bind(*dreizehn, kk, "Dreizehn");
  dreizehn->setGeometry(8, 182, 370, 20);
}

void TKundenLieferanten::build_ansprechpartner() {
  QWidget& page = TabSheet3;
  TDataSource& kan = b1().KANsource;
  DBGrid3.setParent(&page);
  DBGrid3.SetDataSource(&kan);
  DBGrid3.SetOptions(dgRowSelect);
  DBGrid3.SetColumns({{"NACHNAME", "Nachname", 120, false, {}}, {"VORNAME", "Vorname", 100, false, {}}});
  DBGrid3.setGeometry(8, 8, 260, 500);
  DBNavigator1.setParent(&page);
  DBNavigator1.SetDataSource(&kan);
  DBNavigator1.SetVisibleButtons(NavButton(nbInsert) | NavButton(nbDelete));
  DBNavigator1.setGeometry(8, 512, 120, 26);
  // Nine rows of 26 pixels bring y from 8 to 242. The private box starts at 246 and ends at 376,
  // and adding 142 puts the first check box at 384, eight pixels below it.
  int y = 8;
  for (auto [field, text] :
       {std::pair{"NACHNAME", "Name"}, std::pair{"VORNAME", "Vorname"}, std::pair{"TITEL", "Titel"},
        std::pair{"DURCHWAHL", "Telefon"}, std::pair{"FAXBETR", "Fax"}, std::pair{"ADRESSERGAENZUNG", "Adreßergänzung"},
        std::pair{"BRIEFANREDE", "Briefanrede"}, std::pair{"Email", "eMail"}, std::pair{"Bereich", "Abteilung"}}) {
    bound_edit(page, kan, field, text, 280, y, 260);
    y += 26;
  }
  auto* privat = new QGroupBox("Privat", &page);
  privat->setGeometry(280, y + 4, 520, 130);
  bound_edit(*privat, kan, "PLZ", "PLZ/ Ort", 8, 20, 80);
  auto* ort = new TDBEdit(privat);
  bind(*ort, kan, "ORT");
  ort->setGeometry(196, 20, 200, 22);
  bound_edit(*privat, kan, "TELEFON", "Telefon", 8, 46, 200);
  bound_edit(*privat, kan, "FAX", "Fax", 8, 72, 200);
  bound_edit(*privat, kan, "STRASSE", "Straße", 8, 98, 300);
  y += 142;
  for (auto [field, text] :
       {std::pair{"Gesetzlichervertreter", "Gesetzlicher Vertreter"}, std::pair{"HAUPTANSPRECH", "Hauptansprechpartner"},
        std::pair{"MAILINGS", "Extramailings"}, std::pair{"DUZEN", "Duzen"},
        std::pair{"PRIVATVERWENDEN", "Privatadresse verwenden"}}) {
    auto* check = new TDBCheckBox(&page);
    check->setText(QString::fromUtf8(text));
    bind(*check, kan, field);
    check->setGeometry(280, y, 240, 20);
    y += 22;
  }
}

void TKundenLieferanten::build_notizen() {
  QWidget& page = TabSheet4;
  DBGrid4.setParent(&page);
  DBGrid4.SetDataSource(&b1().KNOTsource);
  DBGrid4.SetOptions(dgEditing);
  DBGrid4.SetColumns({{"Erledigt", "Erledigt", 60, false, {}}, {"GEGENSTAND", "Gegenstand", 260, false, {}}, {"DATUM", "Datum", 120, false, {}}});
  DBGrid4.setGeometry(8, 8, 480, 220);
  DBMemo1.setParent(&page);
  bind(DBMemo1, b1().KNOTsource, "NOTIZ");
  DBMemo1.setGeometry(8, 236, 480, 240);
  int x = 500;
  for (auto [button, text] : {std::pair{&SpeedButton3, "Briefbögen verwenden"},
                              std::pair{&SpeedButton7, "Briefkopf mit Graphik verwenden"},
                              std::pair{&SpeedButton8, "Standardbriefkopf"}}) {
    button->setParent(&page);
    button->setCheckable(true);
    // Makes the three buttons exclude one another, as they share a parent. letterhead reads the
    // choice back as 1, 2 or 3.
    button->setAutoExclusive(true);
    button->setToolTip(QString::fromUtf8(text));
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 8, 300, 24);
    x += 0;
    button->move(500, button == &SpeedButton3 ? 8 : button == &SpeedButton7 ? 34 : 60);
  }
  caption(page, "Kopien", 500, 92, 60).setBuddy(&UpDown4);
  UpDown4.setParent(&page);
  UpDown4.setRange(1, masterdata::highest_copies);
  UpDown4.setGeometry(560, 92, 60, 22);
  caption(page, "Zeilenabstand", 630, 92, 90).setBuddy(&Zeilenabstand);
  Zeilenabstand.setParent(&page);
  Zeilenabstand.addItems({"1", QString::fromUtf8("1½"), "2"});
  Zeilenabstand.setCurrentIndex(1);
  Zeilenabstand.setGeometry(720, 92, 60, 22);
  DBCheckBox20.setParent(&page);
  DBCheckBox20.setText("Stempel und Unterschrift");
  // The check box stands for a number in the note's row: checked stores stamp_positions, unchecked
  // stores 0.
  DBCheckBox20.ValueChecked = std::to_string(masterdata::stamp_positions);
  DBCheckBox20.ValueUnchecked = "0";
  bind(DBCheckBox20, b1().KNOTsource, "Positionen");
  DBCheckBox20.setGeometry(500, 118, 300, 20);
  CheckBox2.setParent(&page);
  CheckBox2.setText("Steuernummern im Briefkopf");
  CheckBox2.setGeometry(500, 140, 300, 20);
  CheckBox3.setParent(&page);
  CheckBox3.setText("Bankverbindung angeben");
  CheckBox3.setChecked(true);
  CheckBox3.setGeometry(500, 162, 300, 20);
  caption(page, "Datei- anhang", 500, 200, 90).setBuddy(&Edit5);
  Edit5.setParent(&page);
  Edit5.setReadOnly(true);
  Edit5.setGeometry(590, 200, 180, 22);
  BitBtn46.setParent(&page);
  BitBtn46.setText("...");
  BitBtn46.setGeometry(772, 200, 28, 22);
  connect(&BitBtn46, &QPushButton::clicked, this, [this] { ui::guarded([this] { attachment_choice(); }); });
  for (auto [button, text, x] : {std::tuple{&BitBtn44, "Als Brief", 500}, std::tuple{&BitBtn45, "EMail (PDF)", 604},
                                 std::tuple{&BitBtn48, "EMail", 708}}) {
    button->setParent(&page);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 232, 100, 26);
  }
  connect(&BitBtn44, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn44Click(false); }); });
  connect(&BitBtn45, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn44Click(true); }); });
  connect(&BitBtn48, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn48Click(); }); });
  DBGrid4.installEventFilter(this);
  // The report viewer is a hidden child: the letters need it as a print engine and never show it
  // on the page.
  RW.setParent(this);
  RW.hide();
  BitBtn11.setParent(&page);
  BitBtn11.setText("Etikett...");
  BitBtn11.setGeometry(500, 300, 100, 26);
  connect(&BitBtn11, &QPushButton::clicked, this, [this] {
    ui::guarded([this] {
      std::unique_ptr<TP1> form = CreateForm<TP1>();
      QListWidget& list = form->ListBox1();
      // The label form's own list is replaced by the current party's number, already selected, so
      // that a label for this party needs no search. The window size is restored before the form
      // is shown and stored after it closes.
      list.clear();
      list.addItem(QString::number(b1().KK.FieldByName("Nr").AsInteger()));
      list.item(0)->setSelected(true);
      if (Sizes != nullptr) Sizes->sset(*form);
      form->ShowModal();
      if (Sizes != nullptr) Sizes->sstore(*form);
    });
  });
}

// The pages end 40 pixels above the lower edge and the button starts 34 above it. At a height of
// 720 the pages reach from 38 to 680 and the button from 686 to 714.
void TKundenLieferanten::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  PageControl1.setGeometry(4, 38, w - 8, h - 78);
  BitBtn7.setGeometry(w - 108, h - 34, 100, 28);
}

// ------------------------------------------------------------- the port

bool TKundenLieferanten::DBEdit73ReadOnly() const { return DBEdit73.ReadOnly(); }

// The arrows change the same number as the field, so they are locked and released together with
// it.
void TKundenLieferanten::SetDBEdit73ReadOnly(bool read_only) {
  DBEdit73.SetReadOnly(read_only);
  NummerAuf.setEnabled(!read_only);
  NummerAb.setEnabled(!read_only);
}

void TKundenLieferanten::SetDBEdit73Color(std::uint32_t color) {
  number_colour_ = color;
  ui::set_colour(DBEdit73, color);
}

void TKundenLieferanten::focusDBEdit73() { DBEdit73.setFocus(); }

void TKundenLieferanten::SetBitBtn47Visible(bool visible) { BitBtn47.setVisible(visible); }

void TKundenLieferanten::SetName1labelCaption(const std::string& caption) {
  Name1label.setText(QString::fromStdString(caption));
}

void TKundenLieferanten::Setname2labelCaption(const std::string& caption) {
  name2label.setText(QString::fromStdString(caption));
}

// The enumerator's value is the index here, so the array must follow the order in which
// dunning_control lists its names.
void TKundenLieferanten::SetEnabled(dunning_control control, bool enabled) {
  QWidget* widgets[] = {&Label65, &Label66, &Label67, &Edit2, &Edit3, &DBEdit70, &UpDown1, &UpDown2};
  widgets[static_cast<int>(control)]->setEnabled(enabled);
}

// The index equals the address's Art code. With no button marked the result is 0, the house
// address.
int TKundenLieferanten::RadioGroup1ItemIndex() const {
  for (int i = 0; i < 3; ++i)
    if (Adressart[i].isChecked()) return i;
  return 0;
}

// An index outside 0 to 2 leaves the marked button as it is, so an address row with some other Art
// code does no harm here.
void TKundenLieferanten::SetRadioGroup1ItemIndex(int index) {
  if (index >= 0 && index < 3) Adressart[index].setChecked(true);
}

bool TKundenLieferanten::Down(letterhead_button button) const {
  const QToolButton* buttons[] = {&SpeedButton3, &SpeedButton7, &SpeedButton8};
  return buttons[static_cast<int>(button)]->isChecked();
}

// Only setting a button to true is enough to change the letterhead, as the exclusive group
// releases the others. The order must match the one in Down.
void TKundenLieferanten::SetDown(letterhead_button button, bool down) {
  QToolButton* buttons[] = {&SpeedButton3, &SpeedButton7, &SpeedButton8};
  buttons[static_cast<int>(button)]->setChecked(down);
}

// ----------------------------------------------------------- life cycle

void TKundenLieferanten::FormShow() {
  UpDown4.setValue(C1->getKopien(letter_print_kind));
  // Read once per showing. A single empty value among server, login and password keeps both mail
  // buttons off for every party, whatever its address.
  mail_settings_ = true;
  for (const int number : {kSmtpServer, kMailLogin, kMailPassword})
    if (C1->geteinstellungstr(number, 0, Date()).empty()) mail_settings_ = false;
  // Forgets the shown number, so that the next data change counts as a new party even if the
  // number is the same as at the last showing.
  shown_number_.reset();
  anzeigen();
  // A positive startsv names a note by its counter: the form then opens on that note with the
  // notes page in front. The search follows anzeigen, which may have had the pages hidden.
  if (startsv > 0) {
    b1().KNOT.Locate("ZAEHLER", TVariant(startsv), {});
    PageControl1.setCurrentWidget(&TabSheet4);
  }
  PostMessage(this, WM_Mandatsbutton, 0, 0);
}

// Entries still open are stored when the form goes away. B1 can be gone before this form while the
// program ends, hence the test.
void TKundenLieferanten::FormHide() {
  if (B1) b1().postall();
}

// Brings everything that is not bound to a field in line with the current party: mandate area,
// mail buttons, day values, letterhead and address kind. An empty table hides the pages and ends
// the work there, since there is no row to read.
void TKundenLieferanten::anzeigen() {
  TVDRTable& kk = b1().KK;
  const bool empty = kk.IsEmpty();
  PageControl1.setVisible(!empty);
  if (empty) return;
  checkmandate();
  if (PageControl1.currentIndex() == 1 && !CheckBox1.isChecked()) b1().KKcalcfields2(kk);
  mail_buttons();
  // Setting the spin boxes fires their handlers. Without the flag a stored 25000 days, clamped to
  // 20000 by the box, would be posted to the party just by looking at it. As mahnwert returns
  // early meanwhile, the edits are filled by hand here.
  loading_ = true;
  const int konditionen = kk.FieldByName("Konditionen").AsInteger();
  UpDown3.setValue(masterdata::payment_target_of(konditionen));
  Edit4.setText(QString::number(masterdata::payment_target_of(konditionen)));
  UpDown1.setValue(kk.FieldByName("Mahnkarenz").AsInteger());
  Edit2.setText(QString::number(UpDown1.value()));
  UpDown2.setValue(kk.FieldByName("Mahnabstand").AsInteger());
  Edit3.setText(QString::number(UpDown2.value()));
  loading_ = false;
  if (kk.State() != dsInsert) {
    TVDRTable& notes = b1().KNOT;
    // The letterhead follows the current note. A party without notes, and any stored value other
    // than 1 or 2, gives the standard letterhead.
    const int formular = notes.IsEmpty() ? 3 : notes.FieldByName("Formular").AsInteger();
    SetDown(formular == 1   ? letterhead_button::SpeedButton3
            : formular == 2 ? letterhead_button::SpeedButton7
                            : letterhead_button::SpeedButton8,
            true);
    matchcode_pruefen();
    ArtClick();
  }
  // Marks the kind of the address row that is current, or the house address when the party has
  // none yet.
  TVDRTable& addresses = b1().KADR;
  SetRadioGroup1ItemIndex(addresses.IsEmpty() ? 0 : addresses.FieldByName("Art").AsInteger());
}

// ------------------------------------------------------------ navigation

void TKundenLieferanten::navigate(void (*move)(TDataSet&)) {
  ui::guarded([&] {
    hide_jump();
    b1().postall();
    move(b1().KK);
  });
}

// Stopping the timer matters as much as hiding the edit: a pending jump would otherwise fire later
// and leave the party the user has since chosen.
void TKundenLieferanten::hide_jump() {
  Timer1.SetEnabled(false);
  Edit1.hide();
}

// Opens the jump edit over the button with the current number selected, so the first digit typed
// replaces it. The signals are blocked because filling in the number would already start a search.
void TKundenLieferanten::BitBtn47Click() {
  Edit1.blockSignals(true);
  Edit1.setText(QString::number(b1().KK.FieldByName("Nr").AsInteger()));
  Edit1.blockSignals(false);
  Edit1.show();
  Edit1.setFocus();
  Edit1.selectAll();
}

// Searches while the user types. Text that is no whole number, an empty edit included, changes
// nothing; an exact hit moves at once and cancels the waiting jump.
void TKundenLieferanten::Edit1Change() {
  bool ok = false;
  const int nr = Edit1.text().trimmed().toInt(&ok);
  if (!ok) return;
  b1().postall();
  if (b1().KK.Locate("Nr", TVariant(nr), {})) {
    Timer1.SetEnabled(false);
    return;
  }
  typed_jump_ = nr;
  // Off and on again restarts the interval, so the jump to the next higher number waits until no
  // key has been pressed for jump_delay_ms.
  Timer1.SetEnabled(false);
  Timer1.SetEnabled(true);
}

// Jumps to the smallest existing number at or above the typed one. With the parties 68 and 700,
// typing 70 finds no exact match and after the pause leads to 700, which then also stands in the
// edit.
void TKundenLieferanten::Timer1Timer() {
  Timer1.SetEnabled(false);
  ui::guarded([this] {
    const auto query = data::company_query("SELECT MIN(nr) FROM kk WHERE nr>=" + std::to_string(typed_jump_));
    query->Open();
    // MIN over no rows still returns one row, holding null. This is the case when the typed number
    // is higher than every stored one, and the current party stays.
    if (query->Eof() || query->Fields()[0].IsNull()) return;
    const int nr = query->Fields()[0].AsInteger();
    if (!b1().KK.Locate("Nr", TVariant(nr), {})) return;
    Edit1.blockSignals(true);
    Edit1.setText(QString::number(nr));
    Edit1.blockSignals(false);
  });
}

void TKundenLieferanten::BitBtn4Click() {
  hide_jump();
  b1().postall();
  std::unique_ptr<TF1> picker = CreateForm<TF1>();
  // The picker receives this form's address through its tag. The cast to TForm first fixes which
  // address is stored, so whoever reads the tag must turn it back into a TForm pointer and nothing
  // else.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->SetEnthaltenIndex(0);
  picker->SetCaption("Kunden und Lieferanten");
  picker->ShowModal();
}

void TKundenLieferanten::BitBtn5Click() {
  hide_jump();
  b1().postall();
  b1().KK.Append();
  // The display is not refreshed for an insert; the first party of an empty
  // company would otherwise be typed into hidden pages.
  PageControl1.setVisible(true);
}

void TKundenLieferanten::BitBtn6Click() {
  hide_jump();
  TVDRTable& kk = b1().KK;
  if (kk.IsEmpty()) return;
  // The rule returns its reason as text, and an empty text permits the deletion. It is asked
  // before the user is, so nobody confirms a deletion that cannot be done.
  if (const std::string sperre = masterdata::loeschsperre(kk.FieldByName("Nr").AsInteger(),
                                                          kk.FieldByName("Bezeichnung").AsString(),
                                                          kk.FieldByName("Saldo").AsFloat());
      !sperre.empty()) {
    MessageDlg(sperre, mtError, mbOK);
    return;
  }
  const std::string question = "Wollen Sie \"" + kk.FieldByName("Bezeichnung").AsString() + "\" löschen?";
  if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes) return;
  // Open entries are stored only after the confirmation: answering no leaves the row in the state
  // it was in.
  b1().postall();
  kk.Delete();
}

void TKundenLieferanten::BitBtn7Click() {
  b1().postall();
  // A modal form ends through its result, which its caller can read; a form shown normally is just
  // closed.
  if (Modal()) SetModalResult(mrOk);
  else Close();
}

// Steps to the next free party number above or below the present one. A result of 0 or less means
// there is none and keeps the number. The row is not opened for editing here; the method counts on
// the number being unlocked only while it may change.
void TKundenLieferanten::nummer_schritt(bool up) {
  if (DBEdit73.ReadOnly()) return;
  TField& nr = b1().KK.FieldByName("Nr");
  const int next = C1->nextFreeKK(up, nr.AsInteger());
  if (next > 0) nr.SetAsInteger(next);
}

// ----------------------------------------------------------- master data

void TKundenLieferanten::RadioGroup1Click(int index) {
  TVDRTable& addresses = b1().KADR;
  if (!addresses.IsEmpty() && addresses.FieldByName("Art").AsInteger() == index && addresses.State() != dsInsert)
    return;
  b1().postall();
  if (!addresses.Locate("Art", TVariant(index), {})) addresses.Append();
}

void TKundenLieferanten::ArtClick() {
  const int art = b1().KK.FieldByName("Art").AsInteger();
  // The captions count from 0 and the kinds from 1, so kind 2 takes entry 1. For any other kind
  // the caption stays as it was.
  if (art >= 1 && art <= 3) LabelEigKundennummer.setText(QString::fromUtf8(own_number_captions[art - 1]));
}

// Lets the match code follow the names while they are typed, until the user has chosen a different
// one. It reads the edits and not the fields, because the fields get the typed text only when the
// edit is left.
void TKundenLieferanten::name_changed() {
  if (Matchcode_abw) return;
  TVDRTable& kk = b1().KK;
  edit(kk);
  kk.FieldByName("Matchcode").SetAsString(masterdata::standard_matchcode(text_of(DBEdit1), text_of(DBEdit2)));
}

// Clears the placeholder "neu" when the name is entered, so the user need not delete it. The match
// code goes with it, and resetting the flag lets name_changed derive it again.
void TKundenLieferanten::name1_entered() {
  TVDRTable& kk = b1().KK;
  if (kk.IsEmpty() || kk.FieldByName("Name1").AsString() != "neu") return;
  edit(kk);
  kk.FieldByName("Name1").SetAsString("");
  kk.FieldByName("Matchcode").SetAsString("");
  Matchcode_abw = false;
}

// Replaces the match code, even one typed by hand, with the one derived from the stored names.
// Afterwards it follows the names again.
void TKundenLieferanten::matchcode_standard() {
  TVDRTable& kk = b1().KK;
  if (kk.IsEmpty()) return;
  edit(kk);
  kk.FieldByName("Matchcode")
      .SetAsString(masterdata::standard_matchcode(kk.FieldByName("Name1").AsString(), kk.FieldByName("Name2").AsString()));
  Matchcode_abw = false;
}

// Decides whether name_changed may overwrite the match code. While DBEdit3 has the focus its text
// is newer than the field, so the typed text counts; at other times the row does.
void TKundenLieferanten::matchcode_pruefen() {
  TVDRTable& kk = b1().KK;
  const std::string matchcode = DBEdit3.hasFocus() ? text_of(DBEdit3) : kk.FieldByName("Matchcode").AsString();
  Matchcode_abw = masterdata::matchcode_deviates(matchcode, kk.FieldByName("Name1").AsString(),
                                                 kk.FieldByName("Name2").AsString());
}

// ------------------------------------------------------------ conditions

void TKundenLieferanten::Edit4Change() {
  if (loading_) return;
  TVDRTable& kk = b1().KK;
  // The field Konditionen carries the payment target together with the value the combo box
  // "Sperre" is bound to. The old number therefore goes into with_payment_target, so that only the
  // days in it are exchanged.
  const int typed = masterdata::typed_payment_target(text_of(Edit4));
  const int old = kk.FieldByName("Konditionen").AsInteger();
  const int stored = masterdata::with_payment_target(old, typed);
  // Also keeps the row closed when the typed text amounts to the target already stored; merely
  // retyping a value does not mark the party as changed.
  if (stored == old) return;
  edit(kk);
  kk.FieldByName("Konditionen").SetAsInteger(stored);
  loading_ = true;
  UpDown3.setValue(masterdata::payment_target_of(stored));
  loading_ = false;
}

// The counterpart of Edit4Change for the arrows. The edit is brought up to date even when the
// stored target already matches, so that an entry the rules did not accept does not remain
// visible.
void TKundenLieferanten::UpDown3Click(int value) {
  if (loading_ || value > masterdata::highest_payment_target) return;
  TVDRTable& kk = b1().KK;
  const int old = kk.FieldByName("Konditionen").AsInteger();
  loading_ = true;
  Edit4.setText(QString::number(value));
  loading_ = false;
  if (masterdata::payment_target_of(old) == value) return;
  edit(kk);
  kk.FieldByName("Konditionen").SetAsInteger(masterdata::with_payment_target(old, value));
}

// Shared by both dunning values; field says which one is written. Unlike the payment target, the
// change is posted at once, together with whatever else was open in the party's row.
void TKundenLieferanten::mahnwert(QSpinBox& updown, QLineEdit& edit_box, const char* field) {
  if (loading_) return;
  edit_box.setText(QString::number(updown.value()));
  TVDRTable& kk = b1().KK;
  if (kk.IsEmpty() || kk.FieldByName(field).AsInteger() == updown.value()) return;
  edit(kk);
  kk.FieldByName(field).SetAsInteger(updown.value());
  kk.Post();
}

// ------------------------------------------------------------------ banks

void TKundenLieferanten::after_focus_change(std::function<void()> fn) {
  // The control writes its entry when it is left; the rule reads it after.
  QTimer::singleShot(0, this, [fn = std::move(fn)] { ui::guarded(fn); });
}

// The values are listed in the member order of bank_row; swapping two lines would compile and mix
// up the fields.
masterdata::bank_row TKundenLieferanten::bankzeile() {
  TVDRTable& bank = b1().KBK;
  return {bank.FieldByName("Konto").AsString(), bank.FieldByName("BLZ").AsString(), bank.FieldByName("IBAN").AsString(),
          bank.FieldByName("BIC").AsString(), bank.FieldByName("Bankname").AsString()};
}

// Derives IBAN, BIC and bank name after account number or bank code has been left. vorher is the
// row before the entry and tells derived_bank_row what changed. When nothing is to change, the row
// is not opened, so walking through the fields does not leave it in edit state.
void TKundenLieferanten::bank_konto_verlassen(const masterdata::bank_row& vorher) {
  TVDRTable& bank = b1().KBK;
  // A new bank row counts although the table still reports itself empty; only with neither a
  // stored nor a new row is there nothing to do.
  if (bank.IsEmpty() && bank.State() != dsInsert) return;
  const masterdata::bank_row jetzt = bankzeile();
  const masterdata::bank_lookups lookups{
      [](const std::string& blz, const std::string& konto) { return C1->getibanfromkonto(blz, konto); },
      [](const std::string& blz) { return C1->getbicfromblz(blz); },
      [](const std::string& blz) { return C1->getBankFromBLZ(blz); }};
  const masterdata::bank_row neu = masterdata::derived_bank_row(vorher, jetzt, lookups);
  if (neu != jetzt) {
    edit(bank);
    for (auto [field, value] : {std::pair{"IBAN", &neu.iban}, std::pair{"BIC", &neu.bic},
                                std::pair{"Bankname", &neu.bankname}})
      if (bank.FieldByName(field).AsString() != *value) bank.FieldByName(field).SetAsString(*value);
  }
  if (!neu.iban.empty() && !neu.bic.empty()) mandate_sichtbar();
  iban_abgleich();
}

// The last disagreement is kept, and is also overwritten by an empty one. A fault that was
// corrected and then made again is therefore told again.
void TKundenLieferanten::iban_abgleich() {
  const std::string widerspruch = masterdata::iban_disagreement(bankzeile());
  // Told once for each disagreement, not at every field of the row left.
  if (!widerspruch.empty() && widerspruch != iban_widerspruch_) MessageDlg(widerspruch, mtWarning, mbOK);
  iban_widerspruch_ = widerspruch;
}

// Brings IBAN and BIC into their stored form and takes a refused one out of the row. Each is
// judged by itself, so a faulty BIC does not cost a good IBAN. True only if neither was refused;
// an empty value counts as accepted.
bool TKundenLieferanten::bankdaten_uebernehmen() {
  TVDRTable& bank = b1().KBK;
  TField& iban = bank.FieldByName("IBAN");
  TField& bic = bank.FieldByName("BIC");
  const std::string i = data::normalized_bank_id(iban.AsString()), b = data::normalized_bank_id(bic.AsString());
  const std::string iban_fehler = i.empty() ? i : data::iban_entry_fault(i, static_cast<size_t>(iban.Size()));
  const std::string bic_fehler = b.empty() ? b : data::bic_entry_fault(b);
  // A value a bank would refuse is taken back, never stored.
  const std::string neu_iban = iban_fehler.empty() ? i : std::string(), neu_bic = bic_fehler.empty() ? b : std::string();
  // Both fields are written before a message opens, so the row no longer holds the refused value
  // while the user reads why.
  if (neu_iban != iban.AsString() || neu_bic != bic.AsString()) {
    edit(bank);
    iban.SetAsString(neu_iban);
    bic.SetAsString(neu_bic);
  }
  for (const std::string* fehler : {&iban_fehler, &bic_fehler})
    if (!fehler->empty()) MessageDlg(*fehler, mtError, mbOK);
  return iban_fehler.empty() && bic_fehler.empty();
}

void TKundenLieferanten::bank_iban_verlassen() {
  TVDRTable& bank = b1().KBK;
  if (bank.IsEmpty() && bank.State() != dsInsert) return;
  // After a refusal nothing is derived: the value that would be split is gone.
  if (!bankdaten_uebernehmen()) return;
  const std::string iban = bank.FieldByName("IBAN").AsString();
  if (masterdata::is_german_iban(iban)) {
    edit(bank);
    // Fills gaps only, so an account number or bank code the user entered stays, and iban_abgleich
    // reports it if it contradicts the IBAN. The bank code comes before the name because the name
    // is looked up by it.
    if (const auto parts = masterdata::split_german_iban(iban)) {
      if (bank.FieldByName("Konto").AsString().empty()) bank.FieldByName("Konto").SetAsString(parts->konto);
      if (bank.FieldByName("BLZ").AsString().empty()) bank.FieldByName("BLZ").SetAsString(parts->blz);
    }
    TField& name = bank.FieldByName("Bankname");
    if (name.AsString().empty()) name.SetAsString(C1->getBankFromBLZ(bank.FieldByName("BLZ").AsString()));
  }
  if (!iban.empty()) mandate_sichtbar();
  iban_abgleich();
}

// The deliberate recalculation by double click. Unlike the rules for leaving a field it overwrites
// BIC, IBAN and bank name even when they are filled, and posts the row. A bank code that is not
// exactly eight characters long changes nothing.
void TKundenLieferanten::bank_neu_berechnen() {
  TVDRTable& bank = b1().KBK;
  const std::string blz = bank.FieldByName("BLZ").AsString();
  if (blz.size() != 8) return;
  const std::string konto = bank.FieldByName("Konto").AsString();
  edit(bank);
  bank.FieldByName("BIC").SetAsString(C1->getbicfromblz(blz));
  bank.FieldByName("IBAN").SetAsString(C1->getibanfromkonto(blz, konto));
  bank.FieldByName("Bankname").SetAsString(C1->getBankFromBLZ(blz));
  bank.Post();
}

void TKundenLieferanten::mandate_sichtbar() {
  Label70.show();
  BitBtn9.show();
}

// Fits the columns to the header after a resize. The controls' present widths are the proportions,
// so widths the user has changed survive. The scroll bar's width is allowed for even while it is
// hidden, with a default value, and each control then takes the place of the section with its
// index.
void TKundenLieferanten::kopf_anpassen(THeaderControl& header, const std::vector<QWidget*>& controls,
                                       TDBCtrlGrid& grid) {
  std::vector<int> widths;
  for (const QWidget* control : controls) widths.push_back(control->width());
  const int bar = grid.ScrollBar().isVisible() ? grid.ScrollBar().width() : masterdata::default_scroll_bar_width;
  const std::vector<int> sections = masterdata::scaled_sections(widths, header.width(), bar);
  int x = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    header.SetSectionWidth(static_cast<int>(i), sections[i]);
    controls[i]->setGeometry(x, controls[i]->y(), sections[i], controls[i]->height());
    x += sections[i];
  }
}

// --------------------------------------------------------------- mandates

void TKundenLieferanten::checkmandate() {
  if (!B1) return;
  mandatsbereich();
  checkee();
}

// Shows the mandate area in two steps. Without a bank row the whole area is hidden; with one but
// no mandate, hiding the grid and its header uncovers the panel's text that none is recorded.
void TKundenLieferanten::mandatsbereich() {
  if (!B1) return;
  TVDRTable& bank = b1().KBK;
  const bool banks = !bank.IsEmpty();
  Panel11.setVisible(banks);
  Label70.setVisible(banks);
  BitBtn9.setVisible(banks);
  const bool mandates = banks && !b1().KMANDATE.IsEmpty();
  DBCtrlGrid2.setVisible(mandates);
  HeaderControl2.setVisible(mandates);
  if (mandates) {
    TVDRTable& mandate = b1().KMANDATE;
    mandatsbutton(mandate.FieldByName("Art").AsInteger(), !mandate.FieldByName("SignDate").IsNull());
  } else {
    mandatsbutton(std::nullopt, false);
  }
}

// The letter button exists only for a kind and signature state that has a letter. Its caption is
// more than decoration: BitBtn10Click reads it to choose the letter.
void TKundenLieferanten::mandatsbutton(std::optional<int> art, bool unterschrieben) {
  const std::optional<std::string> text =
      art ? masterdata::mandate_letter_caption(*art, unterschrieben) : std::nullopt;
  BitBtn10.setVisible(text.has_value());
  if (text) BitBtn10.setText(QString::fromUtf8(*text));
}

// Takes the kind from the combo box and not from the row, since the choice just made may not have
// reached the field yet. An index outside the list, such as -1 for no choice, leaves the button
// unchanged.
void TKundenLieferanten::checkbb8() {
  if (!B1 || b1().KMANDATE.IsEmpty()) return;
  const int index = DBComboBox10.currentIndex();
  if (index < 0 || index >= static_cast<int>(std::size(data::mandate_kinds))) return;
  mandatsbutton(data::mandate_kinds[static_cast<size_t>(index)].code,
                !b1().KMANDATE.FieldByName("SignDate").IsNull());
}

// Keeps the bank row's flag in line with the mandates: it is true as soon as one signed mandate of
// the listed kinds exists for the party. Only the existence of a row is tested, so the number of
// hits does not matter.
void TKundenLieferanten::checkee() {
  TVDRTable& bank = b1().KBK;
  if (bank.IsEmpty() || bank.State() == dsInsert) return;
  const std::string nr = std::to_string(bank.FieldByName("Nr").AsInteger());
  const auto count = data::company_query(
      "SELECT a.nr FROM kmandate a, kbk b where (art IN (1,3,4,5,11,13,14))AND(a.nr=b.nr)AND(a.nr=" + nr +
      ")AND NOT(a.signdate IS NULL)");
  count->Open();
  const bool signed_mandate = !count->Eof();
  count->Close();
  // A row being edited takes the flag with its other changes: written
  // behind its back, its own post would find the row changed and take it
  // for another workplace's change.
  if (editing(bank)) {
    TField& flag = bank.FieldByName("EEliegtvor");
    if (flag.IsNull() || flag.AsBoolean() != signed_mandate) flag.SetAsBoolean(signed_mandate);
    return;
  }
  // The update covers every bank row of the party and not just the current one. The refresh brings
  // the new flag into the open table.
  const auto update = data::company_query(std::string("UPDATE kbk SET eeliegtvor=") +
                                          (signed_mandate ? "TRUE" : "FALSE") + " WHERE (nr=" + nr + ")");
  update->ExecSQL();
  bank.Refresh();
}

// A bank row still open is posted before the mandate is added to the party. The new mandate is
// posted at once, then shown with the focus on its kind, which is what the user has to choose
// first.
void TKundenLieferanten::neues_mandat() {
  TVDRTable& bank = b1().KBK;
  if (bank.IsEmpty()) return;
  if (editing(bank)) bank.Post();
  TVDRTable& mandate = b1().KMANDATE;
  mandate.Append();
  mandate.Post();
  Panel11.show();
  DBCtrlGrid2.show();
  HeaderControl2.show();
  mandatsbutton(mandate.FieldByName("Art").AsInteger(), !mandate.FieldByName("SignDate").IsNull());
  DBComboBox10.setFocus();
}

// ----------------------------------------------------------------- events

bool TKundenLieferanten::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
    // Runs ahead of the chain below, because the same event may also trigger a bank rule there.
    // Leaving a field passes -1, and the field entered next then sets its own index.
    for (size_t i = 0; i + 1 < bank_controls_.size(); ++i)
      if (watched == bank_controls_[i]) bank_focus(type == QEvent::FocusIn ? static_cast<int>(i) : -1);
  }
  if (watched == &Edit1 && type == QEvent::FocusOut) {
    hide_jump();
  } else if (watched == &DBEdit1 && type == QEvent::FocusIn) {
    ui::guarded([this] { name1_entered(); });
  } else if (watched == &DBEdit3 && type == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { matchcode_standard(); });
  } else if (watched == &DBEdit3 && type == QEvent::FocusOut) {
    after_focus_change([this] { matchcode_pruefen(); });
  } else if ((watched == &DBEdit21 || watched == &DBEdit22) && type == QEvent::FocusOut && B1) {
    // The edit writes its entry after this; the row holds what was before.
    const masterdata::bank_row vorher = bankzeile();
    after_focus_change([this, vorher] {
      bank_konto_verlassen(vorher);
      mandatsbereich();
    });
  } else if ((watched == &DBEdit23 || watched == &DBEdit24) && type == QEvent::FocusOut) {
    after_focus_change([this] {
      bank_iban_verlassen();
      mandatsbereich();
    });
  } else if (watched == &DBEdit25 && type == QEvent::MouseButtonDblClick) {
    // A double click on the bank name runs the IBAN rule by hand, for instance to fill a name that
    // has been cleared.
    ui::guarded([this] {
      bank_iban_verlassen();
      mandatsbereich();
    });
  } else if ((watched == &DBEdit23 || watched == &DBEdit24) && type == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { bank_neu_berechnen(); });
  } else if (type == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched) != nullptr) {
    if (QWidget* field = static_cast<QLabel*>(watched)->buddy()) field->setFocus(Qt::MouseFocusReason);
  } else if (watched == &DBGrid2.View() && type == QEvent::FocusIn) {
    ui::guarded([this] { telefon_betreten(); });
  } else if (watched == &DBGrid4 && type == QEvent::FocusIn) {
    mail_buttons();
  } else if ((watched == &DBComboBox10 || watched == &DBEdit27) && type == QEvent::FocusOut) {
    // Kind and signature date are stored as soon as they are left. If nothing was changed, only
    // the visibility of the area is set again.
    after_focus_change([this] {
      TVDRTable& mandate = b1().KMANDATE;
      if (editing(mandate)) mandate.Post();
      else mandatsbereich();
    });
  }
  return TForm::eventFilter(watched, event);
}

// ------------------------------------------------------ letters and mail

void TKundenLieferanten::mail_buttons() {
  const std::string address = B1 && !b1().KK.IsEmpty() ? b1().KK.FieldByName("Email").AsString() : std::string();
  const bool on = mail_settings_ && address.find('@') != std::string::npos;
  BitBtn45.setEnabled(on);
  BitBtn48.setEnabled(on);
}

// The reverse of the assignment in anzeigen; the numbers are those stored in the note's field
// Formular.
int TKundenLieferanten::letterhead() const {
  if (SpeedButton3.isChecked()) return 1;
  if (SpeedButton7.isChecked()) return 2;
  return 3;
}

void TKundenLieferanten::attachment_choice() {
  OpenDialog1.Title = "Dateianlage";
  OpenDialog1.Options = ofFileMustExist;
  if (!OpenDialog1.Execute()) return;
  Edit5.setText(QString::fromStdString(OpenDialog1.FileName));
  Edit5.setToolTip(Edit5.text());
}

// Fills the placeholders with the current note's date and the attachment's name. The name is read
// from Edit5 at the moment of the call, which makes the order of steps in BitBtn44Click matter.
std::string TKundenLieferanten::fillin(int nr, const std::string& text) {
  return masterdata::brief_fillin(nr, text, b1().KNOT.FieldByName("DATUM").AsDateTime(), text_of(Edit5));
}

// Prints the current note as a letter, or writes it as a PDF and mails that. The chosen letterhead
// is put into the note before everything is stored, so the note opens with it next time. Both ways
// draw the same brief through drucke_notizbrief; only the destination of RW differs.
void TKundenLieferanten::BitBtn44Click(bool pdf) {
  TVDRTable& notes = b1().KNOT;
  if (notes.IsEmpty() && notes.State() != dsInsert) return;
  edit(notes);
  notes.FieldByName("Formular").SetAsInteger(letterhead());
  b1().postall();
  const int nr = notes.FieldByName("KTONR").AsInteger();
  masterdata::notiz_brief brief;
  brief.kunde = nr;
  brief.betreff = notes.FieldByName("GEGENSTAND").AsString();
  brief.datum = notes.FieldByName("DATUM").AsDateTime();
  brief.text = fillin(nr, notes.FieldByName("NOTIZ").AsString());
  brief.formular = letterhead();
  // The clamp covers a combo box without a selection, whose index is -1 and would reach in front
  // of the array.
  brief.zeilenabstand = masterdata::line_steps[std::clamp(Zeilenabstand.currentIndex(), 0, 2)];
  brief.stempel = DBCheckBox20.isChecked();
  brief.bankverbindung = CheckBox3.isChecked();
  brief.steuernummern = CheckBox2.isChecked();
  int copies = pdf ? 1 : UpDown4.value();
  C1->getsetprinter(kKorrespondenzdrucker, "");
  BitBtn44.setEnabled(false);
  BitBtn45.setEnabled(false);
  // Its destructor switches "Als Brief" on again on each way out, including a cancelled printer
  // dialog and an exception from printing.
  struct enable_again {
    QPushButton& button;
    ~enable_again() { button.setEnabled(true); }
  } als_brief{BitBtn44};
  if (!pdf) {
    if (C1->drnf()) {
      PrintDialog1.Copies = copies;
      if (!report::run_printer_dialog(PrintDialog1)) return;
      copies = PrintDialog1.Copies;
    }
    // Comes after the dialog on purpose: it overrides the number of copies chosen there as well as
    // the one on the page.
    if (nureinekopie()) copies = 1;
    print::SystemPrinter::instance().set_copies(copies);
    RW.Destination = dPrinter;
    masterdata::drucke_notizbrief(RW, brief);
    RW.Destination = dPreview;
    return;
  }
  myFilename = report::pdf_path(C1->getpdfpath(), masterdata::pdf_name(nr, brief.betreff)).string();
  RW.Destination = dFile;
  const bool written = report::write_pdf(myFilename, [&](const std::string& file) {
    // The report prints to the name it is handed by write_pdf; afterwards RW is given the final
    // name again.
    RW.SetFilename(file);
    masterdata::drucke_notizbrief(RW, brief);
  });
  RW.SetFilename(myFilename);
  RW.Destination = dPreview;
  if (written) {
    // Must precede the mail's text: fillin reads this edit, so the body names the PDF. The letter
    // itself was filled earlier, with the attachment the user had chosen.
    Edit5.setText(QString::fromStdString(myFilename));
    if (C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(myFilename);
    TVDRTable& kk = b1().KK;
    report::document_mail mail;
    mail.subject = masterdata::header_value(brief.betreff);
    mail.body = fillin(nr, fillinabsender(C1->getbegleitmail(kBegleittext, 0)));
    mail.name = masterdata::header_value(kk.FieldByName("Bezeichnung").AsString());
    mail.address = masterdata::header_value(kk.FieldByName("Email").AsString());
    mail.attachment = myFilename;
    report::send_document(mail);
  }
  // The generated PDF must not stay behind as the attachment of the next mail.
  Edit5.clear();
  Edit5.setToolTip({});
}

// Sends the note itself as the mail's text, turned into HTML unless it already is, with the chosen
// file attached.
void TKundenLieferanten::BitBtn48Click() {
  TVDRTable& notes = b1().KNOT;
  if (notes.IsEmpty() && notes.State() != dsInsert) return;
  const int nr = notes.FieldByName("KTONR").AsInteger();
  std::string body = notes.FieldByName("NOTIZ").AsString();
  if (!report::is_html(body)) body = makehtml(body);
  body = fillin(nr, fillinabsender(body));
  // The button stays off after sending. mail_buttons switches it on again when the note list gets
  // the focus or another party is displayed.
  BitBtn48.setEnabled(false);
  TVDRTable& kk = b1().KK;
  report::document_mail mail;
  mail.subject = masterdata::header_value(notes.FieldByName("GEGENSTAND").AsString());
  mail.body = body;
  mail.name = masterdata::header_value(kk.FieldByName("Bezeichnung").AsString());
  mail.address = masterdata::header_value(kk.FieldByName("Email").AsString());
  mail.attachment = text_of(Edit5);
  report::send_document(mail);
}

void TKundenLieferanten::BitBtn10Click() {
  if (C1->drnf() && !report::run_printer_dialog(PrintDialog1)) return;
  b1().postall();
  const std::string caption = BitBtn10.text().toStdString();
  // The caption set by mandatsbutton decides which letter is printed; any other text ends the
  // method before something reaches the printer.
  const bool erteilung = caption == masterdata::kMandatserteilung;
  if (!erteilung && caption != masterdata::kUmstellung) return;
  TVDRTable& bank = b1().KBK;
  TVDRTable& mandate = b1().KMANDATE;
  if (bank.IsEmpty() || mandate.IsEmpty()) return;
  masterdata::mandat_brief brief;
  brief.kunde = b1().KK.FieldByName("Nr").AsInteger();
  brief.art = mandate.FieldByName("Art").AsInteger();
  brief.referenz = mandate.FieldByName("Mandat").AsString();
  // An unsigned mandate passes an empty text, as there is no date to format.
  brief.unterschrieben = mandate.FieldByName("SignDate").IsNull() ? std::string()
                                                                  : DateToStr(mandate.FieldByName("SignDate").AsDateTime());
  brief.iban = bank.FieldByName("IBAN").AsString();
  brief.bic = bank.FieldByName("BIC").AsString();
  brief.bankname = bank.FieldByName("Bankname").AsString();
  RW.Destination = dPrinter;
  if (erteilung)
    masterdata::drucke_mandatserteilung(RW, brief);
  else
    masterdata::drucke_umstellung(RW, brief);
  RW.Destination = dPreview;
}

// ------------------------------------------------------------ subscribers

void TKundenLieferanten::BitBtn8Click() {
  b1().postall();
  std::unique_ptr<TAbonnements> form = CreateForm<TAbonnements>();
  if (Sizes) Sizes->sset(*form);
  // The subscription form opens on this party's first entry if there is one; the party was stored
  // before, so its number exists.
  form->Table1().Locate("Kundennummer", TVariant(b1().KK.FieldByName("Nr").AsInteger()), {});
  form->ShowModal();
  if (Sizes) Sizes->sstore(*form);
}

// ------------------------------------------------------------- the grids

void TKundenLieferanten::popup_menu() {
  Datensatzhinzufgen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz hinzufügen"));
  Datensatzlschen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz löschen"));
  connect(Datensatzhinzufgen1, &QAction::triggered, this, [this] { ui::guarded([this] { datensatz(false); }); });
  connect(Datensatzlschen1, &QAction::triggered, this, [this] { ui::guarded([this] { datensatz(true); }); });
  const std::pair<QWidget*, TDataSource*> grids[] = {
      {&DBGrid2.View(), &b1().KTELsource}, {&DBGrid3.View(), &b1().KANsource},
      {&DBGrid4.View(), &b1().KNOTsource}, {&DBCtrlGrid1, &b1().KBKsource},
      {&DBCtrlGrid2, &b1().KMANDATEsource}};
  // One menu serves five grids. The right click notes the source of the grid it came from, and
  // datensatz later works on that one. The position arrives in the grid's own coordinates and has
  // to be converted for the popup.
  for (auto [grid, source] : grids) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, source](const QPoint& at) {
      popup_source_ = source;
      PopupMenu1.popup(grid->mapToGlobal(at));
    });
  }
}

void TKundenLieferanten::datensatz(bool loeschen) {
  if (popup_source_ == nullptr || popup_source_->DataSet() == nullptr) return;
  TDataSet& table = *popup_source_->DataSet();
  if (!loeschen) {
    table.Append();
  } else if (!table.IsEmpty() || table.State() == dsInsert) {
    table.Delete();
  }
}

// Puts the cursor into the label column when the phone list is entered and the current row has no
// label yet, so the label is typed before the number. With no current row the index is -1, and max
// turns it into the first row.
void TKundenLieferanten::telefon_betreten() {
  TVDRTable& phones = b1().KTEL;
  if (!phones.IsEmpty() && !phones.FieldByName("TelBez").AsString().empty()) return;
  QTableView& view = DBGrid2.View();
  const int row = std::max(view.currentIndex().row(), 0);
  view.setCurrentIndex(view.model()->index(row, 0));
}

// Colours the text of the focused bank field and repaints the header, where bank_section marks the
// section with the same index. Since -1 matches no field, it turns them all back to black.
void TKundenLieferanten::bank_focus(int section) {
  for (size_t i = 0; i + 1 < bank_controls_.size(); ++i) {
    QPalette palette = bank_controls_[i]->palette();
    palette.setColor(QPalette::Text, static_cast<int>(i) == section ? ui::to_qcolor(kFokusSchrift) : QColor(Qt::black));
    bank_controls_[i]->setPalette(palette);
  }
  bank_focus_ = section;
  HeaderControl1.viewport()->update();
}

void TKundenLieferanten::bank_section(QPainter& painter, int section, const QRect& rect) {
  const bool focused = section == bank_focus_;
  const QPalette& colours = HeaderControl1.palette();
  painter.fillRect(rect, focused ? kFokusKopf : colours.color(QPalette::Button));
  painter.setPen(colours.color(QPalette::Mid));
  // The outline is made one pixel smaller each way because Qt draws a rectangle's right and bottom
  // lines just outside its size.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.setPen(focused ? kFokusKopfText : colours.color(QPalette::ButtonText));
  painter.setFont(HeaderControl1.font());
  painter.drawText(rect, Qt::AlignCenter, QString::fromStdString(HeaderControl1.Section(section).Text));
}
