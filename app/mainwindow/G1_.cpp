/*
 * Stores the positions of the shown sales or purchase operation, or a set of variant price
 * deviations, under a name the user types. The mode is worked out from sender again in each
 * handler, so sender has to be set before the dialog is shown and stay the same until it closes.
 * The check box changes meaning with the mode: it limits saving to one position group, or adds the
 * prices to the saved variants. Either save path writes its rows inside one transaction and
 * commits only after the last row.
 */
#include "app/mainwindow/G1_.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Anzeige.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/Vorlagen.h"

TG1::TG1()
    : Label1(this), Edit1(this), CheckBox1(this), Label2(this), OKButton(this), Abbrechen(this) {
  SetName("G1");
  SetCaption("Vorgang als Schablone speichern");
  SetClientSize(design_width, design_height);
  Label1.setText("Name");
  constexpr int rand = 8, knopf = 82;
  Label1.setGeometry(rand, 12, 48, 16);
  Edit1.setGeometry(60, 9, design_width - rand - 60, 21);
  CheckBox1.setGeometry(rand, 44, 18, 18);
  Label2.setWordWrap(true);
  Label2.setGeometry(30, 40, design_width - rand - 30, 44);
  OKButton.setText("OK");
  OKButton.setDefault(true);
  // Both buttons are placed from the right edge: with a width of 400, OK starts at 400 - 8 - 164 -
  // 8 = 220 and Abbrechen at 400 - 8 - 82 = 310, which leaves a gap of 8.
  OKButton.setGeometry(design_width - rand - 2 * knopf - 8, 96, knopf, 27);
  Abbrechen.setText("Abbrechen");
  Abbrechen.setGeometry(design_width - rand - knopf, 96, knopf, 27);
  connect(&Edit1, &QLineEdit::textChanged, this, [this](const QString&) { ui::guarded([this] { Edit1Change(); }); });
  connect(&OKButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { OKClick(); }); });
  connect(&Abbrechen, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  SetColor(farbe);
  ApplyProgramLook();
}

void TG1::FormShow() {
  Edit1.clear();
  const mainwindow::vorlagenmodus modus = mainwindow::modus_von(sender);
  if (modus != mainwindow::vorlagenmodus::varianten) {
    const std::string& gruppe =
        modus == mainwindow::vorlagenmodus::verkauf ? A1_form->VKlastupos : A1_form->EKlastupos;
    Label2.setText(QString::fromStdString("Nur Artikel der Position \"" + gruppe + "\" speichern"));
    return;
  }
  Label2.setText("Preisabweichungen speichern");
  if (mainwindow::picker_caller* caller = mainwindow::caller_of(*this); caller != nullptr) {
    const std::string proposal = caller->V2_NAME();
    // Setting the text fires textChanged and so runs Edit1Change, which clears a proposed name
    // that is already taken.
    if (!proposal.empty()) Edit1.setText(QString::fromStdString(proposal));
  }
  Edit1.setFocus();
}

void TG1::Edit1Change() {
  // A name of price deviations is saved once: a taken name is cleared.
  if (C1 == nullptr || mainwindow::modus_von(sender) != mainwindow::vorlagenmodus::varianten) return;
  const std::string name = Edit1.text().toStdString();
  if (name.empty()) return;
  C1->MU_VAR.Refresh();
  // Clearing fires textChanged once more; that nested call ends at the empty-name check above.
  if (C1->MU_VAR.Locate("MuName", TVariant(name), {})) Edit1.clear();
}

void TG1::OKClick() {
  // The destructor runs on every way out, so the dialog closes with mrOk also after an early
  // return or an exception.
  struct closes_ok {
    TG1& dialog;
    ~closes_ok() { dialog.SetModalResult(mrOk); }
  } ok{*this};
  if (Edit1.text().isEmpty() || C1 == nullptr || B1 == nullptr || A1_form == nullptr) return;
  switch (mainwindow::modus_von(sender)) {
    case mainwindow::vorlagenmodus::verkauf: speichere_positionen(true); break;
    case mainwindow::vorlagenmodus::einkauf: speichere_positionen(false); break;
    case mainwindow::vorlagenmodus::varianten: speichere_varianten(); break;
  }
}

void TG1::speichere_positionen(bool verkauf) {
  TVDRTable& header = verkauf ? B1->VK : B1->EK;
  TVDRTable& positions = verkauf ? B1->VKPOS : B1->EKPOS;
  const std::string& gruppe = verkauf ? A1_form->VKlastupos : A1_form->EKlastupos;
  const bool nur_gruppe = CheckBox1.isChecked();
  mainwindow::vorlagen store(*C1);
  data::write_transaction transaction(C1->transaction_database());
  // The template's own entry comes first because its key t ties the rows to it. The two cost
  // fields have different names in the sales and the purchase header.
  const int t = store.anlegen(Edit1.text().toStdString(), header.FieldByName(verkauf ? "Versandkosten" : "VK").AsFloat(),
                              header.FieldByName(verkauf ? "Verpackung" : "VPK").AsFloat());
  {
    const mainwindow::anzeige_aus off(positions);
    const TBookmark here = positions.GetBookmark();
    // The running number counts every position, so the skipped ones leave
    // their gaps.
    int pos = 1;
    // The loop header advances pos even after a continue: with groups A, B, A and only A wanted,
    // the rows are stored as 1 and 3.
    for (positions.First(); !positions.Eof(); positions.Next(), ++pos) {
      if (nur_gruppe && positions.FieldByName("UPos").AsString() != gruppe) continue;
      store.zeile_anhaengen(t, pos, mainwindow::zeile_aus(positions));
    }
    // The loop leaves the cursor at the end, so the user's row is restored while the display is
    // still off.
    if (!here.empty() && positions.BookmarkValid(here)) positions.GotoBookmark(here);
  }
  transaction.commit();
}

void TG1::speichere_varianten() {
  mainwindow::picker_caller* caller = mainwindow::caller_of(*this);
  if (caller == nullptr) return;
  const mainwindow::picker_caller::variant_scope scope = caller->variants();
  if (scope.table == nullptr) return;
  TDataSet& variants = *scope.table;
  const std::string name = Edit1.text().toStdString();
  const bool mit_preis = CheckBox1.isChecked();
  const TVariant nummer = variants.FieldByName("Nummer").Value();
  variants.DisableControls();
  // Back on the variant the user stood on, also when a step failed.
  struct zurueck {
    TDataSet& variants;
    const mainwindow::picker_caller::variant_scope& scope;
    const TVariant& nummer;
    ~zurueck() {
      // Exceptions are swallowed because one leaving a destructor would end the program;
      // EnableControls still runs and balances DisableControls.
      try {
        if (!nummer.IsNull())
          variants.Locate("Artikelnummer;Var1Nummer;Nummer",
                          TVariant::ArrayOf({TVariant(scope.artikel), TVariant(scope.var1), nummer}), {});
      } catch (...) {
      }
      variants.EnableControls();
    }
  } back{variants, scope, nummer};
  // Declared after the restoring guard, so it is destroyed first and the cursor moves back only
  // once the transaction is over.
  data::write_transaction transaction(C1->transaction_database());
  TVDRTable& rows = C1->MU_VAR;
  for (variants.First(); !variants.Eof(); variants.Next()) {
    rows.Append();
    rows.FieldByName("MuName").SetAsString(name);
    rows.FieldByName("Nummer").SetAsInteger(variants.FieldByName("Nummer").AsInteger());
    rows.FieldByName("Name").SetAsString(variants.FieldByName("Name").AsString());
    // Without the check mark the variant's number and name are still saved, with a price of 0.
    rows.FieldByName("Preis").SetAsFloat(mit_preis ? variants.FieldByName("VK_Zuschlag").AsFloat() : 0);
    rows.Post();
  }
  transaction.commit();
}
