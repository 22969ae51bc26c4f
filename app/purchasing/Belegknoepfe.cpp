/*
 * Translates between a document's stored values and its letterhead buttons and text lists.
 */
#include "app/purchasing/Belegknoepfe.h"

#include <utility>

#include "app/data/C1_.h"

namespace purchasing {

int briefkopf_modus(const QToolButton& eins, const QToolButton& zwei) {
  if (eins.isChecked()) return 1;
  if (zwei.isChecked()) return 2;
  return 3;
}

void briefkopf_druecken(QToolButton& eins, QToolButton& zwei, QToolButton& drei, int modus) {
  QToolButton* const buttons[] = {&eins, &zwei, &drei};
  // Modes 1 to 3 map to indexes 0 to 2; other values leave the buttons as they are.
  if (modus >= 1 && modus <= 3) buttons[modus - 1]->setChecked(true);
}

// A text missing from its list gives index -1, which leaves that box without a selection.
void texte_zeigen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, TVDRTable& beleg) {
  for (const auto& [box, field] :
       {std::pair{&eroeffnung, "Eroeffnung"}, std::pair{&schluss, "Schluss"}, std::pair{&anlage, "Anlage"}})
    box->setCurrentIndex(
        box->findText(QString::fromUtf8(C1->getTextText(beleg.FieldByName(field).AsInteger()).c_str())));
}

}  // namespace purchasing
