/*
 * Builds the settings dialog and carries values between its controls and a settings model. The
 * constructor creates the pages and registers many of the controls under setting numbers;
 * FormCreate then loads the model and zeige_modell copies it into them. Changes mostly stay in the
 * controls until FormCloseQuery collects them with nimm_modell and has the model save them, and a
 * rejected entry keeps the dialog open. Price group changes and the history editors do not wait
 * for that. The two text pages work on one shared database table, so each page change has to
 * position it again.
 */
#include "app/settings/Einstell_.h"

#include <algorithm>
#include <QFormLayout>
#include <QImage>
#include <QPixmap>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/settings/EinstellHistorie_.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr const char* kModusMeldung = "Die Änderung des Datenbankmodus wird erst nach Neustart des Betriebes wirksam.";

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// The settings each history editor changes, reread into the dialog after it.
constexpr const char* kHistorientitel[] = {"Namensänderung",
                                           "Adressänderung",
                                           "Absenderzeilenänderung",
                                           "Änderung der Handelsregisterdaten",
                                           "Steuernummernänderung",
                                           "Steuerstatusänderung",
                                           "Änderung der Briefkopfgrafik",
                                           "Änderung der Grafik für Stempel und Unterschrift",
                                           "Änderung der Fußzeile"};

}  // namespace

TRadioGruppe::TRadioGruppe(const std::string& name, const std::string& caption,
                           const std::vector<std::string>& items, QWidget* parent)
    : QGroupBox(q(caption), parent) {
  setObjectName(q(name));
  auto* layout = new QVBoxLayout(this);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(q(items[i]), this);
    // The id is the position in items, so the checked id can serve directly as the item index.
    group_.addButton(button, static_cast<int>(i));
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  // idClicked comes from user clicks only, so SetItemIndex does not run OnClick. OnClick is looked
  // up at the time of the click and may be assigned after construction or left empty.
  connect(&group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) ui::guarded(OnClick);
  });
}

// Gives -1 when no button is checked, which callers have to allow for.
int TRadioGruppe::ItemIndex() const { return group_.checkedId(); }

// An index outside the items, such as -1, clears the selection.
void TRadioGruppe::SetItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[index]->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
  // for a moment.
  group_.setExclusive(false);
  for (QRadioButton* b : buttons_) b->setChecked(false);
  group_.setExclusive(true);
}

TEinstell::TEinstell() {
  SetName("Einstell");
  SetCaption("Einstellungen");
  SetClientSize(1080, 720);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(&PageControl1);
  auto* unten = new QHBoxLayout();
  BitBtn5.setText("Testen");
  BitBtn5.setObjectName("BitBtn5");
  OKButton.setText("OK");
  OKButton.setObjectName("OKButton");
  unten->addWidget(&BitBtn5);
  unten->addStretch();
  unten->addWidget(&OKButton);
  layout->addLayout(unten);
  // The order of the names fixes the page indexes, which the constants such as settings::kSystem
  // must match.
  for (const char* name : settings::seitennamen()) {
    auto rahmen = std::make_unique<QScrollArea>();
    rahmen->setFrameShape(QFrame::NoFrame);
    rahmen->setWidgetResizable(true);
    // The scroll area takes ownership of this inner widget. It is the one seite returns and the
    // builders put their controls on.
    rahmen->setWidget(new QWidget());
    PageControl1.addTab(rahmen.get(), QString::fromUtf8(name));
    seiten_.push_back(std::move(rahmen));
  }
  connect(&OKButton, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(&BitBtn5, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn5Click(); }); });
  // Connected only after the tabs are added, because the first addTab already changes the current
  // page. The handler would otherwise run before the controls exist.
  connect(&PageControl1, &QTabWidget::currentChanged, this, [this] { ui::guarded([this] { seite_gewechselt(); }); });
  // The builders need the pages created above, and textblock and e-mail pages share itxt_, which
  // baue_textbausteine connects to the table.
  baue_stammdaten();
  baue_briefkopf();
  baue_rechengroessen();
  baue_standardformulare();
  baue_zahlungsarten();
  baue_textbausteine();
  baue_laender();
  baue_kontierung();
  baue_sprachen();
  baue_system();
  baue_emailtexte();
  ApplyProgramLook();
}

TEinstell::~TEinstell() {
  // The pages go before their tab control; each one leaving would make
  // another page current and run the page change over pages already gone.
  DetachFromControls();
  // The path is empty if no preview was opened. A failed removal, for instance because the file is
  // still in use, is ignored, since a destructor must not throw.
  if (!testdatei_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(testdatei_, ignored);
  }
}

// An index without a page throws through at() instead of reading past the end.
QWidget& TEinstell::seite(int index) { return *seiten_.at(index)->widget(); }

QLineEdit& TEinstell::neues_edit(QWidget& parent, int nummer, const std::string& name) {
  auto* edit = new QLineEdit(&parent);
  edit->setObjectName(q(name));
  // Being in this map is what gets a field loaded by zeige_modell and collected by nimm_modell. A
  // number must be used once per map, or the later control replaces the earlier one there.
  edits_[nummer] = edit;
  return *edit;
}

QCheckBox& TEinstell::neue_check(QWidget& parent, int nummer, const std::string& name, const std::string& caption) {
  auto* box = new QCheckBox(q(caption), &parent);
  box->setObjectName(q(name));
  checks_[nummer] = box;
  return *box;
}

QComboBox& TEinstell::neue_combo(QWidget& parent, int nummer, const std::string& name) {
  auto* box = new QComboBox(&parent);
  box->setObjectName(q(name));
  // For these boxes the model keeps the text of the entry and not its index.
  combos_[nummer] = box;
  return *box;
}

void TEinstell::FormCreate() {
  loeschen_ = false;
  modell_.laden();
  // The values have to be in the controls before zeige_seiten_ganz measures the pages, since they
  // affect the sizes.
  zeige_modell();
  PageControl1.setCurrentIndex(settings::kSystem);
  zeige_seiten_ganz();
}

// The pages scroll only where the screen is smaller than the tallest of
// them: the design grows to show every page whole as the loaded values
// leave it, the placement on the screen shrinks it again.
void TEinstell::zeige_seiten_ganz() {
  // Sizes as shown: the style's polish can change them by a pixel.
  ensurePolished();
  // Collects the largest width and the largest height over all pages, which may come from two
  // different pages.
  QSize seite_noetig;
  for (const auto& rahmen : seiten_) seite_noetig = seite_noetig.expandedTo(rahmen->widget()->minimumSizeHint());
  const auto rahmen_mindestens = [this](const QSize& size) {
    for (const auto& rahmen : seiten_) rahmen->setMinimumSize(size);
    // The form's layout keeps the tab control's sizes until told.
    PageControl1.updateGeometry();
    layout()->invalidate();
  };
  // The scroll areas are held at that size for a moment so that minimumSizeHint of the form adds
  // the tab bar, margins and button row. Afterwards the limit is lifted again, or the window could
  // not shrink on a small screen.
  rahmen_mindestens(seite_noetig);
  // The tab control's least size leaves its page a pixel short of it in
  // some styles.
  const QSize noetig = minimumSizeHint() + QSize(2, 2);
  rahmen_mindestens(QSize(0, 0));
  // The window only grows: with 1080 x 720 and a need of 1100 x 700 it becomes 1100 x 720.
  SetClientSize(std::max(ClientWidth(), noetig.width()), std::max(ClientHeight(), noetig.height()));
}

// The page chosen in FormCreate may have been current already, in which case no change was
// signalled. This call sets up the visible page in any case.
void TEinstell::FormShow() { seite_gewechselt(); }

void TEinstell::seite_gewechselt() {
  BitBtn5.setVisible(PageControl1.currentIndex() == settings::kEmailTexte);
  if (PageControl1.currentIndex() == settings::kEmailTexte && ComboBox13 != nullptr) {
    // Entering the page starts with the first text again. The table may have been moved by the
    // text block page, so the record has to be located anew.
    ComboBox13->setCurrentIndex(0);
    begleitmailauswahl();
  }
  // Brings the shared table back from an e-mail text to the block selected in the list.
  if (PageControl1.currentIndex() == settings::kTextbausteine) ListBox7Click();
}

// ---- Showing the model ----

void TEinstell::zeige_modell() {
  fuellt_ = true;
  for (auto& [nummer, edit] : edits_) edit->setText(q(modell_.wert(nummer)));
  for (auto& [nummer, box] : checks_) box->setChecked(modell_.flag(nummer));
  for (auto& [nummer, box] : combos_) {
    const std::string wert = modell_.wert(nummer);
    // A text that is not among the entries gives -1 and so no selection. An editable box still
    // shows it through setEditText.
    const int index = box->findText(q(wert));
    box->setCurrentIndex(index);
    if (box->isEditable()) box->setEditText(q(wert));
  }
  zeige_anzeige();
  for (int i = 0; i < 7; ++i) zeige_raster(i);
  EditAlign1->setText(q(modell_.gebuehr1));
  EditAlign2->setText(q(modell_.gebuehr2));
  RadioGroup6->SetItemIndex(modell_.zinsen.wahl);
  Edit58->setText(q(modell_.zinsen.prozent));
  ListBox1->setCurrentRow(modell_.preisgruppe);
  zeige_preisgruppe();
  // A stored value that is not a number is shown as 2 decimal places.
  Edit45->setValue(StrToIntDef(modell_.nachkommastellen, 2));
  // Flag 61 set means the first button; nimm_modell reverses this with ItemIndex() == 0.
  RadioGroup2->SetItemIndex(modell_.flag(61) ? 0 : 1);
  RadioGroup4->SetItemIndex(StrToIntDef(modell_.wert(100), 0));
  for (int i = 0; i < 3; ++i) {
    QComboBox& box = combo(i == 0 ? 90 : i == 1 ? 178 : 91);
    const std::vector<std::string>& items =
        i == 0 ? modell_.zahlungsweisen : i == 1 ? modell_.lastschriften : modell_.versandarten;
    // The entries of these boxes come from the model, so the loop over combos_ above could not yet
    // find the right one. The selection is made again once they are filled.
    box.clear();
    for (const std::string& item : items) box.addItem(q(item));
    box.setCurrentIndex(box.findText(q(modell_.wert(i == 0 ? 90 : i == 1 ? 178 : 91))));
  }
  for (int n : {94, 95}) {
    combo(n).clear();
    for (const std::string& d : modell_.drucker) combo(n).addItem(q(d));
    combo(n).setCurrentIndex(combo(n).findText(q(modell_.wert(n))));
  }
  // Row 0 holds the headings, so account i stands in row i + 1. nimm_modell relies on the same
  // offset.
  HyperGrid7->SetRowCount(1 + static_cast<int>(modell_.konten.size()));
  for (size_t i = 0; i < modell_.konten.size(); ++i) {
    const settings::kontozeile& k = modell_.konten[i];
    const int row = static_cast<int>(i) + 1;
    HyperGrid7->SetCells(0, row, k.nr);
    HyperGrid7->SetCells(1, row, k.kontierung);
    HyperGrid7->SetCells(2, row, k.konto);
    HyperGrid7->SetCells(3, row, k.erfolgsart);
  }
  // An index beyond the list selects nothing.
  ListBox8->setCurrentRow(modell_.kontenrahmen < ListBox8->count() ? modell_.kontenrahmen : -1);
  ListBox9->setCurrentRow(modell_.verfahren < ListBox9->count() ? modell_.verfahren : -1);
  ComboBox14->clear();
  for (int i = 0; i < 5; ++i) {
    Sprachnamen[i]->setText(q(modell_.sprachen[i]));
    if (modell_.sprachen_geladen) ComboBox14->addItem(q(modell_.sprachen[i]));
  }
  ComboBox14->setCurrentIndex(modell_.sprachen_geladen ? modell_.sprachvorgabe : -1);
  for (int i = 0; i < 8; ++i) Etiketten[i]->setText(q(modell_.etiketten[i]));
  const char* dpi[] = {"75", "150", "300", "600"};
  for (int i = 0; i < 4; ++i)
    if (modell_.wert(97) == dpi[i]) RadioGroup3->SetItemIndex(i);
  RadioGroup5->SetItemIndex(modell_.datenbankmodus);
  sprachen_fuellen(*ComboBox8);
  sprachen_fuellen(*ComboBox12);
  // ComboBox5 is not there in every case, unlike the other two language boxes.
  if (ComboBox5 != nullptr) sprachen_fuellen(*ComboBox5);
  textblockliste_fuellen("");
  ListBox2Click(0);
  fuellt_ = false;
}

void TEinstell::zeige_anzeige() {
  for (auto& [nummer, edit] : anzeigen_) {
    // Numbers below 1000 are keys of modell_.anzeige. From 1001 on they are made up for this
    // dialog and filled from parts of settings 21 and 22.
    if (nummer >= 1000) continue;  // letterhead and stamp parts below
    edit->setText(q(modell_.anzeige[nummer]));
  }
  constexpr int teile[] = {1, 2, 3, 4, 8, 9};
  // Pairs fields 1001 to 1006 with the parts in order, so field 1005 shows part 8. The values
  // valid now are read directly and not through the model.
  for (int i = 0; i < 6; ++i) anzeige(1001 + i).setText(q(C1->geteinstellungstr(21, teile[i], Now())));
  int optionen = 0;
  // The three options are bits of one number: 5 checks the first and third box. An unreadable
  // value counts as 7, which checks all three.
  if (!TryStrToInt(C1->geteinstellungstr(21, 10, Now()), optionen)) optionen = 7;
  for (int i = 0; i < 3; ++i) BriefkopfOptionen[i]->setChecked((optionen >> i) & 1);
  anzeige(1007).setText(q(C1->geteinstellungstr(22, 3, Now())));
  anzeige(1008).setText(q(C1->geteinstellungstr(22, 4, Now())));
  if (Fusszeile) Fusszeile->setPlainText(q(modell_.anzeige[41]));
  // Must come last, because the picture widths are worked out from the size fields filled above.
  bilder_zeigen();
}

void TEinstell::zeige_raster(int index) {
  THyperGrid& grid = *Raster[index];
  const settings::datiertes_raster& r = modell_.raster[index];
  // Grid 42 has an extra symbol column, which moves the value from column 1 to column 2.
  // nimm_raster has to use the same layout.
  const bool waehrung = r.nummer == 42;
  grid.SetRowCount(1 + static_cast<int>(r.zeilen.size()));
  for (size_t i = 0; i < r.zeilen.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    grid.SetCells(0, row, r.zeilen[i].ab);
    if (waehrung) grid.SetCells(1, row, r.zeilen[i].symbol);
    grid.SetCells(waehrung ? 2 : 1, row, r.zeilen[i].wert);
  }
  // Number of rows that fit, heading included. Four entries make five rows, so grid 42 scrolls to
  // its last entry while a grid with room for five does not.
  const int sichtbar = waehrung || r.nummer == 49 ? 4 : 5;
  if (grid.RowCount() > sichtbar) grid.scrollToBottom();
}

void TEinstell::zeige_preisgruppe() {
  // Setting the controls would look like a change by the user to preisgruppe_geaendert, which does
  // nothing while this flag is set.
  fuellt_ = true;
  Edit43->setText(q(modell_.rabatt.prozent));
  RadioGroup1->SetItemIndex(static_cast<int>(modell_.rabatt.wahl));
  Memo2->setPlainText(q(modell_.rabatt.memo));
  fuellt_ = false;
}

void TEinstell::preisgruppe_geaendert() {
  if (fuellt_) return;
  modell_.rabatt.prozent = s(Edit43->text());
  modell_.rabatt.wahl = static_cast<settings::warengruppen_wahl>(RadioGroup1->ItemIndex());
  modell_.rabatt.memo = s(Memo2->toPlainText());
  // The price group is handed over for saving right after a change and does not wait for the
  // dialog to close.
  modell_.preisgruppe_speichern();
}

// The pictures of letterhead and stamp, as wide as their sizes in
// centimetres give at the preview's height.
void TEinstell::bilder_zeigen() {
  for (int i = 0; i < 2; ++i) {
    QLabel& bild = *Bilder[i];
    TVariant::Bytes bytes;
    C1->geteinstellunggraphic(21 + i, Now(), bytes);
    QImage image;
    // Missing or undecodable data leaves the image null, and the preview is then cleared so that
    // no earlier picture remains.
    if (!bytes.empty()) image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    if (image.isNull())
      bild.clear();
    else
      bild.setPixmap(QPixmap::fromImage(image));
    double breite = 1, hoehe = 1;
    if (!TryStrToFloat(s(anzeige(i == 0 ? 1003 : 1007).text()), breite)) breite = 1;
    if (!TryStrToFloat(s(anzeige(i == 0 ? 1004 : 1008).text()), hoehe)) hoehe = 1;
    // At a preview height of 100, a picture 18 wide and 4 high becomes 100 * 18 / 4 = 450 wide.
    // Unreadable sizes count as 1, and a height of 0 keeps the old width because it cannot be
    // divided by.
    if (hoehe != 0) bild.setFixedWidth(static_cast<int>(Round(bild.height() * breite / hoehe)));
  }
}

// ---- Taking the controls into the model ----

void TEinstell::nimm_raster(int index) {
  THyperGrid& grid = *Raster[index];
  settings::datiertes_raster& r = modell_.raster[index];
  const bool waehrung = r.nummer == 42;
  // The rows are rebuilt from the grid, so entries added or removed there reach the model. Row 0
  // is the heading and is skipped.
  r.zeilen.clear();
  for (int row = 1; row < grid.RowCount(); ++row) {
    settings::datierte_zeile z;
    z.ab = grid.Cells(0, row);
    if (waehrung) z.symbol = grid.Cells(1, row);
    z.wert = grid.Cells(waehrung ? 2 : 1, row);
    r.zeilen.push_back(z);
  }
}

void TEinstell::nimm_modell() {
  for (auto& [nummer, edit] : edits_) modell_.werte[nummer] = s(edit->text());
  for (auto& [nummer, box] : checks_) modell_.setze_flag(nummer, box->isChecked());
  for (auto& [nummer, box] : combos_) modell_.werte[nummer] = s(box->currentText());
  for (int i = 0; i < 7; ++i) nimm_raster(i);
  modell_.gebuehr1 = s(EditAlign1->text());
  modell_.gebuehr2 = s(EditAlign2->text());
  // With no button checked ItemIndex gives -1, which is stored as the first choice.
  modell_.zinsen.wahl = std::max(0, RadioGroup6->ItemIndex());
  modell_.zinsen.prozent = s(Edit58->text());
  modell_.rabatt.prozent = s(Edit43->text());
  modell_.rabatt.wahl = static_cast<settings::warengruppen_wahl>(RadioGroup1->ItemIndex());
  modell_.rabatt.memo = s(Memo2->toPlainText());
  // cleanText leaves out any prefix or suffix of the spin box.
  modell_.nachkommastellen = s(Edit45->cleanText());
  modell_.setze_flag(61, RadioGroup2->ItemIndex() == 0);
  modell_.werte[100] = IntToStr(std::max(0, RadioGroup4->ItemIndex()));
  // Only the account and the type of result are taken back; number and description in columns 0
  // and 1 keep the model's values.
  for (size_t i = 0; i < modell_.konten.size(); ++i) {
    modell_.konten[i].konto = HyperGrid7->Cells(2, static_cast<int>(i) + 1);
    modell_.konten[i].erfolgsart = HyperGrid7->Cells(3, static_cast<int>(i) + 1);
  }
  modell_.kontenrahmen = ListBox8->currentRow();
  modell_.verfahren = ListBox9->currentRow();
  for (int i = 0; i < 5; ++i) modell_.sprachen[i] = s(Sprachnamen[i]->text());
  modell_.sprachvorgabe = std::max(0, ComboBox14->currentIndex());
  for (int i = 0; i < 8; ++i) modell_.etiketten[i] = s(Etiketten[i]->text());
  const char* dpi[] = {"75", "150", "300", "600"};
  // The text of the resolution is stored, not the index, and without a choice it is 300.
  modell_.werte[97] = RadioGroup3->ItemIndex() >= 0 ? dpi[RadioGroup3->ItemIndex()] : "300";
  modell_.datenbankmodus = std::max(0, RadioGroup5->ItemIndex());
}

// ---- Closing ----

void TEinstell::FormCloseQuery(bool& can_close) {
  // Open edits in the tables are dealt with first, such as the one begleitmailauswahl leaves
  // behind. They do not depend on whether the model can be saved afterwards.
  if (B1 != nullptr) B1->postall();
  nimm_modell();
  bool modus_geaendert = false;
  // An error carries the page it belongs to and its text. The dialog turns to that page and stays
  // open, with all entries still in the controls.
  if (const std::optional<settings::eingabefehler> fehler = modell_.speichern(modus_geaendert)) {
    PageControl1.setCurrentIndex(fehler->seite);
    MessageDlg(fehler->text, mtError, mbOK, 0);
    can_close = false;
    return;
  }
  if (modus_geaendert) MessageDlg(kModusMeldung, mtInformation, mbOK, 0);
}

// ---- History editors ----

void TEinstell::historie(int n) {
  // n counts from 1 to 9, in step with the titles, which are read at n - 1.
  std::unique_ptr<TEinstellHistorie> editor = erzeuge_historieneditor(n);
  editor->SetCaption(kHistorientitel[n - 1]);
  editor->ShowModal();
  editor.reset();
  // These values are reread however the editor was closed, so the display always shows what is
  // valid now.
  for (int nummer : {1, 2, 3, 4, 5, 6, 62, 63, 64, 25, 41})
    modell_.anzeige[nummer] = C1->geteinstellungstr(nummer, 0, Now());
  // Another status than the three leaves the text as it was.
  const std::string status = settings::steuerstatus_seite(C1->geteinstellung(29, Now()));
  if (!status.empty()) modell_.anzeige[29] = status;
  // Only the display fields are refreshed. Calling zeige_modell here would overwrite entries in
  // the other controls that have not been saved yet.
  zeige_anzeige();
}
