#pragma once
// What the purchase documents' forms share of their controls: the three
// letterhead buttons and the three text lists over the document's row.

#include <QComboBox>
#include <QToolButton>

#include "engine/access/VDRTable.h"

namespace purchasing {

// 1 or 2 when that letterhead button is down, else 3.
int briefkopf_modus(const QToolButton& eins, const QToolButton& zwei);
void briefkopf_druecken(QToolButton& eins, QToolButton& zwei, QToolButton& drei, int modus);

// The lists show the opening, closing and attachment text the row names.
void texte_zeigen(QComboBox& eroeffnung, QComboBox& schluss, QComboBox& anlage, TVDRTable& beleg);

}  // namespace purchasing
