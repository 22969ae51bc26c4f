#pragma once
// The DTAUS payment file of one run: an A record, a C record per item and an
// E record with the count and control sums, built as bytes from the run's
// header and items. Texts are Windows-1252, one byte per position.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace payments {

inline constexpr int kDtausLastschriften = 5;  // DTA_ST.Art
inline constexpr int kDtausBlock = 128;

// Fixed-width helpers of the records.
std::string nullen(int n);
std::string blanks(int n);
// Part 1: s cut or padded to n; part 2: characters n+1 to 2n, padded to n
// (empty when s fits into part 1).
std::string blanksplus(const std::string& s, int teil, int n);
// x rounded, right-aligned in w positions with leading zeros.
std::string nullplus(double x, int w);
std::string makedtastr(TDateTime d);  // DDMMYY
// The digits of an account number (empty when s is empty or longer than 10)
// and of a bank code (empty unless s has exactly 8 characters).
std::string ckto(const std::string& s);
std::string cblz(const std::string& s);
// Sums of the accompanying note: x in the currency format without its
// symbol ("1.234,56"; "0,00" when nothing is left), and the same without
// decimals.
std::string formstr(double x);
std::string formstr1(double x);

struct dtaus_kopf {
  int Art = kDtausLastschriften;  // 5 debits, 51 transfers
  std::string BLZ;                // own bank code, 8 characters
  std::string Konto;              // own account number
  TDateTime Datum = 0;
  std::string Name;               // ordering party, UTF-8
  double waehrungsfaktor = 1;     // above 0.99 the DM layout, else the euro layout
};

struct dtaus_posten {
  int Referenz = 0;
  std::string Inhaber;  // UTF-8
  std::string Konto;
  std::string BLZ;
  double Betrag = 0;    // base unit
  std::string Verwendung;
};

struct dtaus_ausgelassen {
  int Referenz = 0;
  std::string grund;
};

struct dtaus_inhalt {
  std::string bytes;
  std::vector<int> geschrieben;
  std::vector<dtaus_ausgelassen> ausgelassen;
  int64_t nr1 = 0;  // C records
  int64_t nr2 = 0;  // sum of the amounts in hundredths
  int64_t nr3 = 0;  // sum of the account numbers
  int64_t nr4 = 0;  // sum of the bank codes
};

// A count or sum too wide for its field in the E record: no file.
class EDtausSumme : public Exception {
  using Exception::Exception;
};

// Own account data that would break the record layout: no file.
class EDtausEigeneDaten : public Exception {
  using Exception::Exception;
};

// Raises EConvertError when the own account number is not a number, and
// EDtausEigeneDaten when it has more than 10 digits or the own bank code is
// not 8 digits. Items whose account or bank code is not plain digits of
// their length are left out with the reason; texts carry only capitals,
// digits, the blank and . , & - / + * $ %.
dtaus_inhalt dtaus_datei(const dtaus_kopf& kopf, const std::vector<dtaus_posten>& posten);

}  // namespace payments
