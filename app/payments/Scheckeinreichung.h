#pragma once
// A cheque submission: its cheques as stored, the submission list printed
// for the bank (in the currency chosen, with the count and total), and the
// flagging of the cheques' payment receipts. Positions are centimetres
// from the margins.

#include <string>
#include <vector>

#include "app/payments/Laufabschluss.h"
#include "platform/rtl/DateTime.h"

class TReportWorks;
class TC1;

namespace payments {

struct se_eintrag {
  int referenz = 0;  // the payment receipt
  std::string snr;   // cheque number
  std::string konto;
  std::string bank;
  double betrag = 0;  // base unit
  std::string verwendung;
};

struct se_kopf {
  std::string enr;  // order number
  TDateTime datum = 0;
  std::string konto;  // own account
  std::string name;   // company name as the form shows it
  double faktor = 1;  // of the currency chosen
  std::string waehrung;
};

// The cheques of submission nummer, in the submission's order.
std::vector<se_eintrag> se_eintraege(const std::string& nummer);

// The submission list on rw (destination set by the caller).
void drucke_scheckeinreichung(TReportWorks& rw, const se_kopf& kopf, const std::vector<se_eintrag>& schecks);

// The cheques of submission nummer it prints and flags, and those whose
// receipt another run or submission holds (a receipt made a direct debit
// after the submission was stored, and collected).
auswahl<se_eintrag> se_auswahl(const std::string& nummer);

// Every cheque se_auswahl lets through flags its payment receipt with the
// number and today's date, in one transaction; a missing receipt is passed
// over. What it let through and what it left, as it found them.
auswahl<se_eintrag> schecks_markieren(TC1& c1, const std::string& nummer);

// The message listing the cheques a submission left out; empty when none.
std::string nicht_eingereicht(const auswahl<se_eintrag>& schecks);

}  // namespace payments
