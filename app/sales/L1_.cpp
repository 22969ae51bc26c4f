/*
 * Gives TRechnungsformular the invoice's kind and passes rendering on to dokument.
 */
#include "app/sales/L1_.h"

namespace {

const rechnungsart kRechnung{"L1", "Rechnung", TRechnungsformular::kArtRechnung, false, "09"};

}  // namespace

TL1::TL1() : TRechnungsformular(kRechnung) {}

void TL1::printrechnung(int /*nr*/, int numkopie) { dokument(numkopie); }
