/*
 * Prints address labels: the sheet fields are filled from the settings valid today, the labels
 * rendered, and an entry becomes a small underlined sender line with an address below it. The
 * address is that of the party whose number the entry holds; when the database has no such party,
 * it is the delivery address of the sales operation open in B1, and without one the label ends
 * after the sender line.
 */
#include "app/masterdata/P1_.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "platform/rtl/DateTime.h"

namespace {

constexpr int kAbsenderzeile = 6;
constexpr int kEtikettendrucker = 2;

}  // namespace

TP1::TP1() : etiketten_fenster("P1", "Adressetikett", "Umriß (nur Vorschau)") {
  // One label per party unless the user asks for more.
  setze_feld(10, "1");
}

void TP1::FormShow() {
  C1->getsetprinter(kEtikettendrucker, "");
  // Stays set until the fields are filled and the labels rendered; printlabels() runs while it is
  // still true.
  gesperrt = true;
  for (int n = 1; n <= 9; ++n)
    setze_feld(n, C1->geteinstellungstr(masterdata::kEtikettendruck, masterdata::kErsterBogenteil + n - 1, Date()));
  printlabels();
  gesperrt = false;
}

void TP1::etikett(const std::string& eintrag) {
  RW.SetFont("Arial", 6);
  RW.FontUnderline();
  LW.PrintLabelLine(C1->geteinstellungstr(kAbsenderzeile, 0, Date()));
  RW.SetFont("Arial", 10);
  RW.FontRegular();
  LW.PrintLabelLine("");
  const std::optional<int> nr = masterdata::ziffern(eintrag);
  if (nr && C1->isInDatabase(*nr)) {
    // A filled row 8 replaces rows 1 and 2; rows 6 and 7 follow in both cases.
    const std::string lieferanschrift = C1->getAdressZeile(8, *nr);
    if (!lieferanschrift.empty()) {
      LW.PrintLabelLine(" ");
      LW.PrintLabelLine(lieferanschrift);
    } else {
      LW.PrintLabelLine(C1->getAdressZeile(1, *nr));
      LW.PrintLabelLine(C1->getAdressZeile(2, *nr));
    }
    LW.PrintLabelLine(C1->getAdressZeile(6, *nr));
    LW.PrintLabelLine(C1->getAdressZeile(7, *nr));
    return;
  }
  // Not a party: the delivery address of the current sales operation.
  if (B1 == nullptr || !B1->VK.Active()) return;
  for (const char* field : {"LName1", "LName2", "LStrasse", "LPlzOrt"})
    LW.PrintLabelLine(B1->VK.FieldByName(field).AsString());
}

masterdata::bogen_felder TP1::gespeicherte_felder() const {
  masterdata::bogen_felder felder;
  for (int n = 1; n <= 9; ++n) felder[static_cast<size_t>(n - 1)] = feld(n);
  return felder;
}

// A count field that yields no number counts as 0.
int TP1::gezaehlte_anzahl() const { return masterdata::ziffern(feld(10)).value_or(0); }
