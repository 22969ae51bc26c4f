#pragma once
// A payment list of due supplier payments: its entries as stored, the list
// printed for the person who carries out the payments (a section per kind,
// the head repeated on every page), the cover letter of a cheque, and the
// flagging of the list's payments. Positions are centimetres from the
// margins.

#include <string>
#include <vector>

#include "app/payments/Laufabschluss.h"
#include "platform/rtl/DateTime.h"

class TReportWorks;
class TC1;

namespace payments {

// Entry kinds: transfer from bank 1, cheque on bank 1, transfer from bank
// 2, cheque on bank 2.
inline constexpr int kUeberweisung1 = 1, kScheck1 = 2, kUeberweisung2 = 3, kScheck2 = 4;

inline bool ist_scheck(int art) { return art == kScheck1 || art == kScheck2; }

struct zl_eintrag {
  int art = kUeberweisung1;
  int referenz = 0;  // the supplier payment
  std::string empf;  // holder of the supplier's account
  std::string konto;
  std::string bank;
  double betrag = 0;  // base unit
  std::string verwendung;
  int fibu = 0;  // the supplier
};

// The entries of list nummer in the list's order (kind, then payment).
std::vector<zl_eintrag> zl_eintraege(TC1& c1, const std::string& nummer);

// The list on rw (destination set by the caller); datum the list's date.
void drucke_zahlungsliste(TReportWorks& rw, TDateTime datum, const std::vector<zl_eintrag>& eintraege);

// The cover letter of a cheque entry; briefkopf 1 letter paper, 2 picture,
// 3 generated.
void drucke_anschreiben(TReportWorks& rw, TDateTime datum, const zl_eintrag& e, int briefkopf, bool stempel);

// The entries of list nummer it prints and flags, and those whose payment
// another run or list holds.
auswahl<zl_eintrag> zl_auswahl(TC1& c1, const std::string& nummer);

// Every entry zl_auswahl lets through flags its supplier payment with the
// list's number, in one transaction; entries whose payment is gone are
// passed over. What it let through and what it left, as it found them.
auswahl<zl_eintrag> liste_markieren(TC1& c1, const std::string& nummer);

// The message listing the entries a list left out; empty when none.
std::string nicht_gelistet(const auswahl<zl_eintrag>& eintraege);

}  // namespace payments
