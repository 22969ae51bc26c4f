/*
 * Configures the shared invoice form for invoicing and delivering in one step.
 */
#include "app/sales/N1_.h"

namespace {

const rechnungsart kRechnungMitLieferung{"N1", "Rechnung (und Lieferung vermerken)", TN1::kArtLieferungRechnung, true,
                                         "10"};

}  // namespace

TN1::TN1() : TRechnungsformular(kRechnungMitLieferung) {}
