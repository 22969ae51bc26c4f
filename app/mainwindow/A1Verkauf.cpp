// The sales page: what its fields, grid keys and buttons do to the shown
// operation, and the document forms it opens by class name.

#include <QKeyEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/Formulare.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"

namespace {

// The description that marks a position as a placeholder; ArtikelKeyDown deletes such a row
// instead of adding another below it.
constexpr const char* kUnbekannt = "unbekannt";
constexpr const char* kKundenliste = "Kundenliste";
constexpr const char* kDarfNicht =
    "Der Vorgang darf nicht gelöscht werden, weil sich Buchungen bzw. Zahlungseingänge darauf beziehen!";
constexpr const char* kRetourenVorhanden =
    "Der Vorgang darf nicht gelöscht werden, weil sich Retouren darauf beziehen. Sie müssen zunächst den "
    "Vorgang (Eingang) Nr.";
constexpr const char* kLoeschenFrage =
    "Wollen Sie diesen Vorgang und alle darauf bezogenen Lieferungen, Rechnungen und Bestandsänderungen "
    "wirklich löschen?";

// The two lists are paired by index: entry 2 is the street in both. gleiche_adressen and
// LieferadresseKopieren depend on that order, as do the edit arrays below.
const char* const kKundenzeilen[] = {"KName1", "KName2", "KStrasse", "KPLZOrt"};
const char* const kLieferzeilen[] = {"LName1", "LName2", "LStrasse", "LPLZOrt"};

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

void TA1::bind_sales_events() {
  if (B1 == nullptr) return;
  // A null field means that the row as a whole changed, for example by moving to another
  // operation. Edits of a single field are ignored here.
  B1->VKsource.OnDataChange = [this](TDataSource&, TField* field) {
    if (field == nullptr) ui::guarded([this] { VKChange(); });
  };
  TDBEdit* const customer[] = {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6};
  TDBEdit* const delivery[] = {&DBEdit44, &DBEdit45, &DBEdit46, &DBEdit47};
  // textEdited fires for typing but not for text set by the program, so loading another operation
  // neither copies an address nor marks a delivery line as the user's own.
  for (size_t line = 0; line < 4; ++line) {
    connect(customer[line], &QLineEdit::textEdited, this,
            [this, line](const QString&) { ui::guarded([&] { LieferadresseKopieren(line); }); });
    connect(delivery[line], &QLineEdit::textEdited, this,
            [this, line](const QString&) { tags_[line] = 1; });
  }
  connect(&RechnungLieferung, &QPushButton::clicked, this, [this] { ui::guarded([this] { RechnungLieferungClick(); }); });
  connect(&Lieferung, &QPushButton::clicked, this, [this] { ui::guarded([this] { LieferungClick(); }); });
  connect(&Rechnung, &QPushButton::clicked, this, [this] { ui::guarded([this] { RechnungClick(); }); });
  connect(&Loeschen, &QPushButton::clicked, this, [this] { ui::guarded([this] { LoeschenClick(); }); });
  connect(&VKPlus, &QPushButton::clicked, this, [this] { ui::guarded([this] { VKPlusClick(); }); });
  connect(&VKMinus, &QPushButton::clicked, this, [this] { ui::guarded([this] { VKMinusClick(); }); });
  VKArtikel.installEventFilter(this);
  DBEdit2.installEventFilter(this);
  connect(&Kundenliste, &QPushButton::clicked, this, [this] { ui::guarded([this] { KundenlisteClick(); }); });
}

// Tells a picker where its choice belongs. focusWidget gives the form's last focused child, so the
// answer holds while a picker window is the active one.
TA1::target TA1::active_target() const {
  const QWidget* focused = focusWidget();
  if (focused == &DBEdit2) return target::sales_customer;
  if (focused == &DBEdit101) return target::purchase_supplier;
  if (focused == &VKArtikel) return target::sales_article;
  if (focused == &EKArtikel) return target::purchase_article;
  return target::other;
}

void TA1::KundenlisteClick() {
  // The button serves other uses under other captions (series mode).
  if (Kundenliste.text() == "Start") return StartClick();
  if (Kundenliste.text() != kKundenliste) return;
  // The focus has to be set before the picker opens, so that active_target reports the sales
  // customer.
  DBEdit2.setFocus();
  auto picker = CreateForm<TF1>();
  picker->SetEnthaltenIndex(1);
  picker->SetCaption("Kunden");
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->ShowModal();
}

void TA1::ArtikelauswahlClick() {
  auto picker = CreateForm<TE1>();
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  // The stored size is applied before the form is shown and saved after it closes, while the form
  // still exists.
  if (Sizes != nullptr) Sizes->sset(*picker);
  picker->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*picker);
}

void TA1::VKChange() {
  if (B1 == nullptr || !B1->VK.Active()) return;
  const int shown = B1->VK.FieldByName("Nr").AsInteger();
  // The event can come repeatedly for the same row; only a change of the number goes on from here.
  if (shown == shown_operation_) return;
  shown_operation_ = shown;
  // A lock lifted for one operation must not carry over to the next.
  VKsperreaufgehoben = false;
  VKaktualisiereStatus(false);
  // Operations that are returns use the same fields with other meanings, so the labels are renamed
  // and the controls that apply only to sales are hidden.
  const bool ret = B1->VK.FieldByName("Retoure").AsInteger() > 0;
  LabelBestDatum.setText(ret ? "Veranlaßt am" : "Bestelldatum");
  LabelBestNummer.setText(ret ? "fr. Retourennr." : "Bestellnummer");
  LabelBesteller.setText(ret ? "Retoure Nr." : "Besteller");
  LabelKundennr.setText(ret ? "Lieferantennr." : "Kundennr.");
  for (QWidget* shown_for_sales : std::initializer_list<QWidget*>{
           &LabelPreisstufe, &DBComboBox2, &LabelLieferanschrift, &DBEdit44, &DBEdit45, &DBEdit46, &DBEdit47,
           &DBEdit11})
    shown_for_sales->setVisible(!ret);
  DBEditRetoure.setVisible(ret);
  // Series mode keeps its own buttons while it walks the operations.
  if (serienmodus()) return;
  for (QPushButton* button : {&Angebot, &Bestaetigung, &BestellungVermerken, &VKVorlageHin, &VKVorlageZurueck,
                              &VKDupl, &VKSerie})
    button->setEnabled(!ret);
}

// While the user types a customer line, the same delivery line follows, until the user edits that
// delivery line directly. After typing in the delivery street, tags_[2] is 1 and only the street
// stops following.
void TA1::LieferadresseKopieren(size_t line) {
  if (B1 == nullptr || !B1->VK.Active() || tags_[line] == 1) return;
  if (!editing(B1->VK)) B1->VK.Edit();
  TDBEdit* const customer[] = {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6};
  B1->VK.FieldByName(kLieferzeilen[line]).SetAsString(customer[line]->text().toStdString());
}

// The condition for a document: a stored operation with a number above 0 and at least one
// position.
bool TA1::positionscheck() const {
  return B1 != nullptr && B1->VK.Active() && B1->VK.FieldByName("Nr").AsInteger() > 0 && !B1->VKPOS.IsEmpty();
}

bool TA1::dokument(const std::string& klasse, std::initializer_list<int> usages, bool lift_lock, bool* zeigen) {
  return belegformular(&TA1::VKBTNS, VKsperreaufgehoben, klasse, usages, lift_lock, zeigen);
}

bool TA1::belegformular(void (TA1::*group)(QObject*, bool), bool& lock, const std::string& klasse,
                        std::initializer_list<int> usages, bool lift_lock, bool* zeigen) {
  // The lock goes back to what it was once the form is released.
  struct lock_back {
    bool& lock;
    bool before;
    ~lock_back() { lock = before; }
  } back{lock, lock};
  // Copied into a vector because the usages are read by index below.
  const std::vector<int> wanted(usages);
  return gruppendialog(
      group, [&] { return mainwindow::erzeuge_formular(klasse); },
      [&](mainwindow::formular& form) {
        const std::vector<TStrings*> lists = form.textlisten();
        // The n-th usage fills the n-th text list of the form, so the order of the numbers at the
        // call matters. The shorter side sets the end: with three usages and two lists the third
        // is not used.
        for (size_t i = 0; i < wanted.size() && i < lists.size(); ++i)
          if (C1 != nullptr) C1->MakeTextItemsDB(*lists[i], wanted[i]);
        // Lifted only now: the edits posted before the form opens still
        // meet the lock.
        if (lift_lock) lock = true;
      },
      zeigen);
}

// Begins with the lock in force and then checks for positions. With the series button down it
// hands over to the run for the whole series; otherwise the order is entered before the form
// opens, and the status is refreshed afterwards.
void TA1::LieferungClick() {
  VKsperreaufgehoben = false;
  if (!positionscheck()) return;
  if (VKSerie.isChecked()) return serienlauf(serienbeleg::lieferung);
  C1->VKaddBestellung(B1->VK.FieldByName("Nr").AsInteger());
  dokument(mainwindow::kTK1, {7, 8, 9}, true);
  VKaktualisiereStatus(true);
}

void TA1::RechnungClick() {
  VKsperreaufgehoben = false;
  if (!positionscheck()) return;
  if (VKSerie.isChecked()) return serienlauf(serienbeleg::rechnung);
  C1->VKaddBestellung(B1->VK.FieldByName("Nr").AsInteger());
  dokument(mainwindow::kTL1, {10, 11, 12}, true);
  VKaktualisiereStatus(true);
}

bool TA1::gleiche_adressen() const {
  // Compares the stored fields exactly, so a difference in case or a single blank already counts
  // as another address.
  for (size_t line = 0; line < 4; ++line)
    if (B1->VK.FieldByName(kLieferzeilen[line]).AsString() != B1->VK.FieldByName(kKundenzeilen[line]).AsString())
      return false;
  return true;
}

void TA1::RechnungLieferungClick() {
  VKsperreaufgehoben = false;
  if (!positionscheck()) return;
  if (VKSerie.isChecked()) return serienlauf(serienbeleg::rechnung_lieferung);
  // One combined form is enough if goods and invoice go to the same address. A return takes this
  // path whatever its addresses are.
  if (gleiche_adressen() || B1->VK.FieldByName("Retoure").AsInteger() >= 1) {
    C1->VKaddBestellung(B1->VK.FieldByName("Nr").AsInteger());
    dokument(mainwindow::kTN1, {13, 14, 15}, true);
  } else {
    VKBTNS(this, true);
    // With two addresses, delivery and invoice follow each other as separate forms, each with its
    // own checks and its own lifting of the lock.
    LieferungClick();
    RechnungClick();
  }
  VKaktualisiereStatus(true);
}

// Asks the rules first and the user last, so the confirmation appears only for an operation that
// may be deleted.
void TA1::LoeschenClick() {
  if (B1 == nullptr || !B1->VK.Active() || B1->VK.IsEmpty()) return;
  const int nr = B1->VK.FieldByName("Nr").AsInteger();
  // The rules tell the tables apart by the module's own components.
  if (!C1->Darf(C1->VK, nr)) {
    MessageDlg(kDarfNicht, mtWarning, mbOK);
    return;
  }
  // A positive n is a return made from this operation. It has to be deleted first, and the message
  // names it.
  if (const int n = C1->WarRetoure(C1->VK, nr); n > 0) {
    MessageDlg(std::string(kRetourenVorhanden) + std::to_string(n) + " löschen.", mtWarning, mbOK);
    return;
  }
  if (MessageDlg(kLoeschenFrage, mtConfirmation, mbYesNo) == mrNo) return;
  B1->VK.Delete();
  DBEdit2.setFocus();
}

void TA1::VKPlusClick() {
  if (B1 == nullptr) return;
  B1->postall();
  // Read before Append, which leaves the current row. With no positions yet the values are an
  // empty text and 0.
  VKlastupos = B1->VKPOS.IsEmpty() ? std::string() : B1->VKPOS.FieldByName("UPos").AsString();
  VKlastuposnr = B1->VKPOS.IsEmpty() ? 0 : B1->VKPOS.FieldByName("UPosnr").AsInteger();
  B1->VKPOS.Append();
  VKArtikel.setFocus();
  VKArtikel.selectAll();
}

void TA1::VKMinusClick() {
  if (B1 != nullptr) position_minus(B1->VKPOS, VKArtikel);
}

void TA1::position_minus(TVDRTable& positions, QWidget& artikel) {
  // A pending edit is posted first, so the test for an empty table and the delete work on a stored
  // row.
  if (editing(positions)) positions.Post();
  if (positions.IsEmpty()) return;
  try {
    positions.Delete();
  } catch (const EAbort&) {
    // Refused by the position rules, which told the user why; the article
    // number stays ready.
    artikel.setFocus();
  } catch (...) {
    // Nobody has told the user of any other failure yet.
    artikel.setFocus();
    throw;
  }
}

// Returns true if the key was used up here. Down moves to the next position; on the last one it
// adds a new row, or leaves the grid if that row is still a placeholder.
bool TA1::ArtikelKeyDown(int key, TVDRTable& positions, QWidget& weiter) {
  if (key != Qt::Key_Down || !positions.Active()) return false;
  if (editing(positions)) positions.Post();
  positions.Next();
  // Next on the last row sets Eof without leaving that row, so the code below still reads the last
  // position. On row 3 of 3 a fourth is added; Down on a row reading "unbekannt" at the end
  // deletes it and moves the focus on.
  if (!positions.Eof()) return true;
  if (positions.FieldByName("Bezeichnung").AsString() == kUnbekannt) {
    positions.Delete();
    weiter.setFocus();
  } else {
    positions.Append();
  }
  return true;
}
