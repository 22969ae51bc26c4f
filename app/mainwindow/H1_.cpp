/*
 * Lists the saved templates or sets of price deviations and loads the chosen one into the open
 * operation or the caller's variants, or deletes it. The mode is derived from sender in every
 * handler, so sender must be set before the dialog is shown. FormShow fills the list, and OKClick
 * passes the selected name to one of two loaders. Positions are inserted within a transaction and
 * get their discounts afresh from current data, while variants are matched by number and posted
 * one by one.
 */
#include "app/mainwindow/H1_.h"

#include <optional>

#include <QKeyEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/Vorlagen.h"
#include "platform/rtl/DateTime.h"

namespace {

// Tells whether a table holds an unposted change, which decides between Edit, Cancel and leaving
// it alone.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

TH1::TH1()
    : Label1(this), ListBox1(this), OKButton(this), Abbrechen(this), Loeschen(this), CheckBox1(this), Label2(this) {
  SetName("H1");
  SetCaption("Schablone laden");
  SetClientSize(design_width, design_height);
  Label1.setText("Name der Schablone");
  Label1.setGeometry(8, 8, 200, 16);
  ListBox1.setGeometry(8, 26, 208, 206);
  OKButton.setText("OK");
  OKButton.setDefault(true);
  OKButton.setGeometry(228, 26, 90, 27);
  Abbrechen.setText("Abbrechen");
  Abbrechen.setGeometry(228, 60, 90, 27);
  Loeschen.setText(QString::fromUtf8("Löschen"));
  Loeschen.setGeometry(228, 94, 90, 27);
  CheckBox1.setGeometry(8, 246, 18, 18);
  Label2.setWordWrap(true);
  Label2.setGeometry(30, 242, 288, 44);
  connect(&OKButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { OKClick(); }); });
  connect(&Abbrechen, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(&Loeschen, &QPushButton::clicked, this, [this] { ui::guarded([this] { LoeschenClick(); }); });
  ListBox1.installEventFilter(this);
  SetColor(farbe);
  ApplyProgramLook();
}

bool TH1::eventFilter(QObject* watched, QEvent* event) {
  // The Delete key in the list does the same as the button; returning true keeps the list from
  // handling the key as well.
  if (watched == &ListBox1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    ui::guarded([this] { LoeschenClick(); });
    return true;
  }
  return TForm::eventFilter(watched, event);
}

void TH1::FormShow() {
  ListBox1.clear();
  const mainwindow::vorlagenmodus modus = mainwindow::modus_von(sender);
  if (modus == mainwindow::vorlagenmodus::varianten) {
    Label2.setText("Preisabweichungen laden");
    if (C1 != nullptr) {
      TVDRTable& rows = C1->MU_VAR;
      rows.Refresh();
      // Starts without a value, so the first name is listed even if it is empty. Only neighbouring
      // duplicates collapse: rows A, A, B give the entries A and B.
      std::optional<std::string> previous;
      for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string name = rows.FieldByName("MuName").AsString();
        if (name != previous) ListBox1.addItem(QString::fromStdString(name));
        previous = name;
      }
    }
  } else {
    const std::string& gruppe =
        modus == mainwindow::vorlagenmodus::verkauf ? A1_form->VKlastupos : A1_form->EKlastupos;
    Label2.setText(QString::fromStdString("In die Position \"" + gruppe + "\" einfügen"));
    if (C1 != nullptr)
      for (const std::string& name : mainwindow::vorlagen(*C1).namen()) ListBox1.addItem(QString::fromStdString(name));
  }
  if (ListBox1.count() > 0) ListBox1.setCurrentRow(0);
}

std::string TH1::gewaehlt() const {
  // An item can be current without being selected; that counts as no choice and gives an empty
  // name, on which OKClick loads nothing.
  const QListWidgetItem* item = ListBox1.currentItem();
  return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

void TH1::OKClick() {
  // Closes the dialog with mrOk on every way out, also when nothing was chosen or a loader throws.
  struct closes_ok {
    TH1& dialog;
    ~closes_ok() { dialog.SetModalResult(mrOk); }
  } ok{*this};
  const std::string name = gewaehlt();
  if (name.empty() || C1 == nullptr || B1 == nullptr || A1_form == nullptr) return;
  switch (mainwindow::modus_von(sender)) {
    case mainwindow::vorlagenmodus::verkauf: lade_positionen(true, name); break;
    case mainwindow::vorlagenmodus::einkauf: lade_positionen(false, name); break;
    case mainwindow::vorlagenmodus::varianten: lade_varianten(name); break;
  }
}

void TH1::lade_positionen(bool verkauf, const std::string& name) {
  mainwindow::vorlagen store(*C1);
  const std::optional<mainwindow::vorlagenkopf> kopf = store.finde(name);
  // Leaves before anything is changed when the template no longer exists.
  if (!kopf) return;
  TVDRTable& header = verkauf ? B1->VK : B1->EK;
  TVDRTable& positions = verkauf ? B1->VKPOS : B1->EKPOS;
  const std::string& gruppe = verkauf ? A1_form->VKlastupos : A1_form->EKlastupos;
  const bool in_gruppe = CheckBox1.isChecked();
  const std::vector<mainwindow::vorlagenzeile> rows = store.zeilen(kopf->index);
  // Number and index together identify the row the user stood on; they are kept as values because
  // the refresh afterwards rereads the table.
  const TVariant nr = positions.FieldByName("Nr").Value();
  const TVariant index = positions.FieldByName("Index").Value();
  positions.DisableControls();
  // Back on the remembered position with the display on, also when a step
  // failed; the views read the stored rows again.
  struct zurueck {
    TVDRTable& header;
    TVDRTable& positions;
    const TVariant& nr;
    const TVariant& index;
    ~zurueck() {
      // Positions and header have separate try blocks, so a failure in the first neither skips
      // EnableControls nor keeps the header from being refreshed. A half-entered row is cancelled
      // before its table is refreshed.
      try {
        if (editing(positions)) positions.Cancel();
        positions.Refresh();
        if (!nr.IsNull()) positions.Locate("Nr;Index", TVariant::ArrayOf({nr, index}), {});
      } catch (...) {
      }
      positions.EnableControls();
      try {
        if (editing(header)) header.Cancel();
        header.Refresh();
      } catch (...) {
      }
    }
  } back{header, positions, nr, index};
  // Created after the guard and therefore destroyed before it, so the guard's refreshes read the
  // tables after the transaction has ended.
  data::write_transaction transaction(C1->transaction_database());
  // The header may already be in edit mode from the user's own input; that edit is then continued
  // and posted together with the template's costs.
  if (!editing(header)) header.Edit();
  // The template's shipping and packing costs replace those of the operation, also when the rows
  // go into a single group.
  header.FieldByName(verkauf ? "Versandkosten" : "VK").SetAsFloat(kopf->versandkosten);
  header.FieldByName(verkauf ? "Verpackung" : "VPK").SetAsFloat(kopf->verpackungskosten);
  header.Post();
  const int vg = header.FieldByName("Nr").AsInteger();
  // The price level matters only for sales and the supplier only for purchases; the unused one
  // stays 0 and is not read below.
  const int preisstufe = verkauf ? header.FieldByName("KPreisstufe").AsInteger() : 0;
  const int lieferant = verkauf ? 0 : header.FieldByName("Lieferant").AsInteger();
  for (const mainwindow::vorlagenzeile& row : rows) {
    // With the check mark every row goes into the current group, otherwise each keeps the group it
    // was saved with.
    const std::string upos = in_gruppe ? gruppe : row.upos;
    const mainwindow::seite s = verkauf ? mainwindow::seite::verkauf : mainwindow::seite::einkauf;
    // The callback sets the fields that depend on this operation's customer or supplier and so are
    // not taken from the template.
    mainwindow::zeile_einfuegen(*C1, *B1, s, vg, row, upos, [&](TDataSet& p) {
      if (verkauf) {
        p.FieldByName("Rabatt").SetAsFloat(C1->getRabatt2(preisstufe, row.artikel));
      } else if (C1->EKLIEFER.FindKey({TVariant(lieferant), TVariant(row.artikel)})) {
        const double preis = C1->EKLIEFER.FieldByName("Preis").AsFloat();
        // The supplier's price is raised by the tax rate valid today: a price of 10 at a rate of
        // 0.19 gives 11.9, which then passes through dezreal.
        p.FieldByName("LPreis").SetAsFloat(dezreal(preis * (1 + C1->getUstSatz(Date(), row.steuer))));
        p.FieldByName("Rabatt").SetAsFloat(C1->EKLIEFER.FieldByName("Rabatt").AsFloat());
        p.FieldByName("Bestell").SetAsString(C1->EKLIEFER.FieldByName("Bestell").AsString());
      } else {
        // Without an entry for this supplier and article, discount and order text are emptied and
        // LPreis is not touched here.
        p.FieldByName("Rabatt").SetAsFloat(0);
        p.FieldByName("Bestell").SetAsString("");
      }
    });
  }
  transaction.commit();
}

void TH1::lade_varianten(const std::string& name) {
  mainwindow::picker_caller* caller = mainwindow::caller_of(*this);
  if (caller == nullptr) return;
  const mainwindow::picker_caller::variant_scope scope = caller->variants();
  if (scope.table == nullptr) return;
  TDataSet& variants = *scope.table;
  const bool mit_preis = CheckBox1.isChecked();
  TVDRTable& rows = C1->MU_VAR;
  rows.Refresh();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (rows.FieldByName("MuName").AsString() != name) continue;
    const int nummer = rows.FieldByName("Nummer").AsInteger();
    // The variant number decides between overwriting and adding: an existing variant is edited, a
    // missing one is appended with its three key fields. Variants whose numbers are not in the set
    // stay as they are.
    if (variants.Locate("Artikelnummer;Var1Nummer;Nummer",
                        TVariant::ArrayOf({TVariant(scope.artikel), TVariant(scope.var1), TVariant(nummer)}), {})) {
      variants.Edit();
    } else {
      variants.Append();
      variants.FieldByName("Artikelnummer").SetAsString(scope.artikel);
      variants.FieldByName("Var1Nummer").SetAsInteger(scope.var1);
      variants.FieldByName("Nummer").SetAsInteger(nummer);
    }
    variants.FieldByName("Name").SetAsString(rows.FieldByName("Name").AsString());
    // Without the check mark the surcharge becomes 0, also on a variant that already had one.
    variants.FieldByName("VK_Zuschlag").SetAsFloat(mit_preis ? rows.FieldByName("Preis").AsFloat() : 0);
    try {
      variants.Post();
    } catch (const std::exception&) {
      // A variant that cannot be stored is skipped; loading goes on.
      if (editing(variants)) variants.Cancel();
    }
  }
}

void TH1::LoeschenClick() {
  const int row = ListBox1.currentRow();
  if (row < 0 || C1 == nullptr) return;
  const std::string name = ListBox1.item(row)->text().toStdString();
  data::write_transaction transaction(C1->transaction_database());
  if (mainwindow::modus_von(sender) == mainwindow::vorlagenmodus::varianten) {
    TVDRTable& rows = C1->MU_VAR;
    // A set of deviations has no header entry, only rows sharing a name, so rows are deleted until
    // the name is no longer found.
    rows.Refresh();
    while (rows.Locate("MuName", TVariant(name), {})) rows.Delete();
  } else {
    mainwindow::vorlagen store(*C1);
    if (const std::optional<mainwindow::vorlagenkopf> kopf = store.finde(name)) store.loeschen(kopf->index);
  }
  // The commit precedes the change to the list, so an entry stays visible if deleting throws.
  transaction.commit();
  // takeItem hands ownership of the item to the caller, hence the delete.
  delete ListBox1.takeItem(row);
  if (ListBox1.count() == 0) {
    // With nothing left to load, the dialog closes as cancelled.
    SetModalResult(mrCancel);
    return;
  }
  ListBox1.setCurrentRow(0);
}
