/*
 * Decodes a tax key into the texts of up to three option panels and shows them beside the twelve
 * fields of one booking row. The constructor binds the edits and the navigator to the shared row
 * source in B1. Showing the form, or a change of text in the key edit, runs setcontrols, which
 * decodes the key and hands each text to waehle. The decoded texts are matched against button
 * captions, so both spellings must stay identical. Leaving the form posts a row still being
 * edited.
 */
#include "app/settings/A26_.h"

#include <cstdint>
#include <utility>

#include "app/data/B1_.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace settings {

// Bit 0 switches the automatic on; without it the other bits are ignored and all panels stay
// hidden. Then 0x4000 is tested before the sign, so a negative key with that bit still counts as
// an acquisition. Key 0x4011 gives "EU Erwerb --->" with "zum norm. Satz"; 0x8021, which is -32735
// in 16 bits, gives "Steuerfrei" with "Export".
schluessel_anzeige schluessel_lesen(int schl1) {
  const auto s = static_cast<int16_t>(static_cast<uint16_t>(schl1 & 0xFFFF));
  schluessel_anzeige a;
  if ((s & 1) == 0) return a;
  a.automatik = true;
  // List order is the precedence when several bits are set: 0x30 yields the text for 0x10.
  const auto erste = [s](std::initializer_list<std::pair<int, const char*>> bits) -> std::string {
    for (const auto& [bit, text] : bits)
      if (s & bit) return text;
    return {};
  };
  if (s & 0x4000) {
    a.art = "EU Erwerb --->";
    a.erwerb = erste({{0x10, "zum norm. Satz"}, {0x20, "zum erm. Satz"}, {0x40, "neues Fahrzeug"}, {0x80, "steuerfrei"}});
    // The panel shows even when none of its buttons applies.
    if (a.erwerb.empty()) a.erwerb = " ";
    return a;
  }
  if (s >= 0) {
    a.art = "Standard";
    return a;
  }
  a.art = "Steuerfrei";
  a.steuerfrei = erste({{0x20, "Export"},
                        {0x40, "sonst. steuerfr. Umsatz"},
                        {0x80, "EU Lieferung"},
                        {0x1000, "EU Lief. neues Fahrzeug"},
                        {0x2000, kDitto}});
  // A blank matches no caption, so waehle clears the group while the non-empty text keeps its
  // panel visible.
  if (a.steuerfrei.empty()) a.steuerfrei = " ";
  return a;
}

}  // namespace settings

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool bearbeitet(const TDataSet& d) { return d.State() == dsInsert || d.State() == dsEdit; }

// Checks the button whose caption is text; none when no button has it.
void waehle(std::initializer_list<QRadioButton*> buttons, const std::string& text) {
  for (QRadioButton* b : buttons) {
    // An auto-exclusive group refuses to uncheck its checked button, so exclusivity is lifted
    // while the state is set. Otherwise the old choice would remain when no caption matches.
    b->setAutoExclusive(false);
    b->setChecked(b->text().toStdString() == text);
    b->setAutoExclusive(true);
  }
}

}  // namespace

TA26::TA26() {
  SetName("A26");
  SetCaption("A26");
  SetClientSize(640, 420);
  // Schl1 must stay last, because DBEdit12 is bound to the final edit.
  static constexpr std::pair<const char*, const char*> felder[kFelder] = {
      {"Buchungsdatum", "BuDatum"}, {"Belegdatum", "BeDatum"},     {"Beleg", "Beleg"},
      {"Soll", "Soll"},             {"Haben", "Haben"},            {"Erfolgsrechnung", "KAKS"},
      {"Nettobetrag", "BetragN"},   {"Umsatzsteuer (%)", "UstSatz"}, {"Umsatzsteuer", "UStBetrag"},
      {"Brutto", "BetragB"},        {"Kommentar", "Kommentar"},    {"Schlüssel (QM17plus)", "Schl1"}};
  for (int i = 0; i < kFelder; ++i) {
    Labels[i].setParent(this);
    Labels[i].setText(qs(felder[i].first));
    Labels[i].setGeometry(8, 10 + i * 28, 130, 20);
    Labels[i].setBuddy(&Edits[i]);
    Edits[i].setParent(this);
    Edits[i].setGeometry(140, 8 + i * 28, 200, 22);
    Edits[i].SetDataSource(&B1->DPNsource);
    Edits[i].SetDataField(felder[i].second);
  }
  RadioGroup0.setParent(this);
  RadioGroup0.setGeometry(356, 8, 276, 60);
  // The buttons are members parented to group boxes that are members too. The boxes are declared
  // first, so the buttons are destroyed first and leave their parent before it would delete them.
  const auto knopf = [](QRadioButton& b, QGroupBox& g, const char* text, int y) {
    b.setParent(&g);
    b.setText(qs(text));
    b.setGeometry(8, y, 250, 20);
  };
  knopf(Keine, RadioGroup0, "Keine UStAutomatik", 8);
  knopf(Automatik, RadioGroup0, "UStAutomatik", 32);
  Panel1.setParent(this);
  Panel1.setGeometry(356, 74, 130, 90);
  knopf(Standard, Panel1, "Standard", 8);
  knopf(Erwerb, Panel1, "EU Erwerb --->", 32);
  knopf(Steuerfrei, Panel1, "Steuerfrei", 56);
  Panel2.setParent(this);
  Panel2.setGeometry(492, 74, 140, 112);
  knopf(NormSatz, Panel2, "zum norm. Satz", 8);
  knopf(ErmSatz, Panel2, "zum erm. Satz", 32);
  knopf(NeuFahrzeug, Panel2, "neues Fahrzeug", 56);
  knopf(ErwerbSteuerfrei, Panel2, "steuerfrei", 80);
  Panel3.setParent(this);
  Panel3.setGeometry(356, 192, 276, 136);
  knopf(Export, Panel3, "Export", 8);
  knopf(Sonstige, Panel3, "sonst. steuerfr. Umsatz", 32);
  knopf(EULieferung, Panel3, "EU Lieferung", 56);
  knopf(EUNeuFahrzeug, Panel3, "EU Lief. neues Fahrzeug", 80);
  knopf(Ausserhalb, Panel3, settings::kDitto, 104);
  DBNavigator1.setParent(this);
  DBNavigator1.SetDataSource(&B1->DPNsource);
  DBNavigator1.SetVisibleButtons(NavButton(nbFirst) | NavButton(nbPrior) | NavButton(nbNext) | NavButton(nbLast) |
                                 NavButton(nbDelete));
  DBNavigator1.ConfirmDelete = false;
  DBNavigator1.setGeometry(8, 356, 200, 28);
  BitBtn1.setParent(this);
  BitBtn1.setText(qs("Schließen"));
  BitBtn1.setGeometry(532, 356, 100, 28);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&DBEdit12, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { setcontrols(); }); });
  ApplyProgramLook();
}

void TA26::setcontrols() {
  int schl = 0;
  // An empty or half-typed key such as "-" is no number; the value in the dataset then decides
  // what is shown.
  if (!TryStrToInt(DBEdit12.text().toStdString(), schl)) schl = B1->DPN.FieldByName("Schl1").AsInteger();
  const settings::schluessel_anzeige a = settings::schluessel_lesen(schl);
  waehle({&Keine, &Automatik}, a.automatik ? "UStAutomatik" : "Keine UStAutomatik");
  Panel1.setVisible(!a.art.empty());
  waehle({&Standard, &Erwerb, &Steuerfrei}, a.art);
  Panel2.setVisible(!a.erwerb.empty());
  waehle({&NormSatz, &ErmSatz, &NeuFahrzeug, &ErwerbSteuerfrei}, a.erwerb);
  Panel3.setVisible(!a.steuerfrei.empty());
  waehle({&Export, &Sonstige, &EULieferung, &EUNeuFahrzeug, &Ausserhalb}, a.steuerfrei);
}

void TA26::FormClose(TCloseAction&) {
  if (bearbeitet(B1->DPN)) B1->DPN.Post();
}

void TA26::BitBtn1Click() {
  // Posting comes first: if it throws, the modal result is not set.
  if (bearbeitet(B1->DPN)) B1->DPN.Post();
  SetModalResult(mrOk);
}
