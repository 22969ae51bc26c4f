#pragma once
// The two letters of a SEPA mandate: the mandate form the customer signs
// and returns, and the notice that an old direct-debit authorisation goes
// on as a SEPA mandate. Settings are read for today; positions are
// centimetres from the margins.

#include <string>

class TReportWorks;

namespace masterdata {

struct mandat_brief {
  int kunde = 0;
  int art = 0;                 // KMANDATE.Art
  std::string referenz;        // KMANDATE.Mandat
  std::string unterschrieben;  // the signing date as its field shows it
  std::string iban, bic, bankname;
};

// "Mandatserteilung": from the party to the company, to be signed.
void drucke_mandatserteilung(TReportWorks& rw, const mandat_brief& mandat);
// "Umstellung Lastschriftverfahren": from the company to the party.
void drucke_umstellung(TReportWorks& rw, const mandat_brief& mandat);

// The authorisation text of a mandate kind with "EIGENERNAME" still in it;
// empty for kinds that have none.
std::string ermaechtigung(int art);

}  // namespace masterdata
