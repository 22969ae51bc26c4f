#pragma once
// The SEPA XML file of one submission, built as a pure function of its kind,
// entries, own account, options and the time of the run. Direct debits are
// written as pain.008.003.02, credit transfers as pain.001.003.03.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace payments {

enum class sepa_art { basislastschriften, firmenlastschriften, ueberweisungen };

// One row of SEPA_E; texts in UTF-8, Betrag in the base unit of the money
// convention.
struct sepa_eintrag {
  int Referenz = 0;
  std::string Inhaber;
  std::string IBAN;
  std::string BIC;
  double Betrag = 0;
  std::string Verwendung;
  std::string MRef;
  TDateTime Faellig = 0;
  TDateTime SignDat = 0;
  int MArt = 0;
};

struct sepa_konto {
  std::string Inhaber;
  std::string IBAN;
  std::string BIC;            // may be empty
  std::string BULA;           // federal state of the bank working days
  std::string GlaeubigerId;   // creditor identifier, debits only
};

struct sepa_optionen {
  bool zusammenfassen = true;  // same IBAN and due date become one payment
  double faktor = 1;           // base unit -> euro, valid today
};

struct sepa_zeit {
  TDateTime lokal = 0;  // identifiers and the execution date
  TDateTime utc = 0;    // CreDtTm
};

struct sepa_ausgelassen {
  int Referenz = 0;
  std::string grund;  // German, for the list shown to the user
};

struct sepa_datei_inhalt {
  std::string text;                       // the whole file, ASCII
  std::vector<int> geschrieben;           // Referenz of every entry in the file
  std::vector<sepa_ausgelassen> ausgelassen;
  // Entries in the file whose holder or purpose lost characters Windows-1252
  // has no byte for (written as "?"), each with those characters.
  std::vector<sepa_ausgelassen> zeichenverlust;
  int64_t anzahl = 0;                     // NbOfTxs
  int64_t summe_cent = 0;                 // CtrlSum in cents
};

// Own data the schema refuses: the run writes nothing.
class ESepaEigeneDaten : public Exception {
  using Exception::Exception;
};

sepa_datei_inhalt sepa_datei(sepa_art art, const std::vector<sepa_eintrag>& eintraege,
                             const sepa_konto& konto, const sepa_optionen& optionen,
                             const sepa_zeit& zeit);

// A text as the file holds it: Windows-1252 (a character it lacks becomes
// "?"), transliterated, and anything left outside the SEPA character set
// written as ".".
std::string sepa_text(const std::string& utf8);

}  // namespace payments
