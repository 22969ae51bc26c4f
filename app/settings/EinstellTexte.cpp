// Pages "Textbausteine" and "EMail-Texte" of the settings dialog, and the
// test mail of the e-mail panel.

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <filesystem>
#include <fstream>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/report/Email_.h"
#include "app/settings/Einstell_.h"
#include "app/settings/Testmail.h"
#include "engine/access/VDRQuery.h"
#include "platform/os/ShellOpen.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// Names beginning with "ZR45V2(" are left out because they belong to the accompanying e-mail
// texts, which begleitmailauswahl finds by that name. They share the table with the text blocks
// but must not turn up in ListBox7.
constexpr const char* kListe = "SELECT name FROM itxt WHERE NOT (name LIKE \"ZR45V2(%\") ORDER BY name";
// Button11Click compares the selected name with these by exact equality and refuses the deletion
// on a match.
const char* const kGeschuetzt[] = {"1.Mahnung", "2.Mahnung", "Erinnerung", "Widerrufsbelehrung"};
// The position is the index in the language boxes ComboBox8 and ComboBox12, so index 0 edits
// "Text" and index 3 edits "T4". The order has to follow that of the languages.
const char* const kSpalten[] = {"Text", "T2", "T3", "T4", "T5"};

struct verwendungsbox {
  int nummer;
  const char* titel;
};
// The number is the key of the check box in the map Verwendung and the position in vset_, which is
// stored with the record, so it must stay the same for a given use. The gaps in the numbering are
// harmless. The order of the entries only decides where the boxes stand on the page.
constexpr verwendungsbox kVerwendungen[] = {
    {1, "Angebot - Eröffnung"},        {2, "Angebot - Schluß"},          {4, "Bestätigung - Eröffnung"},
    {5, "Bestätigung - Schluß"},       {6, "Bestätigung - Anlage"},      {7, "Lieferschein - Eröffnung"},
    {8, "Lieferschein - Schluß"},      {9, "Lieferschein - Anlage"},     {10, "Rechnung - Eröffnung"},
    {11, "Rechnung - Schluß"},         {12, "Rechnung - Anlage"},        {13, "Rechnung & Lief. - Eröffnung"},
    {14, "Rechnung & Lief. - Schluß"}, {15, "Rechnung & Lief. - Anlage"}, {21, "Bestellung - Eröffnung"},
    {22, "Bestellung - Schluß"},       {23, "Bestellung - Anlage"},      {24, "Gutschrift - Eröffung"},
    {25, "Gutschrift - Schluß"},       {26, "Gutschrift - Anlage"},      {30, "Lastschriftretoure"},
    {31, "Scheckretoure"},             {32, "Zahlungserinnerung"},       {33, "1. Mahnung"},
    {34, "2. Mahnung"},                {35, "Widerrufsbelehrung"}};

// The position plus one is the number of the text, used both for the record name and for hinweise.
// "Angebot als PDF-Anhang" is the fifth entry, so it leads to record "ZR45V2(05)" and to case 5
// with the offer variables. A new entry in the middle would shift all the later ones.
const char* const kBegleitmails[] = {"Brief als PDF-Anhang",
                                     "Zahlungserinnerung als PDF-Anhang",
                                     "1. Mahnung als PDF-Anhang",
                                     "2. Mahnung als PDF-Anhang",
                                     "Angebot als PDF-Anhang",
                                     "Auftragsbestätigung als PDF-Anhang",
                                     "Versandmitteilung als PDF-Anhang",
                                     "Lieferschein als PDF-Anhang",
                                     "Rechnung als PDF-Anhang",
                                     "Rechnung und Lieferschein als PDF-Anhang",
                                     "Bestellung als PDF-Anhang",
                                     "Eingangsbestätigung als PDF-Anhang",
                                     "Gutschrift als PDF-Anhang",
                                     "Preisliste als PDF-Anhang"};

// The hint lines of the variables usable in accompanying text n (1-14).
std::vector<std::vector<const char*>> hinweise(int n) {
  using H = std::vector<const char*>;
  // Each of these blocks describes one variable, already broken into short lines.
  // begleitmailauswahl prints the lines as they are and puts a blank line after the block.
  const H anrede = {"ANREDE (setzt Gruß-", "  formel [mit Komma", "  am Schluss] ein)"};
  const H eigener = {"EIGENERNAME (setzt", "  die Variable", "  EIGENERNAME ein)"};
  const H datum = {"DATUM (setzt das", "  Datum des Schrei-", "  bens ein)"};
  const H datum_angebot = {"DATUM (setzt das", "  Datum des Ange-", "  bots ein)"};
  const H anhang = {"ANHANG (setzt den", "  Dateinamen des", "  EMail-Anhangs ein)"};
  const H angebot = {"ANGEBOT (setzt \"An-", "  gebot Nr. x\" ein)"};
  const H anfrage = {"ANFRAGENRDATUM", "  (setzt Anfrage-", "  daten ein)"};
  const H bestaetigung = {"BESTÄTIGUNG (setzt", "  \"Auftragsbestäti-", "  gung Nr. x\" ein)"};
  const H bestellung = {"BESTELLUNG (setzt", "  Bestellungsdaten", "  ein)"};
  const H lieferung = {"LIEFERUNG (setzt", "  \"Lieferung Nr. x\"", "  ein)"};
  const H rechnung = {"RECHNUNG (setzt", "  \"Rechnung Nr. x\"", "  ein)"};
  const H gegenstand = {"GEGENSTAND (setzt", "  bei Serienauf-", "  trägen den Auf-", "  tragsnamen ein"};
  const H bestellnr = {"BESTELLNRDATUM", "  (setzt \"Nr. xxx", "  vom xx.xx.xxxx\"", "  ein)"};
  const H angebotdatum = {"ANGEBOTDATUM (setzt", "  \"vom xx.xx.xxxx\"", "  ein)"};
  const H liefernr = {"LIEFERNRDATUM (setzt", "  \"vom xx.xx.xxxx\"", "  ein)"};
  const H gutschriftnr = {"GUTSCHRIFTNRDATUM", "  (setzt \"Nr. x", "  vom xx.xx.xxxx\"", "  ein)"};
  const H gutschrbestaet = {"GUTSCHRBESTÄT", "  (setzt entweder", "  \"Gutschrift\" oder", "  \"Rechnungseingangs-",
                            "  bestätigung\" ein)"};
  switch (n) {
    case 1: case 2: case 3: case 4: return {anrede, eigener, datum, anhang};
    case 5: return {anrede, eigener, datum_angebot, anhang, angebot, anfrage};
    case 6: return {anrede, eigener, datum, anhang, bestaetigung, bestellung};
    case 8: return {anrede, eigener, datum, anhang, lieferung, bestellung};
    case 9: case 10: return {anrede, eigener, datum, anhang, rechnung, bestellung, gegenstand};
    // Number 7, the shipping notice, has no case of its own and ends here too. The caller then
    // shows just the line ABSENDER.
    case 11: return {anrede, eigener, bestellnr, anhang, angebotdatum};
    case 12: return {anrede, eigener, anhang, liefernr};
    case 13: return {anrede, eigener, anhang, gutschriftnr, gutschrbestaet};
    case 14: return {anrede, eigener, datum};
    default: return {};
  }
}

// Closes an open edit before the cursor of the shared table moves. In any other state it does
// nothing, so it can be called without a check.
void posten(TDataSet& table) {
  if (table.State() == dsEdit || table.State() == dsInsert) table.Post();
}

}  // namespace

// ---- Text blocks ----

void TEinstell::baue_textbausteine() {
  QWidget& p = seite(settings::kTextbausteine);
  auto* grid = new QGridLayout(&p);
  ListBox7 = new QListWidget(&p);
  ListBox7->setObjectName("ListBox7");
  grid->addWidget(ListBox7, 0, 0, 3, 1);
  // itemClicked comes from the user's mouse only. Code that selects a row with setCurrentRow has
  // to call ListBox7Click or textblock_zeigen itself to show the record.
  connect(ListBox7, &QListWidget::itemClicked, this, [this] { ui::guarded([this] { ListBox7Click(); }); });
  Button10 = new QPushButton(QString::fromUtf8("Hinzufügen"), &p);
  Button10->setObjectName("Button10");
  Button11 = new QPushButton(QString::fromUtf8("Löschen"), &p);
  Button11->setObjectName("Button11");
  connect(Button10, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button10Click(); }); });
  connect(Button11, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button11Click(); }); });
  auto* knoepfe = new QHBoxLayout();
  knoepfe->addWidget(Button10);
  knoepfe->addWidget(Button11);
  grid->addLayout(knoepfe, 3, 0);
  auto* mitte = new QFormLayout();
  grid->addLayout(mitte, 0, 1);
  Edit55 = new QLineEdit(&p);
  Edit55->setObjectName("Edit55");
  Edit55->setMaxLength(25);
  // textEdited is not emitted by setText, so textblock_zeigen can fill the field without the name
  // being written back to the table.
  connect(Edit55, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { Edit55KeyUp(); }); });
  mitte->addRow(new QLabel("Name"), Edit55);
  ComboBox8 = new QComboBox(&p);
  ComboBox8->setObjectName("ComboBox8");
  mitte->addRow(new QLabel("Sprache"), ComboBox8);
  DBMemo3 = new TDBMemo(&p);
  DBMemo3->setObjectName("DBMemo3");
  mitte->addRow(DBMemo3);
  auto* boxen = new QGroupBox(QString::fromUtf8("Verwendung"), &p);
  auto* boxlayout = new QGridLayout(boxen);
  int i = 0;
  for (const verwendungsbox& v : kVerwendungen) {
    auto* box = new QCheckBox(QString::fromUtf8(v.titel), boxen);
    box->setObjectName(q("Verwendung" + IntToStr(v.nummer)));
    Verwendung[v.nummer] = box;
    // Thirteen boxes go into a column, then the next column starts. The 26 uses fill two columns:
    // the entry with i = 13 lands in row 0 of column 1.
    boxlayout->addWidget(box, i % 13, i / 13);
    ++i;
    const int nummer = v.nummer;
    // clicked does not fire on setChecked, so showing a record does not run CheckBox1Click for
    // each box. The number is captured by value because the handler runs long after the loop.
    connect(box, &QCheckBox::clicked, this, [this, nummer] { ui::guarded([this, nummer] { CheckBox1Click(nummer); }); });
  }
  grid->addWidget(boxen, 1, 1);
  ListBox6 = new QListWidget(&p);
  ListBox6->setObjectName("ListBox6");
  Label77 = new QLabel(&p);
  Label77->setObjectName("Label77");
  Label77->setWordWrap(true);
  grid->addWidget(ListBox6, 0, 2, 2, 1);
  grid->addWidget(Label77, 2, 1, 1, 2);
  // This signal also fires when the program changes the row, which is how textblock_zeigen gets
  // the label filled. Clearing the list reports row -1, and that is ignored.
  connect(ListBox6, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= ListBox6->count()) return;
    for (const settings::TTextSchl& t : settings::TextSchl())
      if (s(ListBox6->item(row)->text()) == t.schl) Label77->setText(QString::fromUtf8(t.bedeutung));
  });
  // Without the data module the controls still have to exist, because zeige_modell fills them
  // unconditionally. Only the link to the table is left out.
  if (B1 == nullptr) return;
  // Both memo pages use this one data source and therefore the same current record. Moving the
  // table on one page changes what the memo on the other is bound to.
  itxt_.SetDataSet(&B1->ITXT);
  DBMemo3->SetDataSource(&itxt_);
  DBMemo3->SetDataField("Text");
  // Refilling the language box can report index -1. The memo then keeps the column it had.
  connect(ComboBox8, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < 5) DBMemo3->SetDataField(kSpalten[index]);
  });
}

void TEinstell::textblockliste_fuellen(const std::string& auswahl) {
  // Rebuilds the list and selects the entry named auswahl, or the first one if there is no such
  // name. An empty list ends with row -1. Only the selection in the list changes: the table stays
  // where it is, so callers position it themselves.
  ListBox7->clear();
  try {
    auto query = data::company_query(kListe);
    query->Open();
    for (; !query->Eof(); query->Next()) ListBox7->addItem(q(query->Fields()[0].AsString()));
  } catch (const std::exception&) {
    // a failing list query leaves the list empty; the page works on
  }
  const QList<QListWidgetItem*> found = ListBox7->findItems(q(auswahl), Qt::MatchExactly);
  ListBox7->setCurrentRow(found.isEmpty() ? (ListBox7->count() > 0 ? 0 : -1) : ListBox7->row(found.front()));
}

void TEinstell::ListBox7Click() {
  if (B1 == nullptr || ListBox7->currentItem() == nullptr) return;
  // An open edit must be stored before Locate leaves the record. This matters when coming from the
  // e-mail page, because begleitmailauswahl leaves the table in edit state.
  posten(B1->ITXT);
  B1->ITXT.Locate("Name", TVariant(s(ListBox7->currentItem()->text())), {});
  textblock_zeigen();
}

void TEinstell::textblock_zeigen() {
  // loeschen_ is set while Button11Click removes a record, and nothing may be shown from the table
  // in between.
  if (loeschen_ || B1 == nullptr || B1->ITXT.IsEmpty()) return;
  const std::string name = B1->ITXT.FieldByName("Name").AsString();
  // While the user types in the name field its text is left alone, since setting it would move the
  // cursor to the end. Names containing "ZR45" are internal and never appear in the field.
  if (!Edit55->hasFocus() && name.find("ZR45") == std::string::npos) Edit55->setText(q(name));
  vset_ = settings::verwendungen_lesen(B1->ITXT.FieldByName("Verwendung").AsString());
  // The boxes and vset_ are brought in line with the current record here. CheckBox1Click later
  // changes a single entry of vset_ and writes the whole set, so it depends on this having run for
  // the same record.
  for (auto& [nummer, box] : Verwendung) box->setChecked(vset_.test(nummer));
  ListBox6->clear();
  for (const std::string& v : settings::variablen_fuer(vset_)) ListBox6->addItem(q(v));
  // Selecting row 0 triggers the handler that explains the variable in Label77. With no variables
  // nothing would trigger it, and the old explanation has to be cleared by hand.
  if (ListBox6->count() > 0)
    ListBox6->setCurrentRow(0);
  else
    Label77->clear();
}

void TEinstell::CheckBox1Click(int verwendung) {
  if (B1 == nullptr || B1->ITXT.IsEmpty()) return;
  vset_.set(verwendung, Verwendung[verwendung]->isChecked());
  // The table may already be in edit or insert state; Edit is called only when it is not.
  if (B1->ITXT.State() != dsEdit && B1->ITXT.State() != dsInsert) B1->ITXT.Edit();
  B1->ITXT.FieldByName("Verwendung").SetAsString(settings::verwendungen_text(vset_));
  B1->ITXT.Post();
  // The variables on offer depend on the chosen uses, so the record is shown again after each
  // click.
  textblock_zeigen();
}

void TEinstell::Edit55KeyUp() {
  if (loeschen_ || B1 == nullptr || B1->ITXT.IsEmpty()) return;
  const std::string name = s(Edit55->text());
  if (B1->ITXT.State() != dsEdit && B1->ITXT.State() != dsInsert) B1->ITXT.Edit();
  B1->ITXT.FieldByName("Name").SetAsString(name);
  // The new name is stored with each keystroke, not on leaving the field. The list is then
  // rebuilt, because both the entry and its place in the sort order may have changed.
  B1->ITXT.Post();
  textblockliste_fuellen(name);
  // If the new name is not in the list, textblockliste_fuellen has selected another row. The table
  // then stays on the record being renamed.
  if (ListBox7->currentItem() != nullptr && s(ListBox7->currentItem()->text()) == name)
    B1->ITXT.Locate("Name", TVariant(name), {});
}

void TEinstell::Button10Click() {
  if (B1 == nullptr) return;
  TVDRTable& itxt = B1->ITXT;
  // An open edit is not posted here; the button simply does nothing until it is finished.
  if (itxt.State() == dsEdit || itxt.State() == dsInsert) return;
  if (itxt.Locate("Name", TVariant(std::string("NEU")), {})) return;  // rename "NEU" first
  itxt.Append();
  itxt.FieldByName("Name").SetAsString("NEU");
  itxt.Post();
  // Filling the list only selects "NEU" there. The Locate and textblock_zeigen that follow bring
  // the table and the remaining controls to the new record.
  textblockliste_fuellen("NEU");
  itxt.Locate("Name", TVariant(std::string("NEU")), {});
  textblock_zeigen();
}

void TEinstell::Button11Click() {
  if (B1 == nullptr || ListBox7->currentItem() == nullptr) return;
  const std::string name = s(ListBox7->currentItem()->text());
  for (const char* geschuetzt : kGeschuetzt)
    if (name == geschuetzt) {
      MessageDlg("Der Textbaustein \"" + name + "\" darf nicht gelöscht werden!", mtError, mbOK, 0);
      return;
    }
  if (MessageDlg("Wollen Sie den Textbaustein \"" + name + "\" löschen?", mtConfirmation, mbYes | mbNo, 0) != mrYes)
    return;
  // Remembered before the list is rebuilt, so that the selection stays at the same height. With
  // six entries, deleting row 3 selects the next one, again at row 3; deleting the last row 5
  // gives min(5, 4) = 4. An empty list gives -1, and ListBox7Click then returns at once.
  const int position = ListBox7->currentRow();
  loeschen_ = true;
  posten(B1->ITXT);
  if (B1->ITXT.Locate("Name", TVariant(name), {})) B1->ITXT.Delete();
  loeschen_ = false;
  textblockliste_fuellen("");
  ListBox7->setCurrentRow(std::min(position, ListBox7->count() - 1));
  ListBox7Click();
}

// ---- Accompanying e-mail texts ----

void TEinstell::baue_emailtexte() {
  QWidget& p = seite(settings::kEmailTexte);
  auto* grid = new QGridLayout(&p);
  ComboBox13 = new QComboBox(&p);
  ComboBox13->setObjectName("ComboBox13");
  for (const char* item : kBegleitmails) ComboBox13->addItem(QString::fromUtf8(item));
  ComboBox12 = new QComboBox(&p);
  ComboBox12->setObjectName("ComboBox12");
  auto* oben = new QFormLayout();
  oben->addRow(new QLabel("EMail zu"), ComboBox13);
  oben->addRow(new QLabel("Sprache"), ComboBox12);
  grid->addLayout(oben, 0, 0);
  DBMemo4 = new TDBMemo(&p);
  DBMemo4->setObjectName("DBMemo4");
  grid->addWidget(DBMemo4, 1, 0);
  Memo4 = new QPlainTextEdit(&p);
  Memo4->setObjectName("Memo4");
  Memo4->setReadOnly(true);
  grid->addWidget(Memo4, 0, 1, 2, 1);
  // activated reports a choice by the user only. seite_gewechselt sets the index in code and
  // therefore calls begleitmailauswahl itself.
  connect(ComboBox13, &QComboBox::activated, this, [this] { ui::guarded([this] { begleitmailauswahl(); }); });
  if (B1 == nullptr) return;
  DBMemo4->SetDataSource(&itxt_);
  DBMemo4->SetDataField("Text");
  connect(ComboBox12, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < 5) DBMemo4->SetDataField(kSpalten[index]);
  });
}

void TEinstell::begleitmailauswahl() {
  if (B1 == nullptr) return;
  TVDRTable& itxt = B1->ITXT;
  // The previous text is still in edit state from the last call and has to be stored before Locate
  // moves on.
  posten(itxt);
  const int n = ComboBox13->currentIndex() + 1;
  // The number always has two digits: index 8 gives "ZR45V2(09)" and index 9 gives "ZR45V2(10)".
  // If there is no such record, the hints and the table state are left as they are.
  const std::string name = "ZR45V2(" + std::string(n < 10 ? "0" : "") + IntToStr(n) + ")";
  if (!itxt.Locate("Name", TVariant(name), {})) return;
  std::string text;
  for (const auto& block : hinweise(n)) {
    for (const char* line : block) text += std::string(line) + "\n";
    text += "\n";
  }
  if (hinweise(n).empty()) text = "\n";
  // ABSENDER can be used in every text, so it is added here and not listed in hinweise.
  Memo4->setPlainText(QString::fromUtf8(text + "ABSENDER"));
  // The table is left in edit state on purpose of typing in DBMemo4; the next call of posten ends
  // it.
  itxt.Edit();
}

void TEinstell::BitBtn5Click() {
  // The view goes through a private temporary file, removed when the
  // dialog closes: a browser may still be reading it after any fixed wait.
  testdatei_ = (std::filesystem::path(os::private_temp_folder().path()) / "test.htm").string();
  // Binary mode writes the line breaks just as the memo holds them. The file name is fixed, so
  // another press overwrites the earlier view.
  std::ofstream out(testdatei_, std::ios::binary);
  out << s(DBMemo4->toPlainText());
  // Closing flushes the text to disk before another program is told to open the file.
  out.close();
  os::shell_open(testdatei_);
}

// ---- Test mail ----

void TEinstell::Button16Click() {
  // The values come straight from the controls, not from the model, so entries can be tried out
  // before they are saved. The numbers are the keys under which the controls were registered.
  settings::testmail_werte w;
  w.server = s(edit(101).text());
  w.benutzer = s(edit(102).text());
  w.passwort = s(edit(103).text());
  w.port = s(combo(168).currentText());
  w.ssl = check(169).isChecked();
  w.absender = s(edit(104).text());
  w.absendername = s(edit(105).text());
  w.antwort = s(edit(106).text());
  w.antwortname = s(edit(107).text());
  w.zertifikat_pruefen = check(report::kMailZertifikatPruefen).isChecked();
  w.zertifikatsdatei = s(edit(report::kMailZertifikatsdatei).text());
  w.ohne_tls = check(report::kMailAnmeldungOhneTls).isChecked();
  ui::HourglassCursor hourglass;
  const std::string fehler = settings::testmail_senden(w);
  // An empty string means success; anything else is the error text to show.
  if (fehler.empty())
    MessageDlg("Eine Testmail an " + w.absender + " wurde versandt. Bitte Prüfen Sie Ihren Posteingang", mtInformation,
               mbOK, 0);
  else
    MessageDlg("Fehler: " + fehler, mtError, mbOK, 0);
}
