/*
 * Edits article masters with their variants, single articles and suppliers on a tabbed form whose
 * controls are bound to the datasets of the data module behind b1(). Input flows from control to
 * dataset, and the code here adds the rules around it: a data link on ARTIKELNUMMER runs
 * master_shown when another master comes into view, and eventFilter turns focus changes and double
 * clicks into checks and calculators. Edits stay pending in the datasets, so moving, opening the
 * list and closing call postall first. Child windows run modally; pickers find this form through
 * their tag and report back through active_target and take_number. Suchbegr_abw, shown_master_,
 * popup_control_ and the read-only state of DBEdit88 are the state these steps share.
 */
#include "app/masterdata/Artikelverwaltung_.h"

#include <array>
#include <fstream>
#include <memory>
#include <tuple>

#include <QBuffer>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/FieldCodes.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/Editor_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/G1_.h"
#include "app/mainwindow/H1_.h"
#include "app/mainwindow/PK_.h"
#include "app/mainwindow/TR_.h"
#include "app/masterdata/A32_.h"
#include "app/masterdata/Etikettenbogen.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/purchasing/S1_.h"
#include "app/report/Email_.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Placement.h"

namespace {

// The company's tax status; the mail server, its login and password.
constexpr int kSteuerstatus = 29;
constexpr int kSmtpServer = 101, kMailLogin = 102, kMailPassword = 103;
// The master of the temporary articles.
constexpr const char* kTemporaryMaster = "0";
// Search terms are the first characters of the name, upper case.
constexpr int kSearchTermLength = 30;
// A search term with this text does not count as the user's own, so typing a name replaces it; see
// suchbegriff_pruefen.
constexpr const char* kNewSearchTerm = "NEU";

// The order is that of the addTab calls in build, and seite relies on the resulting indexes: 1 is
// the accounts page, 2 the single articles.
constexpr const char* page_titles[] = {"Stammartikel", "Finanzbuchhaltung/ Steuer", "Einzelartikel"};
// Field name and label of each account edit. build_fibu walks this table and Konten together with
// a fixed count of 9, so a new row needs a larger count and another element in Konten.
constexpr std::pair<const char*, const char*> accounts[] = {
    {"BILANZKONTO", "Bestand"},          {"EKKTO_VERAENDERUNGEN", "Bestandsveränderungen"},
    {"EKKTO_INLAND", "Einkauf Inland"},  {"EKKTO_EU", "Einkauf EU"},
    {"EKKTO_AUSLAND", "Einkauf Ausland"}, {"VKKTO_INLAND", "Verkauf Inland"},
    {"VKKTO_EU1", "Verkauf EU steuerfrei"}, {"VKKTO_EU2", "Verkauf EU steuerpflichtig"},
    {"VKKTO_AUSLAND", "Verkauf Ausland"}};
// The position is what STEUERSATZ stores, because build_fibu pairs these texts with "0" to "6" in
// order. Inserting or moving a text would give stored articles a different tax code, so the order
// must stay.
constexpr const char* tax_codes[] = {"steuerfrei",
                                     "normal ",
                                     "ermäßigt",
                                     "§ 24(1,1) UStG (Forstwirtsch. Erzeugnisse)",
                                     "§ 24(1,3) UStG (Landwirtsch. Erzeugnisse)",
                                     "§ 24(1,2) UStG (Sonstige Erzeugnisse)",
                                     "Neues Fahrzeug § 1b (2) UStG"};
// The barcode kinds in the order the list shows them; the completion takes
// the list position (0 EAN-8, 1 EAN-13).
constexpr const char* barcode_list[] = {"EAN-8",   "EAN-13",          "UPC-A",       "UPC-E",
                                        "Code 39", "Code 2/5 interleaved", "Code 2/5i (Frachtpost)",
                                        "Code 128 (A)", "Code 128 (B)", "Code 128 (C)"};
// Indexed by the grid level in build_stammartikel: 0 for the variants, 1 for the subvariants.
constexpr const char* variant_price_columns[] = {"Preisabweichnung", "Preisabweichung"};
// The price field and a variant's price column both open the price
// calculator on a double click, and say so.
constexpr const char* price_hint = "Doppelclick für Brutto -> Netto - Berechnung";
// Help topics of a variant grid: its price column, and the rest of it.
constexpr int help_price_column = 250;
constexpr int help_variant_grid = 252;

// Dereferences the global pointer, so the data module must exist before the form is built and
// while its handlers run.
TB1& b1() { return *B1; }

// A row being inserted counts as editing too: its fields can be set without calling Edit.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// To be called before a field is set by code. A dataset already in edit or insert state is left as
// it is, so a half-typed row simply goes on; the change stays pending until something posts it.
void edit(TDataSet& table) {
  if (!editing(table)) table.Edit();
}

std::string text_of(const QLineEdit& edit) { return edit.text().toStdString(); }

// Cuts before converting back to UTF-8, so the limit counts characters of the QString and not
// bytes, and an umlaut at the cut is not split. A name of 35 plain letters loses its last 5; a
// shorter one is kept whole.
std::string standard_search_term(const std::string& name) {
  return upstr(QString::fromStdString(name).left(kSearchTermLength).toStdString());
}

// For start values of the calculators: text that is empty or no number after wbereinigt gives 0
// instead of an exception.
double number_or_zero(const std::string& text) {
  double value = 0;
  return TryStrToFloat(wbereinigt(text), value) ? value : 0;
}

TColumn column(const char* field, const char* title, int width, bool read_only = false) {
  TColumn result;
  result.FieldName = field;
  result.Title = title;
  result.Width = width;
  result.ReadOnly = read_only;
  return result;
}

// Field names are matched as the database does, whatever their case.
bool is_field(const TField* field, const char* name) {
  // SelectedField may be null when a grid has no current column; that counts as no match, so
  // callers need no test of their own.
  return field != nullptr && QString::fromStdString(field->FieldName()).compare(name, Qt::CaseInsensitive) == 0;
}

// The picture shows through where it has the colour of its bottom-left
// pixel, the bitmap's automatic transparent colour: the stored 24-bit
// bitmap cannot keep a transparency of its own.
QImage with_transparent_colour(const QImage& picture) {
  // ARGB32 gives four bytes per pixel with an alpha channel, which the QRgb access to the scan
  // lines below depends on.
  QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
  // Row 0 is the top one in a QImage, so the last row holds the bottom-left pixel. The picture
  // must not be null here, as height() - 1 would be -1; show_picture tests that first. Pixels of
  // this exact colour inside the motif turn transparent as well.
  const QRgb transparent = shown.pixel(0, shown.height() - 1);
  for (int y = 0; y < shown.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < shown.width(); ++x)
      if (line[x] == transparent) line[x] = qRgba(0, 0, 0, 0);
  }
  return shown;
}

// True for a real master: neither an empty number nor the "0" of the temporary articles. The
// member function of the same name hides this one inside the class, so calls there need the
// leading "::".
bool master_shown(const std::string& number) { return !number.empty() && number != kTemporaryMaster; }

// Asks the database with a query of its own instead of moving the AST cursor, which would disturb
// the row being inserted. COUNT returns one row even when nothing matches, so the first field can
// be read without a test for empty.
bool master_exists(const std::string& number) {
  const auto query = data::company_query("SELECT COUNT(*) FROM ast WHERE artikelnummer=" + QuotedStr(number));
  query->Open();
  return query->Fields()[0].AsInteger() > 0;
}

}  // namespace

// Builds the controls before the look is applied, then publishes the form in the global pointer. A
// second instance takes that pointer over, which is why the destructor compares before clearing
// it.
TArtikelverwaltung::TArtikelverwaltung() {
  SetName("Artikelverwaltung");
  build();
  ApplyProgramLook();
  Artikelverwaltung = this;
  // Text typed that the tables cannot hold is told before it is stored.
  zeichenwarnung_.emplace(
      std::initializer_list<TDataSet*>{&b1().AST, &b1().AV1, &b1().AV2, &b1().AEI, &b1().EKLIEFER},
      std::initializer_list<TDBMemo*>{&DBMemo1, &DBMemo2});
}

TArtikelverwaltung::~TArtikelverwaltung() {
  // Has to run here in the body: the member controls are destroyed after it, and until then they
  // are still intact.
  DetachFromControls();
  // If a newer form has taken the pointer meanwhile, it keeps it.
  if (Artikelverwaltung == this) Artikelverwaltung = nullptr;
}

// ------------------------------------------------------------------ layout

QLabel& TArtikelverwaltung::caption(QWidget& parent, const char* text, int x, int y, int w) {
  // The label is owned by its parent widget, which deletes it.
  auto* label = new QLabel(QString::fromUtf8(text), &parent);
  label->setGeometry(x, y + 3, w, 18);
  // Lets eventFilter see a click on the caption and pass the focus to its buddy. A caption without
  // a buddy ignores the click.
  label->installEventFilter(this);
  return *label;
}

// Binds and places an edit with its caption to the left, leaving a gap of 4 pixels between them.
// With x 8 and label_w 112, as for DBEdit1, the caption is 108 wide and the edit starts at 120.
// Null text makes no caption but still shifts the edit by label_w, which DBEdit21 uses because
// Label20 is made separately. The edit passes to the parent, so one created with new needs no
// delete.
TDBEdit& TArtikelverwaltung::edit_at(TDBEdit& edit, QWidget& parent, TDataSource& source, const char* field,
                                     const char* text, int x, int y, int label_w, int w) {
  edit.setParent(&parent);
  edit.SetDataSource(&source);
  edit.SetDataField(field);
  edit.setGeometry(x + label_w, y, w, 22);
  if (text != nullptr) caption(parent, text, x, y, label_w - 4).setBuddy(&edit);
  return edit;
}

// Pages come before the data links, since the link handlers touch controls on them.
void TArtikelverwaltung::build() {
  SetCaption("Artikelverwaltung");
  SetClientSize(design_width, design_height);
  build_top();
  PageControl1.setParent(this);
  for (auto [page, title] : {std::pair{&TabSheet1, page_titles[0]}, std::pair{&TabSheet2, page_titles[1]},
                             std::pair{&TabSheet3, page_titles[2]}})
    PageControl1.addTab(page, QString::fromUtf8(title));
  build_stammartikel();
  build_fibu();
  build_einzelartikel();
  build_popups();
  // Connected after the tabs were added: QTabWidget already emits currentChanged for the first
  // tab, and seite would then set the focus in a form that is not finished.
  connect(&PageControl1, &QTabWidget::currentChanged, this, [this](int page) { ui::guarded([&] { seite(page); }); });

  nummer_link_.SetDataSource(&b1().ASTsource);
  nummer_link_.SetFieldName("ARTIKELNUMMER");
  // Assigned after source and field, so setting up the link does not call the handler yet.
  // FormShow does the first pass by calling master_shown itself.
  nummer_link_.OnDataChange = [this] { ui::guarded([this] { master_shown(); }); };
  bild_link_.SetDataSource(&b1().ASTsource);
  bild_link_.SetFieldName("BILD");
  bild_link_.OnDataChange = [this] { show_picture(); };
  // Gets the form ready for typing a new number in the same way as the end of BitBtn5Click, but
  // does not append a row itself.
  OnMessage(WM_Artikelinsert, [this](TMessage&) {
    PageControl1.setCurrentWidget(&TabSheet1);
    SetDBEdit88ReadOnly(false);
    DBEdit88.setFocus();
  });
}

void TArtikelverwaltung::build_top() {
  Label1.setParent(this);
  Label1.setText("Stammnummer");
  Label1.setGeometry(8, 11, 84, 18);
  Label1.setBuddy(&DBEdit88);
  Label1.installEventFilter(this);
  DBEdit88.setParent(this);
  DBEdit88.SetDataSource(&b1().ASTsource);
  DBEdit88.SetDataField("ARTIKELNUMMER");
  DBEdit88.setGeometry(96, 8, 170, 22);
  DBEdit88.installEventFilter(this);
  // The number starts locked. "Neu" and WM_Artikelinsert unlock it, nummer_verlassen locks it
  // again, so the key of a stored master is not edited in this field.
  SetDBEdit88ReadOnly(true);
  const std::array<std::tuple<QPushButton*, const char*, int>, 6> buttons = {
      {{&BitBtn4, "Liste", 70}, {&BitBtn1, "<", 28}, {&BitBtn2, ">", 28}, {&BitBtn3, ">|", 28},
       {&BitBtn5, "Neu", 70}, {&BitBtn6, "Löschen", 80}}};
  // Advances by the width of each button plus 2 pixels: 280, 352, 382, 412, 442, 514. Changing one
  // width moves the buttons after it.
  int x = 280;
  for (auto [button, text, w] : buttons) {
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 7, w, 24);
    x += w + 2;
  }
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Prior(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Next(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { navigate([](TDataSet& d) { d.Last(); }); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
  connect(&BitBtn5, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn5Click(); }); });
  connect(&BitBtn6, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn6Click(); }); });
  // No geometry for this button and BitBtn7 here: FormResize keeps both at the bottom edge.
  BitBtn8.setParent(this);
  BitBtn8.setText("Artikeletikett(en)");
  connect(&BitBtn8, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn8Click(); }); });
  BitBtn7.setParent(this);
  BitBtn7.setText("OK");
  connect(&BitBtn7, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn7Click(); }); });
}

void TArtikelverwaltung::build_stammartikel() {
  QWidget& page = TabSheet1;
  TDataSource& ast = b1().ASTsource;
  edit_at(DBEdit1, page, ast, "KURZBEZEICHNUNG", "Bezeichnung", 8, 8, 112, 420);
  // textEdited reports typing, not text set by code, so showing another master does not rewrite
  // its search term.
  connect(&DBEdit1, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { bezeichnung_changed(); }); });
  DBMemo1.setParent(&page);
  DBMemo1.SetDataSource(&ast);
  DBMemo1.SetDataField("BESCHREIBUNG");
  DBMemo1.setGeometry(120, 34, 420, 80);

  Image1.setParent(&page);
  Image1.setFrameShape(QFrame::Box);
  Image1.setAlignment(Qt::AlignCenter);
  Image1.setGeometry(560, 8, 180, 106);
  for (auto [button, text, y] : {std::tuple{&BitBtn9, "Laden", 8}, std::tuple{&BitBtn10, "Löschen", 38}}) {
    button->setParent(&page);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(750, y, 90, 26);
  }
  // The same file types that picture_load accepts; a type added here needs to be added there too.
  OpenDialog1.Filter = "Bilder|*.jpg;*.bmp";
  connect(&BitBtn9, &QPushButton::clicked, this, [this] {
    ui::guarded([this] {
      if (OpenDialog1.Execute()) picture_load(OpenDialog1.FileName);
    });
  });
  connect(&BitBtn10, &QPushButton::clicked, this, [this] {
    ui::guarded([this] {
      // The cleared picture stays a pending edit like a typed change and is stored with the next
      // post.
      edit(b1().AST);
      b1().AST.FieldByName("BILD").Clear();
    });
  });

  edit_at(DBEdit2, page, ast, "WARENGRUPPE", "Gruppe", 8, 122, 112, 80);
  edit_at(DBEdit3, page, ast, "MATCHCODE", "Suchbegriff", 220, 122, 80, 240);
  DBEdit3.setToolTip(QString::fromUtf8("Doppelklick für Automatik"));
  // Brings the double click, which restores the standard term, and the loss of focus, which
  // measures the deviation again, to eventFilter.
  DBEdit3.installEventFilter(this);
  connect(&DBEdit3, &QLineEdit::textEdited, this, [this] { suchbegriff_pruefen(); });
  edit_at(DBEdit4, page, ast, "VKPREIS", "VK Preis netto", 8, 148, 112, 100);
  DBEdit4.setToolTip(QString::fromUtf8(price_hint));
  DBEdit4.installEventFilter(this);
  edit_at(DBEdit5, page, ast, "LIEFEREINHEIT", "Packungseinheit", 240, 148, 104, 100);
  DBCheckBox1.setParent(&page);
  DBCheckBox1.setText("Lagerartikel");
  DBCheckBox1.SetDataSource(&ast);
  DBCheckBox1.SetDataField("Lagerartikel");
  DBCheckBox1.setGeometry(470, 148, 120, 22);

  edit_at(DBEdit6, page, ast, "V1_NAME", "Variante", 8, 184, 70, 150);
  edit_at(DBEdit7, page, ast, "TRENNER", nullptr, 240, 184, 0, 40);
  edit_at(DBEdit8, page, ast, "V2_NAME", "jew. Untervariante dazu", 440, 184, 160, 150);

  // Level 0 is the variants grid on AV1, level 1 the subvariants grid on AV2. preiskalkulator gets
  // level + 1, because its 0 means the price of the article itself.
  const std::pair<TDBGrid*, TDataSource*> grids[] = {{&DBGrid1, &b1().AV1source}, {&DBGrid2, &b1().AV2source}};
  for (int level = 0; level < 2; ++level) {
    auto [grid, source] = grids[level];
    grid->setParent(&page);
    grid->SetDataSource(source);
    grid->SetColumns({column("NUMMER", "Nummer", 64), column("NAME", "Name", 160), column("VK_ZUSCHLAG", variant_price_columns[level], 140)});
    grid->SetOptions(dgEditing);
    grid->setGeometry(level == 0 ? 8 : 450, 214, 400, 290);
    grid->OnDblClick = [this, level] {
      // price_grid answers null unless the price column is selected, so a double click on number
      // or name does not open the calculator.
      if (price_grid() != nullptr) ui::guarded([this, level] { preiskalkulator(level + 1); });
    };
    // Focus events arrive at the inner view, not at the grid around it, so the filter has to sit
    // there.
    grid->View().installEventFilter(this);
    // A Qt view gets a new selection model when its model is replaced, so this connection holds
    // while the view keeps its present model.
    connect(grid->View().selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid] { variantenspalte(*grid); });
    // Sets hint and help topic once for the start, before there has been a focus or column change.
    variantenspalte(*grid);
  }
  for (auto [button, text, hint, y] :
       {std::tuple{&SpeedButton1, "<-", "Untervarianten aus Schablone laden", 320},
        std::tuple{&SpeedButton2, "->", "Untervarianten als Schablone speichern", 360}}) {
    button->setParent(&page);
    button->setText(text);
    button->setToolTip(QString::fromUtf8(hint));
    button->setGeometry(414, y, 30, 28);
  }
  // vorlage(true) loads a template into the subvariants, vorlage(false) saves them as one.
  connect(&SpeedButton1, &QPushButton::clicked, this, [this] { ui::guarded([this] { vorlage(true); }); });
  connect(&SpeedButton2, &QPushButton::clicked, this, [this] { ui::guarded([this] { vorlage(false); }); });
}

void TArtikelverwaltung::build_fibu() {
  QWidget& page = TabSheet2;
  TDataSource& ast = b1().ASTsource;
  GroupBox1.setParent(&page);
  GroupBox1.setTitle("Fibu Konten");
  GroupBox1.setGeometry(8, 8, 390, 290);
  // Rows are 29 pixels apart; the last starts at 24 + 29 * 8 = 256 and still fits the box of 290.
  for (int i = 0; i < 9; ++i)
    edit_at(Konten[i], GroupBox1, ast, accounts[i].first, accounts[i].second, 10, 24 + 29 * i, 200, 100);
  DBRadioGroup1.setParent(&page);
  DBRadioGroup1.setTitle("Umsatzsteuervoraussetzung");
  DBRadioGroup1.SetDataSource(&ast);
  DBRadioGroup1.SetDataField("STEUERSATZ");
  DBRadioGroup1.SetItems({std::begin(tax_codes), std::end(tax_codes)}, {"0", "1", "2", "3", "4", "5", "6"});
  DBRadioGroup1.setGeometry(410, 8, 440, 220);
  GroupBox2.setParent(&page);
  GroupBox2.setTitle(QString::fromUtf8("Bauleistung gem. §13b (2,4)"));
  GroupBox2.setGeometry(410, 236, 440, 62);
  DBCheckBox2.setParent(&GroupBox2);
  DBCheckBox2.setText(QString::fromUtf8("Artikel ist eine Bauleistung (§13b (2,4) UStG"));
  DBCheckBox2.SetDataSource(&ast);
  DBCheckBox2.SetDataField("Dreizehn");
  DBCheckBox2.setGeometry(12, 26, 400, 22);
}

void TArtikelverwaltung::build_einzelartikel() {
  QWidget& page = TabSheet3;
  TDataSource& aei = b1().AEIsource;
  DBGrid3.setParent(&page);
  DBGrid3.SetDataSource(&aei);
  DBGrid3.SetColumns({column("Artikelnummer", "Artikelnummer", 120, true), column("varname", "Bezeichnung", 190, true)});
  // Selecting a row moves the single-article dataset, and the controls on the left follow because
  // they share its data source.
  DBGrid3.SetOptions(dgRowSelect);
  DBGrid3.setGeometry(530, 8, 330, 516);

  caption(page, "Artikelnummer", 8, 8, 100);
  DBText1.setParent(&page);
  DBText1.SetDataSource(&aei);
  DBText1.SetDataField("Artikelnummer");
  DBText1.setGeometry(112, 11, 200, 18);
  caption(page, "Variante", 8, 30, 100);
  DBText2.setParent(&page);
  DBText2.SetDataSource(&aei);
  DBText2.SetDataField("varkurzname");
  DBText2.setGeometry(112, 33, 400, 18);
  edit_at(DBEdit20, page, aei, "Barcode", "Barcode", 8, 56, 104, 150);
  // Leaving the barcode has it completed by barcode_verlassen.
  DBEdit20.installEventFilter(this);
  DBComboBox1.setParent(&page);
  DBComboBox1.SetDataSource(&aei);
  DBComboBox1.SetDataField("BarcodeArt");
  // No free text, so currentIndex is the position in barcode_list that barcode_verlassen hands to
  // bcvoll.
  DBComboBox1.SetStyle(TDBComboBox::csDropDownList);
  DBComboBox1.SetItems({std::begin(barcode_list), std::end(barcode_list)});
  DBComboBox1.setGeometry(270, 56, 190, 22);
  DBCheckBox3.setParent(&page);
  DBCheckBox3.setText("Aufnehmen in Preisliste");
  DBCheckBox3.SetDataSource(&aei);
  DBCheckBox3.SetDataField("Preisliste");
  DBCheckBox3.setGeometry(112, 82, 220, 22);

  Label20.setParent(&page);
  Label20.setText("Lagerstelle");
  Label20.setGeometry(8, 111, 100, 18);
  Label20.setBuddy(&DBEdit21);
  Label20.installEventFilter(this);
  edit_at(DBEdit21, page, aei, "Lagerstelle", nullptr, 8, 108, 104, 100);
  // Covers the same area as Label20 and DBEdit21 (8 to 214 against 8 to 212), and lagerregel shows
  // either the panel or those two. Moving one means moving the other.
  Panel1.setParent(&page);
  Panel1.SetCaption("Kein Lagerartikel");
  Panel1.setGeometry(8, 108, 206, 22);
  DBCheckBox4.setParent(&page);
  DBCheckBox4.setText("Lagerartikel");
  DBCheckBox4.SetDataSource(&aei);
  DBCheckBox4.SetDataField("Lagerartikel");
  DBCheckBox4.setGeometry(224, 108, 110, 22);
  // clicked comes from the user and not from a value loaded by code. It hands over the new state,
  // so the panels switch without waiting for the field to be written.
  connect(&DBCheckBox4, &QCheckBox::clicked, this, [this](bool checked) { lagerregel(checked); });
  BitBtn11.setParent(&page);
  BitBtn11.setText("Seriennummern...");
  BitBtn11.setGeometry(350, 106, 130, 26);
  connect(&BitBtn11, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn11Click(); }); });

  PanelVerkauf.setParent(&page);
  PanelVerkauf.setGeometry(8, 138, 516, 84);
  {
    // Created without a parent; edit_at puts them into PanelVerkauf, which then owns them.
    TDBEdit* shown[] = {new TDBEdit, new TDBEdit, new TDBEdit, new TDBEdit, new TDBEdit};
    const std::tuple<const char*, const char*, int, int, int> fields[] = {
        {"vkpreis", "Verkaufspreis:", 0, 0, 110},         {"VKMittel", "Ø Erlös", 250, 0, 90},
        {"VKBestellt", "z.Zt. bestellt", 0, 28, 110},      {"VKGeliefert", "bisher geliefert", 250, 28, 110},
        {"VKBerechnet", "Bemessungsgrundlage für Ø Erlös", 0, 56, 250}};
    for (int i = 0; i < 5; ++i) {
      auto [field, text, x, y, lw] = fields[i];
      // These sales figures are shown for information and cannot be typed over here.
      edit_at(*shown[i], PanelVerkauf, aei, field, text, x, y, lw, 90)
          .SetReadOnly(true);
    }
  }
  BitBtn12.setParent(&PanelVerkauf);
  BitBtn12.setText("Liste");
  BitBtn12.setGeometry(440, 56, 70, 24);
  connect(&BitBtn12, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn12Click(); }); });

  PanelLager.setParent(&page);
  PanelLager.setGeometry(8, 226, 516, 212);
  {
    // The last value is the read-only flag: just the minimum stock and the delivery time can be
    // edited, the other figures are for display.
    const std::tuple<const char*, const char*, int, int, int, bool> fields[] = {
        {"Bestand", "Bestand", 0, 0, 110, true},           {"EKMittel", "Ø Einkaufspreis", 250, 0, 110, true},
        {"vorratswert", "Vorratswert", 0, 28, 110, true},   {"Mindestbestand", "Mindest", 250, 28, 110, false},
        {"EKbestellt", "z.Zt. bestellt", 0, 56, 110, true}, {"Lieferzeit", "Lieferzeit (Tage)", 250, 56, 110, false},
        {"EKberechnet", "Bemessungsgrundlage für Ø EKpreis", 0, 84, 250, true}};
    for (auto [field, text, x, y, lw, read_only] : fields) edit_at(*new TDBEdit, PanelLager, aei, field, text, x, y, lw, 90).SetReadOnly(read_only);
  }
  caption(PanelLager, "Lieferanten", 0, 110, 100);
  DBGrid4.setParent(&PanelLager);
  DBGrid4.SetDataSource(&b1().EKLIEFERsource);
  DBGrid4.SetColumns({column("Nr", "Nr", 40),
                      column("Name", "Name", 120, true),
                      column("Bestell", "Bestellnummer", 112),
                      column("Rabatt", "Rabatt", 54),
                      column("Lieferzeit", "Lieferzeit", 72),
                      column("Preis", "Preis/Einheit", 94)});
  DBGrid4.SetOptions(dgEditing);
  DBGrid4.setGeometry(0, 132, 516, 80);
  DBGrid4.OnDblClick = [this] {
    // The supplier number is what the picker fills, so a double click in another column does
    // nothing.
    if (is_field(DBGrid4.SelectedField(), "Nr")) ui::guarded([this] { lieferanten_picker(); });
  };
  DBGrid4.View().installEventFilter(this);

  // Lies exactly over PanelLager, and lagerregel shows one of the two. Both rectangles have to
  // stay equal.
  PanelMail.setParent(&page);
  PanelMail.setGeometry(8, 226, 516, 212);
  caption(PanelMail, "EMail Text für Online-Lieferung", 0, 0, 260);
  DBMemo2.setParent(&PanelMail);
  DBMemo2.SetDataSource(&aei);
  DBMemo2.SetDataField("Liefermail");
  DBMemo2.setGeometry(0, 24, 516, 152);
  const std::tuple<QPushButton*, const char*, int, int> mail_buttons[] = {
      {&BitBtn13, "diese EMail senden an...", 0, 160}, {&BitBtn14, "Text aus Datei laden", 166, 130},
      {&BitBtn15, "Text löschen", 302, 100}, {&BitBtn16, "Text bearbeiten", 408, 108}};
  for (auto [button, text, x, w] : mail_buttons) {
    button->setParent(&PanelMail);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 184, w, 26);
  }
  connect(&BitBtn13, &QPushButton::clicked, this, [this] { ui::guarded([this] { mail_senden(); }); });
  connect(&BitBtn14, &QPushButton::clicked, this, [this] { ui::guarded([this] { mailtext_laden(); }); });
  connect(&BitBtn15, &QPushButton::clicked, this, [this] { ui::guarded([this] { mailtext_loeschen(); }); });
  connect(&BitBtn16, &QPushButton::clicked, this, [this] { ui::guarded([this] { mailtext_bearbeiten(); }); });

  GroupBox3.setParent(&page);
  GroupBox3.setTitle(QString::fromUtf8("Vorgaben für Stückkosten"));
  GroupBox3.setGeometry(8, 442, 516, 80);
  const std::tuple<const char*, const char*, int, int> costs[] = {{"PersStueckKosten", "Personal", 10, 22},
                                                                   {"MatStueckKosten", "Material", 180, 22},
                                                                   {"Gemeinkostenanteil", "Gemein", 350, 22}};
  // GroupBox3 takes ownership of these edits through edit_at.
  for (auto [field, text, x, y] : costs) edit_at(*new TDBEdit, GroupBox3, aei, field, text, x, y, 66, 80);
  edit_at(*new TDBEdit, GroupBox3, aei, "realzuschlag", "Realer Zuschlag", 10, 50, 120, 80).SetReadOnly(true);
}

void TArtikelverwaltung::build_popups() {
  Datensatzhinzufgen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz hinzufügen"));
  Datensatzlschen1 = PopupMenu1.addAction(QString::fromUtf8("Datensatz löschen"));
  connect(Datensatzhinzufgen1, &QAction::triggered, this, [this] { ui::guarded([this] { datensatz(false); }); });
  connect(Datensatzlschen1, &QAction::triggered, this, [this] { ui::guarded([this] { datensatz(true); }); });
  Taschenrechner1 = PopupMenu2.addAction("Taschenrechner");
  BruttoNettoRechner1 = PopupMenu2.addAction(QString::fromUtf8("Brutto<->Netto Rechner"));
  connect(Taschenrechner1, &QAction::triggered, this, [this] { ui::guarded([this] { TaschenrechnerClick(); }); });
  connect(BruttoNettoRechner1, &QAction::triggered, this,
          [this] { ui::guarded([this] { BruttoNettoRechnerClick(); }); });
  // A null source marks the price edit, which has no records to add or delete; popup_at gives it
  // the calculator menu for that reason.
  const std::pair<QWidget*, TDataSource*> grids[] = {{&DBGrid1.View(), &b1().AV1source},
                                                      {&DBGrid2.View(), &b1().AV2source},
                                                      {&DBGrid4.View(), &b1().EKLIEFERsource},
                                                      {&DBEdit4, nullptr}};
  for (auto [control, source] : grids) {
    // This policy also replaces the standard menu a QLineEdit would open for DBEdit4.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control, source](const QPoint& at) { popup_at(*control, source, at); });
  }
}

// Keeps the pages between the top row and the bottom buttons. With a height of 600 the pages span
// 38 to 560 and the buttons 566 to 594.
void TArtikelverwaltung::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  PageControl1.setGeometry(4, 38, w - 8, h - 78);
  BitBtn8.setGeometry(8, h - 34, 150, 28);
  BitBtn7.setGeometry(w - 108, h - 34, 100, 28);
}

// ----------------------------------------------------------- life cycle

void TArtikelverwaltung::FormShow() {
  // One missing value among server, login and password is enough to disable sending. Read again on
  // each show, so changed settings take effect without restarting the program.
  mail_settings_ = true;
  for (const int number : {kSmtpServer, kMailLogin, kMailPassword})
    if (C1->geteinstellungstr(number, 0, Date()).empty()) mail_settings_ = false;
  BitBtn13.setEnabled(mail_settings_);
  // Forgets the last number, so that master_shown measures search term and stock rule again even
  // if the same master is still current.
  shown_master_.clear();
  master_shown();
  seite(PageControl1.currentIndex());
}

void TArtikelverwaltung::FormHide() {
  // Hiding the form stores what is still pending; without a data module there is nothing to do.
  if (B1) b1().postall();
}

// Besides locking the edit, this is the form's mark for "a new number is being typed": seite and
// nummer_verlassen ask DBEdit88.ReadOnly(). While locked the field is left out of the tab order
// but can still be clicked, for instance to copy the number.
void TArtikelverwaltung::SetDBEdit88ReadOnly(bool read_only) {
  DBEdit88.SetReadOnly(read_only);
  DBEdit88.setFocusPolicy(read_only ? Qt::ClickFocus : Qt::StrongFocus);
  // After "Neu" the empty field asks for the number.
  DBEdit88.setPlaceholderText(read_only ? QString() : QString::fromUtf8("neue Stammnummer eingeben"));
}

// A master came into view: the pages only for a real master, the search
// term's deviation measured anew.
void TArtikelverwaltung::master_shown() {
  TVDRTable& ast = b1().AST;
  // An empty table without a row being inserted has no number to read and gives an empty string,
  // which hides the pages.
  const std::string number = ast.IsEmpty() && ast.State() != dsInsert ? std::string()
                                                                       : ast.FieldByName("ARTIKELNUMMER").AsString();
  PageControl1.setVisible(::master_shown(number));
  // Data changes within the same master end here, so editing does not measure the search term over
  // and over. A row being inserted is not remembered either: its number is still changing, and
  // nummer_verlassen calls again after storing.
  if (ast.State() == dsInsert || number == shown_master_) return;
  shown_master_ = number;
  suchbegriff_pruefen();
  lagerregel();
}

// Storing and moving share one function, so an exception from postall skips the move and the
// unsaved row stays current.
void TArtikelverwaltung::navigate(const std::function<void(TDataSet&)>& move) {
  ui::guarded([&] {
    b1().postall();
    move(b1().AST);
  });
}

void TArtikelverwaltung::BitBtn4Click() {
  b1().postall();
  std::unique_ptr<TE1> picker = CreateForm<TE1>();
  // The tag holds the address of the TForm base, not of the derived class. Code that reads it must
  // cast it back to TForm* first, as the two addresses can differ with several base classes. The
  // other dialogs given a tag here follow the same rule.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->ShowModal();
}

void TArtikelverwaltung::BitBtn8Click() {
  b1().postall();
  std::unique_ptr<TA32> form = CreateForm<TA32>();
  // Fields 1 to 9 take consecutive settings: n = 1 reads kErsterBogenteil, n = 9 reads
  // kErsterBogenteil + 8, as valid today.
  for (int n = 1; n <= 9; ++n)
    form->setze_feld(n, C1->geteinstellungstr(masterdata::kEtikettendruck, masterdata::kErsterBogenteil + n - 1,
                                              Date()));
  form->setze_feld(10, "1");
  QListWidget& list = form->ListBox1();
  list.clear();
  // The list offers just the current single article and has it selected from the start.
  list.addItem(QString::fromStdString(b1().AEI.FieldByName("Artikelnummer").AsString()));
  list.item(0)->setSelected(true);
  // Sizes may be missing, so it is tested before and after the modal run; the second call needs
  // the form still alive, which the unique_ptr ensures until the end of the method.
  if (Sizes != nullptr) Sizes->sset(*form);
  form->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*form);
}

void TArtikelverwaltung::BitBtn12Click() {
  std::unique_ptr<TS1> form = CreateForm<TS1>();
  // The number has to be in the list before artikelansicht is called.
  form->al.Add(b1().AEI.FieldByName("Artikelnummer").AsString());
  form->artikelansicht();
  form->ShowModal();
}

void TArtikelverwaltung::BitBtn5Click() {
  // A "Neu" without a number typed yet leaves nothing to store.
  if (b1().AST.State() == dsInsert && !::master_shown(b1().AST.FieldByName("ARTIKELNUMMER").AsString()))
    b1().AST.Cancel();
  // Stores an earlier row before the new one is appended. An unfinished insert without a usable
  // number was cancelled just before, since storing it would fail or add to the temporary
  // articles.
  b1().postall();
  // The new row has an empty number, so master_shown keeps the pages hidden until a real one is
  // there.
  b1().AST.Append();
  PageControl1.setCurrentWidget(&TabSheet1);
  SetDBEdit88ReadOnly(false);
  DBEdit88.setFocus();
}

void TArtikelverwaltung::BitBtn6Click() {
  TVDRTable& ast = b1().AST;
  // The state test lets a row that is still being inserted through, even if the table holds
  // nothing else.
  if (ast.IsEmpty() && ast.State() != dsInsert) return;
  ast.Delete();
}

void TArtikelverwaltung::BitBtn7Click() {
  b1().postall();
  // A modal caller waits for the result and gets mrOk; a form opened normally is just closed.
  if (Modal()) SetModalResult(mrOk);
  else Close();
}

// Leaving the new number stores the master; the data module completes its
// single articles before and drops a master numbered "0" or nothing after.
void TArtikelverwaltung::nummer_verlassen() {
  // Left for "Neu", which put the focus back into a new number.
  if (DBEdit88.ReadOnly() || DBEdit88.hasFocus()) return;
  // Runs after the edit has written its text, so the field holds the new number. For an unused
  // "4711" the path is: not found by master_exists, number locked, row posted, details refreshed,
  // pages shown. For "0" or nothing the insert is cancelled and the previous state comes back.
  TVDRTable& ast = b1().AST;
  const std::string number = ast.FieldByName("ARTIKELNUMMER").AsString();
  if (ast.State() == dsInsert && ::master_shown(number) && master_exists(number)) {
    // The number stays editable, so that the user can mend it.
    MessageDlg("Die Stammnummer „" + number + "“ ist schon vergeben. Bitte geben Sie eine andere Nummer ein.",
               mtError, mbOK, 0);
    // Returning the focus makes the next leaving of the field run this check again; the row stays
    // in insert state meanwhile.
    DBEdit88.setFocus();
    DBEdit88.selectAll();
    return;
  }
  SetDBEdit88ReadOnly(true);
  // An empty number or "0" would not be kept; the engine refuses an empty
  // key and "0" holds the temporary articles.
  if (ast.State() == dsInsert && !::master_shown(number)) ast.Cancel();
  // After Cancel the table is no longer editing, so a rejected number does not reach Post.
  if (editing(ast)) ast.Post();
  // The rule made the variants and single articles through its own tables.
  if (!ast.IsEmpty())
    for (TVDRTable* detail : {&b1().AV1, &b1().AV2, &b1().AEI}) detail->Refresh();
  // master_shown skipped remembering the row while it was being inserted; clearing makes it do the
  // full pass now.
  shown_master_.clear();
  master_shown();
}

// ----------------------------------------------------------- search term

void TArtikelverwaltung::bezeichnung_changed() {
  // A term the user chose stays untouched when the name changes.
  if (Suchbegr_abw) return;
  TVDRTable& ast = b1().AST;
  edit(ast);
  // Follows the name with each keystroke: "Schraube M8" gives "SCHRAUBE M8". The text comes from
  // the edit because the field still holds the old name while typing.
  ast.FieldByName("MATCHCODE").SetAsString(standard_search_term(text_of(DBEdit1)));
}

void TArtikelverwaltung::suchbegriff_pruefen() {
  TVDRTable& ast = b1().AST;
  if (ast.IsEmpty() && ast.State() != dsInsert) {
    Suchbegr_abw = false;
    return;
  }
  // While the user is typing, the field has the old term, so the edit is read instead, in upper
  // case to compare like with like.
  const std::string term = DBEdit3.hasFocus() ? upstr(text_of(DBEdit3)) : ast.FieldByName("MATCHCODE").AsString();
  // Sets whether the term is the user's own. For the name "Schraube M8" the term "M8" deviates and
  // is protected; "SCHRAUBE M8", "NEU" and an empty term do not, and bezeichnung_changed may
  // overwrite them.
  Suchbegr_abw = term != standard_search_term(ast.FieldByName("KURZBEZEICHNUNG").AsString()) && term != kNewSearchTerm &&
                 !term.empty();
}

void TArtikelverwaltung::suchbegriff_standard() {
  TVDRTable& ast = b1().AST;
  if (ast.IsEmpty() && ast.State() != dsInsert) return;
  edit(ast);
  // Gives up the user's own term for the standard one, after which the term follows the name again
  // because the flag is cleared.
  ast.FieldByName("MATCHCODE").SetAsString(standard_search_term(ast.FieldByName("KURZBEZEICHNUNG").AsString()));
  Suchbegr_abw = false;
}

// ------------------------------------------------------------------ pages

void TArtikelverwaltung::seite(int page) {
  // Sets the focus for the page just opened, and on page 2 also matches the panels to the current
  // single article. On the first page the focus goes to the name unless a new number is being
  // typed; then it stays where it is.
  if (page == 2) {
    DBEdit20.setFocus();
    lagerregel();
  } else if (page == 1) {
    Konten[0].setFocus();
  } else if (DBEdit88.ReadOnly()) {
    DBEdit1.setFocus();
  }
}

// A stock article shows where it is kept and its stock figures; one that
// is not kept in stock offers its online-delivery mail in their place.
void TArtikelverwaltung::lagerregel() {
  TVDRTable& aei = b1().AEI;
  // Without a single article there is no field to read, and the stock layout is shown.
  lagerregel(aei.IsEmpty() || aei.FieldByName("Lagerartikel").AsBoolean());
}

// Switches the two groups that share the same places. Show and hide must stay opposite, or panels
// would cover each other.
void TArtikelverwaltung::lagerregel(bool stock) {
  Label20.setVisible(stock);
  DBEdit21.setVisible(stock);
  Panel1.setVisible(!stock);
  PanelLager.setVisible(stock);
  PanelMail.setVisible(!stock);
}

void TArtikelverwaltung::barcode_verlassen() {
  TVDRTable& aei = b1().AEI;
  if (aei.IsEmpty() && aei.State() != dsInsert) return;
  // Reads the field, not the edit: after_focus_change has let the edit write its text first.
  const std::string text = aei.FieldByName("Barcode").AsString();
  const std::string completed = bcvoll(DBComboBox1.currentIndex(), text);
  // An already complete code ends here, so merely passing through the field does not put the
  // record into edit state.
  if (completed == text) return;
  edit(aei);
  aei.FieldByName("Barcode").SetAsString(completed);
}

void TArtikelverwaltung::BitBtn11Click() {
  TVDRTable& aei = b1().AEI;
  if (aei.IsEmpty()) return;
  std::unique_ptr<mainwindow::seriennummern_formular> form =
      mainwindow::erzeuge_formular<mainwindow::seriennummern_formular>(mainwindow::kTA41);
  // The factory may return no form; the button then does nothing.
  if (!form) return;
  form->setze(aei.FieldByName("Artikelnummer").AsString(), {});
  form->fenster().ShowModal();
}

void TArtikelverwaltung::lieferanten_picker() {
  std::unique_ptr<TF1> picker = CreateForm<TF1>();
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->SetEnthaltenIndex(2);
  picker->SetCaption("Lieferanten");
  // The chosen supplier returns through active_target, which answers article_supplier_grid because
  // the focus was in DBGrid4 when the picker opened.
  picker->ShowModal();
}

// ---------------------------------------------------- the delivery mail

void TArtikelverwaltung::mailtext_laden() {
  OpenDialog2.Filter = "Text|*.txt;*.htm;*.html|Alle|*.*";
  if (!OpenDialog2.Execute()) return;
  // Opened in binary so that line ends arrive unchanged; the loop strips a "\r" and joins with
  // "\r\n". The input "a\nb\r\n" becomes "a\r\nb", without a line end after the last line.
  std::ifstream in(OpenDialog2.FileName, std::ios::binary);
  std::string text, line;
  bool any = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += (any ? "\r\n" : "") + line;
    any = true;
  }
  // A file that is empty or cannot be opened gives no line, and the existing text is kept.
  if (!any) return;
  TVDRTable& aei = b1().AEI;
  edit(aei);
  aei.FieldByName("Liefermail").SetAsString(text);
}

void TArtikelverwaltung::mailtext_loeschen() {
  TVDRTable& aei = b1().AEI;
  if (aei.IsEmpty()) return;
  edit(aei);
  aei.FieldByName("Liefermail").SetAsString("");
  // Deleting is stored at once, whereas loading or editing the text leaves the record pending.
  aei.Post();
}

void TArtikelverwaltung::mailtext_bearbeiten() {
  TVDRTable& aei = b1().AEI;
  if (aei.IsEmpty()) return;
  std::unique_ptr<TEditor> editor = CreateForm<TEditor>();
  editor->Memo1.setPlainText(QString::fromStdString(DBMemo2.Text()));
  editor->ShowModal();
  edit(aei);
  QString text = editor->Memo1.toPlainText();
  // The editor separates lines with "\n" alone, but the field keeps "\r\n" as mailtext_laden
  // writes it.
  text.replace("\n", "\r\n");
  // The text is set by code here and not typed into DBMemo2, so the check for characters the table
  // cannot hold is called directly.
  masterdata::zeichenwarnung::warne(text.toStdString());
  aei.FieldByName("Liefermail").SetAsString(text.toStdString());
}

void TArtikelverwaltung::mail_senden() {
  b1().postall();
  // 0 stands for no recipient. take_number fills this while the picker is open, so after closing
  // it without a choice the value is still 0 and nothing is sent. Pending edits were stored
  // before, so the mail uses the text as stored.
  emailempfaenger = 0;
  {
    std::unique_ptr<TF1> picker = CreateForm<TF1>();
    picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
    picker->SetEnthaltenIndex(0);
    picker->SetCaption("Kunden und Lieferanten");
    picker->ShowModal();
  }
  const int nr = emailempfaenger;
  // Cleared after copying, so the choice does not linger for a later call.
  emailempfaenger = 0;
  if (nr == 0 || Email == nullptr) return;
  TVDRTable& kk = C1->KK;
  // Moves KK to the recipient, and address and name are then read from that row. A number that is
  // not found there ends without sending.
  if (!kk.Locate("Nr", TVariant(nr), {})) return;
  const std::string address = masterdata::header_value(kk.FieldByName("Email").AsString());
  // For number 12 and the name "Handbuch" the subject reads "Kunde 12; Bereitstellung: Handbuch".
  // Address, name and subject go through header_value because they end up in mail headers; the
  // body does not.
  const std::string subject = masterdata::header_value(
      "Kunde " + std::to_string(nr) + "; Bereitstellung: " + b1().AEI.FieldByName("varname").AsString());
  if (Email->sendMessage(address, masterdata::header_value(kk.FieldByName("Name1").AsString()),
                         b1().AEI.FieldByName("Liefermail").AsString(), "", subject))
    Email->versandmeldung(address);
}

// ---------------------------------------------------------------- picture

// The picture is kept as a 24-bit bitmap, made in memory: no file is left
// in any folder.
void TArtikelverwaltung::picture_load(const std::string& file) {
  const QString name = QString::fromStdString(file);
  // A name typed into the dialog need not match its filter, so the suffix is tested again.
  if (!name.endsWith(".jpg", Qt::CaseInsensitive) && !name.endsWith(".bmp", Qt::CaseInsensitive)) return;
  QImage image(name);
  if (image.isNull()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // RGB888 has no alpha channel, which makes the saved BMP a 24-bit one. Encoding comes before
  // edit, so an unreadable picture or a failed save leaves the record untouched.
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP")) return;
  TVDRTable& ast = b1().AST;
  edit(ast);
  ast.FieldByName("BILD").SetAsBytes(TVariant::Bytes(bytes.begin(), bytes.end()));
}

void TArtikelverwaltung::show_picture() {
  const TField* field = bild_link_.Field();
  QImage image;
  // A missing field, an empty one and bytes that are no picture all end with a null image, which
  // clears the display.
  if (field != nullptr && !field->IsNull()) {
    const TVariant::Bytes bytes = field->AsBytes();
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  }
  if (image.isNull()) {
    Image1.clear();
    return;
  }
  // 4 pixels per direction are left for the frame: the label of 180 by 106 gives 176 by 102, and a
  // picture of 400 by 200 becomes 176 by 88. Transparency is applied before scaling, while the
  // pixels still have their stored colours.
  Image1.setPixmap(
      QPixmap::fromImage(with_transparent_colour(image).scaled(Image1.size() - QSize(4, 4), Qt::KeepAspectRatio)));
}

// ------------------------------------------------------------ calculators

int TArtikelverwaltung::steuercode() const {
  // The article's own code counts together with the company's tax status as of today, so the same
  // article can yield another code when that status changes.
  return mainwindow::steuercode_nach_status(b1().AST.FieldByName("STEUERSATZ").AsInteger(),
                                             C1->geteinstellung(kSteuerstatus, Date()));
}

void TArtikelverwaltung::preiskalkulator(int level) {
  // Level 0 starts from the article price, 1 from a variant's surcharge, 2 from a subvariant's.
  // The tag names that target to the calculator, and this method reads nothing back, unlike
  // BruttoNettoRechnerClick.
  double netto = 0;
  std::string waehrung;
  if (level == 0) {
    netto = number_or_zero(text_of(DBEdit4));
  } else {
    TVDRTable& variants = level == 1 ? b1().AV1 : b1().AV2;
    // Refreshes only a table at rest; a row being edited keeps its unsaved input.
    if (!editing(variants)) variants.Refresh();
    try {
      netto = variants.FieldByName("VK_ZUSCHLAG").AsFloat() * C1->wf(Date(), waehrung);
    } catch (const std::exception&) {
      netto = 0;
    }
  }
  std::unique_ptr<TPK> rechner = CreateForm<TPK>();
  // getUstSatz gives a fraction, the calculator shows percent: 0.19 becomes 19. A net value of 100
  // then gives 100 * (19 / 100 + 1) = 119 gross.
  const double satz = C1->getUstSatz(Date(), steuercode()) * 100;
  rechner->Netto.setText(QString::fromStdString(FloatToStr(netto)));
  rechner->Steuer.setText(QString::fromStdString(FloatToStr(satz)));
  rechner->Brutto.setText(QString::fromStdString(FloatToStr(netto * (satz / 100 + 1))));
  rechner->SetTag(level == 0 ? TPK::ziel_artikelpreis : level == 1 ? TPK::ziel_zuschlag_av1 : TPK::ziel_zuschlag_av2);
  // Cleared after the three start texts have been set.
  rechner->pk_in_process = false;
  ui::place_beside(*rechner, level == 0 ? static_cast<QWidget&>(DBEdit4) : (level == 1 ? DBGrid1 : DBGrid2).View());
  if (Sizes != nullptr) Sizes->sset(*rechner);
  rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
}

TDBGrid* TArtikelverwaltung::price_grid() {
  // Finds the grid whose price column is meant. The focus alone is not enough: an open context
  // menu can take it away, so the grid it was opened on counts as well.
  for (TDBGrid* grid : {&DBGrid1, &DBGrid2}) {
    if (is_field(grid->SelectedField(), "VK_ZUSCHLAG") &&
        (grid->View().hasFocus() || popup_control_ == &grid->View()))
      return grid;
  }
  return nullptr;
}

void TArtikelverwaltung::BruttoNettoRechnerClick() {
  TField* field = nullptr;
  double netto = 0;
  QWidget* beside = &DBEdit4;
  // The menu tells which control is meant. For the price edit the typed text counts, even if it is
  // not yet in the field; field stays null and marks this case further down.
  if (popup_control_ == &DBEdit4) {
    DBEdit4.setFocus();
    netto = number_or_zero(text_of(DBEdit4));
  } else if (TDBGrid* grid = price_grid()) {
    beside = &grid->View();
    grid->View().setFocus();
    field = grid->SelectedField();
    // The result is written as a number, so another field type is refused before the calculator
    // opens.
    if (field == nullptr || field->DataType() != ftFloat) return;
    netto = field->AsFloat();
  } else {
    return;
  }
  std::unique_ptr<TPK> rechner = CreateForm<TPK>();
  const double satz = C1->getUstSatz(Date(), steuercode()) * 100;
  rechner->Netto.setText(QString::fromStdString(FloatToStr(netto)));
  rechner->Steuer.setText(QString::fromStdString(FloatToStr(satz)));
  rechner->Brutto.setText(QString::fromStdString(FloatToStr(netto * (satz / 100 + 1))));
  // With this target the calculator leaves writing to the caller, which does it below after mrOk.
  rechner->SetTag(TPK::ziel_aufrufer);
  rechner->pk_in_process = false;
  ui::place_beside(*rechner, *beside);
  if (Sizes != nullptr) Sizes->sset(*rechner);
  const TModalResult result = rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
  if (result != mrOk) return;
  if (field == nullptr) {
    edit(b1().AST);
    // The article price is handed over as text; the field does the conversion.
    b1().AST.FieldByName("VKPREIS").SetText(rechner->Netto.text().toStdString());
    return;
  }
  double value = 0;
  // Text that is no number leaves the variant price as it was, and its table is not put into edit
  // state.
  if (!TryStrToFloat(rechner->Netto.text().toStdString(), value)) return;
  edit(*field->DataSet());
  field->SetAsFloat(value);
}

void TArtikelverwaltung::TaschenrechnerClick() {
  TField* field = nullptr;
  double start = 0;
  QWidget* target = nullptr;
  // Chooses its target in the same way as BruttoNettoRechnerClick: null in field stands for the
  // article price.
  if (popup_control_ == &DBEdit4) {
    target = &DBEdit4;
    start = number_or_zero(text_of(DBEdit4));
  } else if (TDBGrid* grid = price_grid()) {
    target = &grid->View();
    field = grid->SelectedField();
    if (field == nullptr || field->DataType() != ftFloat) return;
    start = field->AsFloat();
  } else {
    return;
  }
  target->setFocus();
  std::unique_ptr<TTR> rechner = CreateForm<TTR>();
  rechner->updatebereich(target, start);
  // The result begins as the current price, so there is a defined value before the first
  // calculation.
  rechner->aktuellergebnis = start;
  if (Sizes != nullptr) Sizes->sset(*rechner);
  const TModalResult result = rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
  if (result != mrOk) return;
  if (field == nullptr) {
    edit(b1().AST);
    b1().AST.FieldByName("VKPREIS").SetText(FloatToStr(rechner->aktuellergebnis));
    return;
  }
  // The field knows its own dataset, so this serves variants and subvariants alike.
  edit(*field->DataSet());
  field->SetAsFloat(rechner->aktuellergebnis);
}

// ------------------------------------------------------------ templates

void TArtikelverwaltung::vorlage(bool laden) {
  if (laden) {
    // Fetches templates stored in the meantime; if there are none, no dialog opens. Saving below
    // needs no such test, because it can create the first one.
    C1->MU_VAR.Refresh();
    if (C1->MU_VAR.IsEmpty()) return;
    std::unique_ptr<TH1> dialog = CreateForm<TH1>();
    dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
    // Tells the dialog which button opened it and has to be set before ShowModal.
    dialog->sender = &SpeedButton1;
    dialog->CheckBox1.setChecked(true);
    dialog->ShowModal();
    return;
  }
  std::unique_ptr<TG1> dialog = CreateForm<TG1>();
  dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  dialog->sender = &SpeedButton2;
  dialog->SetCaption("Untervarianten speichern");
  dialog->CheckBox1.setChecked(true);
  dialog->ShowModal();
}

// ------------------------------------------------------- picker caller

mainwindow::picker_caller::target TArtikelverwaltung::active_target() const {
  // focusWidget is the form's own last focused child, so it still answers correctly while a modal
  // picker has the keyboard.
  const QWidget* focused = focusWidget();
  // The focus can be on a widget inside the grid, hence the search through its descendants.
  if (focused != nullptr && (focused == &DBGrid4 || DBGrid4.isAncestorOf(focused))) return target::article_supplier_grid;
  if (focused == &BitBtn4) return target::article_list_button;
  // The fallback for everything else; mail_senden depends on it, as take_number accepts a number
  // for this target alone.
  return target::article_manager;
}

void TArtikelverwaltung::take_number(target where, const std::string& number) {
  // Text that is no number gives 0, which mail_senden treats as no choice. Numbers for the other
  // targets are not handled here.
  if (where == target::article_manager) emailempfaenger = StrToIntDef(number, 0);
}

mainwindow::picker_caller::variant_scope TArtikelverwaltung::variants() {
  // The subvariants table with the keys of the current master and current variant, which together
  // say whose subvariants are meant.
  return {&b1().AV2, b1().AST.FieldByName("ARTIKELNUMMER").AsString(), b1().AV1.FieldByName("NUMMER").AsInteger()};
}

std::string TArtikelverwaltung::V2_NAME() const { return b1().AST.FieldByName("V2_NAME").AsString(); }

// ------------------------------------------------------------- events

void TArtikelverwaltung::popup_at(QWidget& widget, TDataSource* source, const QPoint& at) {
  // Set before price_grid is asked, since that looks at popup_control_. The menu actions read both
  // members later, so they act on the control that was clicked and not on the one in focus.
  popup_control_ = &widget;
  popup_source_ = source;
  // The price edit and a selected price column get the calculators; otherwise the menu for adding
  // and deleting records opens.
  const bool calculator = source == nullptr || price_grid() != nullptr;
  (calculator ? PopupMenu2 : PopupMenu1).popup(widget.mapToGlobal(at));
}

void TArtikelverwaltung::variantenspalte(TDBGrid& grid) {
  // Both conditions must hold: a grid that keeps the price column selected but has lost the focus
  // shows the general help again.
  const bool price = grid.View().hasFocus() && is_field(grid.SelectedField(), "VK_ZUSCHLAG");
  grid.View().setToolTip(price ? QString::fromUtf8(price_hint) : QString());
  grid.setProperty(kHelpContext, price ? help_price_column : help_variant_grid);
}

void TArtikelverwaltung::datensatz(bool loeschen) {
  // Acts on the table of the grid whose menu was opened; the price edit has no source and ends
  // here.
  if (popup_source_ == nullptr || popup_source_->DataSet() == nullptr) return;
  TDataSet& table = *popup_source_->DataSet();
  if (!loeschen) {
    table.Append();
  } else if (!table.IsEmpty() || table.State() == dsInsert) {
    table.Delete();
  }
}

// A timer of 0 runs when control returns to the event loop, after the focus change is complete.
// With this form as its context, Qt drops the call if the form is destroyed first.
void TArtikelverwaltung::after_focus_change(std::function<void()> fn) {
  // The control writes its entry when it is left; the rule reads it after.
  QTimer::singleShot(0, this, [fn = std::move(fn)] { ui::guarded(fn); });
}

// Watches and does not consume: after the rule has run, the event goes on to TForm and so to the
// control. Rules that read a field after leaving it go through after_focus_change; double clicks
// act at once.
bool TArtikelverwaltung::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A message box taking the focus is no leaving of the field.
  if (watched == &DBEdit88 && type == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    after_focus_change([this] { nummer_verlassen(); });
  } else if (watched == &DBEdit3 && type == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { suchbegriff_standard(); });
  } else if (watched == &DBEdit3 && type == QEvent::FocusOut) {
    after_focus_change([this] { suchbegriff_pruefen(); });
  } else if (watched == &DBEdit4 && type == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { preiskalkulator(0); });
  } else if (watched == &DBEdit20 && type == QEvent::FocusOut) {
    after_focus_change([this] { barcode_verlassen(); });
  } else if ((type == QEvent::FocusIn || type == QEvent::FocusOut) &&
             (watched == &DBGrid1.View() || watched == &DBGrid2.View())) {
    // Entering and leaving are both handled, as hint and help topic depend on the focus.
    variantenspalte(watched == &DBGrid1.View() ? DBGrid1 : DBGrid2);
  } else if (type == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched) != nullptr) {
    // Captions made without an edit have no buddy, so a click on them changes nothing.
    if (QWidget* field = static_cast<QLabel*>(watched)->buddy()) field->setFocus(Qt::MouseFocusReason);
  }
  return TForm::eventFilter(watched, event);
}
