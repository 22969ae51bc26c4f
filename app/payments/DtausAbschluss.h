#pragma once
// Finishes a DTAUS run: the payments the built file holds carry the run's
// number and the export date, and the items whose payment another run holds
// or is gone leave the run, in one transaction; the file, written beside
// its target first, replaces the target only once that is committed (in
// memory mode: written back into the company file, as the run's header is
// before the draft is written; see app/data/DurableWrite.h). A failure
// before the commit leaves the data, an older file and the folder
// as they were; either way it is raised to the caller. A run ended between
// the commit and the file's renaming is finished by laeufe_nachholen
// (Laufabschluss.h).

#include <string>

#include "app/payments/DtausDatei.h"
#include "platform/rtl/DateTime.h"

class TC1;

namespace payments {

// The table of the payments a run of that kind (DTA_ST.Art) pays: direct
// debits customer payment receipts, transfers supplier payments.
inline const char* dtaus_zahlungen(int art) { return art == kDtausLastschriften ? "vkzst" : "ekz"; }

// Raises ELaufVergeben (Laufabschluss.h), changing nothing, when the file
// holds no payment, one another run's file holds or one since deleted.
void dtaus_abschliessen(TC1& c1, const std::string& nummer, int art, const dtaus_inhalt& inhalt,
                        const std::string& pfad, TDateTime heute);

}  // namespace payments
