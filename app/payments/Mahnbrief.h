#pragma once
// A dunning letter of one dunning item: its text variables, the letter
// (reminder, first or second dunning letter, returned cheque or debit) and
// the draft of the application for a court dunning order. Positions are
// centimetres from the margins.

#include <string>

#include "platform/rtl/DateTime.h"

class TDataSet;
class TReportWorks;

namespace payments {

// Stages of an item as the dunning table calculates them.
inline constexpr int kErinnerung = 1, kErsteMahnung = 2, kZweiteMahnung = 3, kMahnbescheid = 4;

struct mahnposten {
  int re = 0;      // stored invoice number
  int kunde = 0;
  int mahnart = kErinnerung;
  double mahnbetrag = 0;
  TDateTime mahndatum = 0;  // the current stage's date, today when none
  int tage = 0;             // days since the default
  TDateTime verzug = 0, edat = 0, m1dat = 0, m2dat = 0;
  int retoure = 0;  // 4 cheque, 5 direct debit returned
  double retourengebuehr = 0;
  int z = 0;  // the returned payment
};

// The current row of the dunning table with its calculated fields.
mahnposten lies_mahnposten(TDataSet& mahn);

// "1234/5678": the invoice number and its operation, both as shown.
std::string rechnung_und_vorgang(const mahnposten& p);

// The text with the letter's variables replaced; spr the letter's
// language, anhang the letter's PDF (its file name for ANHANG). A zero
// interest removes " ZINSENPLUS" with its blank; MAHNSUMME adds the
// interest only when the text asks for it, the fee of the last fee
// variable the text names, and the returned-payment fee.
std::string mahn_fillin(const mahnposten& p, int spr, const std::string& anhang, const std::string& text);

// The PDF's name without folder and ".pdf" (the mail's subject):
// "Zahlungserinnerung zur Rechnung 1234-5678" and the like.
std::string mahn_dateiname(const mahnposten& p);

// The letter's title: "Zahlungserinnerung", "Scheckretoure", ...
std::string mahn_titel(const mahnposten& p);

struct mahn_optionen {
  int briefkopf = 3;  // 1 letter paper, 2 letterhead picture, 3 generated
  bool stempel = false;
  int sprache = 0;
  std::string anhang;  // the PDF being written, for ANHANG
};

// The letter on rw (destination and file set by the caller).
void drucke_mahnung(TReportWorks& rw, const mahnposten& p, const mahn_optionen& o);

// The court-dunning draft on rw.
void drucke_mahnbescheid(TReportWorks& rw, const mahnposten& p);

}  // namespace payments
