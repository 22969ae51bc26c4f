// Page "Standardformulare/ Darstellung": the print defaults of the selected
// document kind, stored at each change on the panel, and the presentation
// of articles, stored at closing.

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/settings/Einstell_.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// Must match the width of the bitsets in settings::panel and settings::panelzustand, because one
// bit number indexes those and Spalten alike.
constexpr int kSpaltenbits = 14;
constexpr int kListen = 4;

// The names of the text blocks of a usage, and the index of the one whose
// number is nr (else the first).
void textauswahl(QComboBox& box, int verwendung, int nr) {
  box.clear();
  if (verwendung <= 0) return;
  // The stars belong to the pattern because they delimit the numbers in the stored set: usage 1 is
  // searched as "%*1*%", which finds "*1*7*" but not "*12*".
  auto query = data::company_query("SELECT * FROM itxt WHERE verwendung LIKE " +
                                   vdr::sql_string_literal("%*" + IntToStr(verwendung) + "*%"));
  query->Open();
  int selected = -1;
  for (int row = 0; !query->Eof(); query->Next(), ++row) {
    box.addItem(q(query->FieldByName("Name").AsString()));
    if (nr >= 0 && selected < 0 && query->FieldByName("Nr").AsInteger() == nr) selected = row;
  }
  // A number that is not in the list, or -1, selects the first text; a box without items has no
  // selection at all.
  box.setCurrentIndex(box.count() == 0 ? -1 : (selected < 0 ? 0 : selected));
}

}  // namespace

// Builds the controls and wires them; captions, visibility and values come later from makepanel.
// The Qt signals connected here (itemClicked, activated, clicked, textEdited) follow user actions
// only, so setting a value from code does not store anything through them.
void TEinstell::baue_standardformulare() {
  QWidget& p = seite(settings::kStandardformulare);
  auto* grid = new QGridLayout(&p);
  const char* listen[] = {"Ausgänge", "Eingänge", "Lagervorgänge", "Sonstige"};
  auto* links = new QVBoxLayout();
  for (int l = 0; l < kListen; ++l) {
    Belegarten[l] = new QListWidget(&p);
    Belegarten[l]->setObjectName(q("ListBox" + IntToStr(2 + l)));
    // The items keep the order of belegarten(l), because belegcode uses the row number as index
    // into the same list.
    for (const settings::belegart& a : settings::belegarten(l)) Belegarten[l]->addItem(QString::fromUtf8(a.name));
    links->addWidget(new QLabel(QString::fromUtf8(listen[l])));
    links->addWidget(Belegarten[l]);
    connect(Belegarten[l], &QListWidget::itemClicked, this, [this, l] { ui::guarded([this, l] { ListBox2Click(l); }); });
  }
  grid->addLayout(links, 0, 0, 2, 1);

  auto* panel = new QGroupBox(&p);
  auto* form = new QFormLayout(panel);
  // Kept so that makepanel can hide a whole form row, the label together with its field.
  panel_ = form;
  grid->addWidget(panel, 0, 1);
  const char* textnamen[] = {"Eröffnungstext", "Schlußtext", "Anlage"};
  for (int i = 0; i < 3; ++i) {
    Texte[i] = new QComboBox(panel);
    Texte[i]->setObjectName(q(std::string(textnamen[i])));
    form->addRow(new QLabel(QString::fromUtf8(textnamen[i])), Texte[i]);
    connect(Texte[i], &QComboBox::activated, this, [this] { ui::guarded([this] { checkpanel(); }); });
  }
  for (int bit = 0; bit < kSpaltenbits; ++bit) {
    auto* box = new QCheckBox(panel);
    // Bit 0 becomes CheckBox101 and bit 13 CheckBox114. The captions stay empty until makepanel
    // sets them.
    box->setObjectName(q("CheckBox" + IntToStr(101 + bit)));
    Spalten[bit] = box;
    form->addRow(box);
    connect(box, &QCheckBox::clicked, this, [this] { ui::guarded([this] { checkpanel(); }); });
  }
  // CheckBox109 / CheckBox110 stand for bits 8 and 9 of the offer; the
  // other kinds show CheckBox116 and CheckBox115 there.
  CheckBox116 = new QCheckBox(QString::fromUtf8("Zahlungshinweis"), panel);
  CheckBox116->setObjectName("CheckBox116");
  CheckBox115 = new QCheckBox(QString::fromUtf8("nachzuliefernde Pos. aufführen"), panel);
  CheckBox115->setObjectName("CheckBox115");
  Spalten[8]->setObjectName("CheckBox109");
  Spalten[9]->setObjectName("CheckBox110");
  Spalten[10]->setObjectName("CheckBox111");
  Spalten[11]->setObjectName("CheckBox112");
  Spalten[12]->setObjectName("CheckBox113");
  Spalten[13]->setObjectName("CheckBox114");
  form->addRow(CheckBox116);
  form->addRow(CheckBox115);
  for (QCheckBox* box : {CheckBox115, CheckBox116})
    connect(box, &QCheckBox::clicked, this, [this] { ui::guarded([this] { checkpanel(); }); });

  auto* art = new QHBoxLayout();
  ButtonA = new QRadioButton("A", panel);
  ButtonA->setToolTip("Angebot");
  ButtonV = new QRadioButton("V", panel);
  ButtonV->setToolTip("Kostenvoranschlag");
  art->addWidget(ButtonA);
  art->addWidget(ButtonV);
  // Radio buttons with the same parent exclude each other in Qt. The two groups keep "A"/"V" and
  // "netto"/"brutto" independent, so that one of each pair can be pressed.
  auto* artgruppe = new QButtonGroup(panel);
  artgruppe->addButton(ButtonA);
  artgruppe->addButton(ButtonV);
  Netto = new QRadioButton("netto", panel);
  Brutto = new QRadioButton("brutto", panel);
  auto* steuergruppe = new QButtonGroup(panel);
  steuergruppe->addButton(Netto);
  steuergruppe->addButton(Brutto);
  art->addWidget(Netto);
  art->addWidget(Brutto);
  form->addRow(new QLabel("Art"), art);
  for (QRadioButton* b : {ButtonA, ButtonV, Netto, Brutto})
    connect(b, &QRadioButton::clicked, this, [this] { ui::guarded([this] { checkpanel(); }); });

  Kopien = new QLineEdit(panel);
  Kopien->setObjectName("Kopien");
  form->addRow(new QLabel("Kopien"), Kopien);
  Offset = new QLineEdit(panel);
  Offset->setObjectName("Offset");
  form->addRow(new QLabel(QString::fromUtf8("Externe Numerierung: Der internen Numerierung werden")), Offset);
  for (QLineEdit* e : {Kopien, Offset})
    connect(e, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { checkpanel(); }); });
  Briefkopfart = new TRadioGruppe(
      "Briefkopf", "Briefkopf",
      {"Briefbögen verwenden", "Briefkopf mit Graphik verwenden", "Standardbriefkopf"}, panel);
  Briefkopfart->OnClick = [this] { checkpanel(); };
  form->addRow(Briefkopfart);
  RadioGroup4 = new TRadioGruppe(
      "RadioGroup4", "Lieferschein und Rechnung",
      {"Rechnung Nr. xxx und Lieferschein Nr. yyy", "Rechnung Nr. xxx (Lieferung wird nur vermerkt)"}, panel);
  form->addRow(RadioGroup4);
  form->addRow(&neue_check(*panel, 50, "CheckBox38", "Online Lieferungen wie Lieferschein buchen"));

  auto* darstellung = new QGroupBox(QString::fromUtf8("Darstellung der Artikel"), &p);
  auto* dform = new QFormLayout(darstellung);
  grid->addWidget(darstellung, 1, 1);
  Edit45 = new QSpinBox(darstellung);
  Edit45->setObjectName("Edit45");
  Edit45->setRange(2, 6);
  dform->addRow(new QLabel("Nachkommastellen bei Einzelpreisen"), Edit45);
  RadioGroup2 = new TRadioGruppe("RadioGroup2", "Darstellung der Artikelnummer",
                                 {"Es wird nur die Stammnummer gedruckt",
                                  "Es wird die vollständige Artikelnummer gedruckt"},
                                 darstellung);
  dform->addRow(RadioGroup2);
  dform->addRow(new QLabel("Trennzeichen vor der Variante"), &neues_edit(*darstellung, 39, "Edit46"));
  dform->addRow(new QLabel("Trennzeichen nach der Variante"), &neues_edit(*darstellung, 40, "Edit47"));
}

// The code of the selected kind. A list can keep its current row after its selection was cleared,
// so the row alone proves nothing and the item must also be selected.
int TEinstell::belegcode() const {
  for (int l = 0; l < kListen; ++l) {
    const int row = Belegarten[l]->currentRow();
    if (row >= 0 && Belegarten[l]->currentItem() != nullptr && Belegarten[l]->currentItem()->isSelected())
      return settings::belegarten(l).at(row).code;
  }
  // With nothing selected, makepanel and checkpanel both work on kind 70.
  return 70;
}

// Makes the four lists act as one choice. The other lists lose their selection first, since
// belegcode returns the first selected item it meets and would otherwise report a kind from an
// earlier list.
void TEinstell::ListBox2Click(int liste) {
  for (int l = 0; l < kListen; ++l)
    if (l != liste) Belegarten[l]->clearSelection();
  if (Belegarten[liste]->currentRow() < 0) Belegarten[liste]->setCurrentRow(0);
  Belegarten[liste]->currentItem()->setSelected(true);
  makepanel();
}

// Shows the selected kind: first which controls it offers, then its stored values. The order
// matters, because the loops at the end untick boxes by the enabled state set at the start.
// fuellt_ keeps checkpanel from storing a half-filled panel; its former value is restored, not
// false, so that a caller which is itself filling stays protected.
void TEinstell::makepanel() {
  const bool vorher = fuellt_;
  fuellt_ = true;
  const int code = belegcode();
  const settings::panel p = settings::makepanel(code);
  for (int bit = 0; bit < kSpaltenbits; ++bit) {
    // A caption a kind changed stays until another kind changes it.
    if (p.titel_gesetzt.test(bit) || Spalten[bit]->text().isEmpty())
      Spalten[bit]->setText(QString::fromUtf8(p.titel[bit]));
    Spalten[bit]->setEnabled(p.aktiv.test(bit));
  }
  // Bits 8 and 9: the offer's own boxes or the shared ones.
  Spalten[8]->setVisible(!p.check116);
  CheckBox116->setVisible(p.check116);
  CheckBox116->setText(QString::fromUtf8(p.titel[8]));
  CheckBox116->setEnabled(p.check116 && p.aktiv.test(8));
  Spalten[9]->setVisible(!p.check115);
  CheckBox115->setVisible(p.check115);
  CheckBox115->setEnabled(p.check115 && p.aktiv.test(9));
  // The hidden twin is disabled as well, so the loop further down unticks it and the shared box
  // alone carries the bit.
  if (p.check116) Spalten[8]->setEnabled(false);
  if (p.check115) Spalten[9]->setEnabled(false);
  ButtonA->setVisible(p.art_av);
  ButtonV->setVisible(p.art_av);
  Netto->setEnabled(p.netto_brutto);
  Brutto->setEnabled(p.netto_brutto);
  panel_->setRowVisible(Texte[2], p.anlage_sichtbar && p.textverwendung[2] > 0);
  panel_->setRowVisible(Texte[0], p.textverwendung[0] > 0);
  panel_->setRowVisible(Texte[1], p.textverwendung[1] > 0);
  panel_->setRowVisible(Kopien, p.kopien_sichtbar);
  Briefkopfart->setVisible(p.briefkopf_sichtbar);
  panel_->setRowVisible(Offset, p.offset_sichtbar);
  RadioGroup4->setVisible(p.lieferschein_und_rechnung);
  check(50).setVisible(p.online_lieferungen);

  settings::druckvorgaben v;
  C1->getStandard(code, v.eroeffnung, v.schluss, v.anlage, v.positionen, v.formular, v.kopien, v.offset);
  const int nummern[] = {v.eroeffnung, v.schluss, v.anlage};
  // A choice without a usage is not refilled and keeps the items of an earlier kind, which
  // checkpanel falls back on for hidden boxes.
  for (int i = 0; i < 3; ++i)
    if (p.textverwendung[i] > 0) textauswahl(*Texte[i], p.textverwendung[i], nummern[i]);
  Offset->setText(q(IntToStr(v.offset)));
  // Kinds 75 and 80 get an empty field, so checkpanel passes on an empty text for them and not the
  // stored number.
  Kopien->setText(code == 75 || code == 80 ? QString() : q(IntToStr(v.kopien)));
  // The stored modes 1 to 3 are the button indexes 0 to 2 plus one; checkpanel adds the one again.
  if (v.formular >= 1 && v.formular <= 3) Briefkopfart->SetItemIndex(v.formular - 1);
  // Each bit of the mask is one box: 768 is 256 + 512 and ticks bits 8 and 9, on the column boxes
  // and on the shared ones.
  for (int bit = 0; bit < kSpaltenbits; ++bit) Spalten[bit]->setChecked((v.positionen >> bit) & 1);
  CheckBox115->setChecked((v.positionen >> 9) & 1);
  CheckBox116->setChecked((v.positionen >> 8) & 1);
  // Bit 12 set means "A", clear means "V"; bit 13 set means "brutto", clear "netto". A mask of
  // 4096 therefore presses "A" and "netto" where the kind offers both pairs.
  if (p.art_av) (((v.positionen >> 12) & 1) ? ButtonA : ButtonV)->setChecked(true);
  if (p.netto_brutto) (((v.positionen >> 13) & 1) ? Brutto : Netto)->setChecked(true);
  // Runs after the mask was loaded: a stored bit the kind does not offer must not appear as a tick
  // in a greyed box.
  for (int bit = 0; bit < kSpaltenbits; ++bit)
    if (!Spalten[bit]->isEnabled()) Spalten[bit]->setChecked(false);
  for (QCheckBox* box : {CheckBox115, CheckBox116})
    if (!box->isEnabled()) box->setChecked(false);
  fuellt_ = vorher;
}

// Stores the selected kind after a change. It reads the whole panel, not just the control that
// changed, lets settings::checkpanel turn that state into defaults and writes them. Nothing is
// stored while makepanel fills the controls or while the form is not on screen.
void TEinstell::checkpanel() {
  if (fuellt_ || !isVisible()) return;
  const int code = belegcode();
  const settings::panel p = settings::makepanel(code);
  settings::panelzustand z;
  z.briefkopf = Briefkopfart->ItemIndex() + 1;
  for (int bit = 0; bit < kSpaltenbits; ++bit) z.haken[bit] = Spalten[bit]->isEnabled() && Spalten[bit]->isChecked();
  // The shared box replaces the bit of its disabled twin, which was read as 0 above. No test for
  // enabled is needed, since makepanel has unticked a disabled shared box.
  if (p.check116) z.haken[8] = CheckBox116->isChecked();
  if (p.check115) z.haken[9] = CheckBox115->isChecked();
  z.a_gedrueckt = ButtonA->isChecked();
  z.brutto = Brutto->isChecked();
  for (int i = 0; i < 3; ++i) {
    // A hidden choice keeps the last item of the kind shown before.
    const std::string name = Texte[i]->isVisible() ? s(Texte[i]->currentText())
                             : Texte[i]->count() > 0 ? s(Texte[i]->itemText(Texte[i]->count() - 1))
                                                     : std::string();
    // The boxes hold only names, so the number is looked up again here; -1 stands for no text.
    z.textnummern[i] = name.empty() ? -1 : C1->getTextNr(name);
  }
  z.kopien = s(Kopien->text());
  z.offset = s(Offset->text());
  const settings::druckvorgaben v = settings::checkpanel(code, z);
  // The seven values are written together, so the state above must be complete even for controls
  // the user did not touch.
  C1->setStandard(code, v.eroeffnung, v.schluss, v.anlage, v.positionen, v.formular, v.kopien, v.offset);
}
