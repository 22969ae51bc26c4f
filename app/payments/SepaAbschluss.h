#pragma once
// Puts a built SEPA file in place and marks what it holds, all or nothing:
// the entries the file left out leave the submission (their payments stay
// open for a later run), the mandates of the written ones advance, and their
// payments carry the submission's number and the export date, in one
// transaction; the file, written beside its target first, replaces the
// target only once that is committed (in memory mode: written back into the
// company file, as the run's header is before the draft is written; see
// app/data/DurableWrite.h). A failure before the commit leaves
// the data, an older file and the folder as they were; either way it is
// raised to the caller. A run ended between the commit and the file's
// renaming is finished by laeufe_nachholen (Laufabschluss.h).

#include <string>

#include "app/payments/SepaDatei.h"
#include "platform/rtl/DateTime.h"

class TC1;

namespace payments {

// SEPA_ST.Art of the submissions whose payments are customer payment
// receipts; every other kind pays suppliers.
inline constexpr int kSepaBasis = 5;
inline constexpr int kSepaFirmen = 15;

// The table of the payments a submission of that kind pays.
inline const char* sepa_zahlungen(int art) { return art == kSepaBasis || art == kSepaFirmen ? "vkzst" : "ekz"; }

// Raises ELaufVergeben (Laufabschluss.h), changing nothing, when the file
// holds no payment or one another run's file holds.
void sepa_abschliessen(TC1& c1, const std::string& nummer, int art, const sepa_datei_inhalt& inhalt,
                       const std::string& pfad, TDateTime heute);

// Cancels an exported submission in one transaction: its payments are open
// again (their export date stays), its mandates get back their kinds from
// before the file, and its entries and header are deleted. The file stays.
void sepa_stornieren(TC1& c1, const std::string& nummer);

}  // namespace payments
