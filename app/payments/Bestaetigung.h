#pragma once
// The confirmation mail of a payment received: an HTML letter naming the
// amount, the deductions and how the payment was credited to the invoices.
// Texts the user typed are escaped; the document declares UTF-8, the
// encoding the mail is sent in.

#include <array>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TC1;

namespace payments {

inline constexpr const char* kBestaetigungBetreff = "Bestätigung Ihrer Zahlung";

struct bestaetigung {
  // As typed and shown: the amount, exchange difference, dunning fees, bank
  // fees, interest, and whether each deduction is not 0.
  std::string gezahlt;
  std::array<std::string, 4> abzuege;
  std::array<bool, 4> abzug_gesetzt{};
  std::string datum;
  std::string waehrung;
  struct rechnung {
    std::string nr, datum, offen, gezahlt, skonto, noch_offen;
  };
  std::vector<rechnung> rechnungen;
  std::string ueberzahlung;
};

// The body with the variables ANREDE and ABSENDER still in it.
std::string bestaetigung_html(const bestaetigung& b);

// ABSENDER (first), ANREDE (first, the payer's salutation, escaped) and
// EIGENERNAME (all, setting 32 on datum) replaced.
std::string fillin(TC1& c1, int kunde, const std::string& text, TDateTime datum);

}  // namespace payments
