#pragma once
// The booking list's rules that need no table: the taxation method of a
// list, the working rows of one voucher with their summing and flush
// filter, the voucher numbers, and the account and amount choices of the
// payment bookings. The run over the documents reads the tables and hands
// its amounts to these.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace settings::buchung {

enum class methode { soll, ist, einnahmen_ausgaben };

// DPN_ST.Art bit 1 "Istversteuerung" wins over bit 2 "Einnahmen / Ausgaben";
// neither is "Sollversteuerung".
methode methode_aus(int art);

// Tax keys this list sets itself.
inline constexpr int kSchlUStAutomatik = 1;
inline constexpr int kSchlEULieferung = 32897;
inline constexpr int kSchlExport = 32801;

// One row of the voucher being built (TMP_DPN); amounts without sign.
struct zeile {
  int soll = 0;
  int haben = 0;
  std::string kaks;
  double satz = 0;
  int schl1 = 0;
  double netto = 0;
  double brutto = 0;
  double ust = 0;
  bool operator==(const zeile&) const = default;
};

// The rows of one voucher: amounts with the same debit, credit, code, rate
// and key are summed into one row.
class beleg {
 public:
  // A net amount of 0 adds nothing; the signs of all three amounts are
  // dropped, the direction lies in debit and credit alone.
  void addTMP_DPN(int soll, int haben, const std::string& kaks, double satz, int schl1, double netto, double brutto,
                  double ust);
  bool leer() const { return zeilen_.empty(); }
  // Empties the voucher and answers the rows to append, in key order:
  // rows with an account not set up (0) or net 0 are dropped.
  std::vector<zeile> leeren();
  // The rows with an amount that the last leeren dropped for want of an
  // account, so that the run can name them.
  const std::vector<zeile>& ohne_konto() const { return ohne_konto_; }

 private:
  using schluessel = std::tuple<int, int, std::string, double, int>;
  std::map<schluessel, zeile> zeilen_;
  std::vector<zeile> ohne_konto_;
};

// Voucher numbers of one run: start number plus the counter, or the start
// number alone with "Nur diese Belegnummer".
class belegzaehler {
 public:
  belegzaehler(int start, bool nur_diese) : start_(start), nur_diese_(nur_diese) {}
  int nummer() const { return nur_diese_ ? start_ : start_ + stand_; }
  void weiter() { ++stand_; }
  // What the run answers: 0 when nothing was booked.
  int stand() const { return stand_; }

 private:
  int start_;
  bool nur_diese_;
  int stand_ = 0;
};

// code(A, cost centre): "A" + Erfolgsart + "S" + the cost centre's digits,
// "S0" when it has none.
std::string kaks(int erfolgsart, std::string_view kostenstelle);

// Comment suffix of a sales invoice due on its date: " Z" + Konditionen div 8
// when that is above 0.
std::string zahlungsziel_zusatz(TDateTime datum, TDateTime faellig, int konditionen);

// A discount within -0.01 to 0.01 makes no rows.
bool skonto_buchen(double skonto);

// Standard account of the discount on a payment received by the receipt's
// tax status, and on a payment made by the purchase operation's LSteuer.
// Statuses without an account of their own use the domestic one, so no
// account carries over from the document before.
int skontokonto_eingang(int steuerstatus);
int skontokonto_ausgang(int lsteuer);

// Whether a payment received (VKZST.Art) or made (EKZ.Art) is booked, by its
// kind and its batch number Exported; and its bank account as standard
// account number. No account (credit cards, a batch number of a length that
// names no run) means the payment is not booked and stays bookable.
bool eingang_buchbar(int art, std::string_view exported);
std::optional<int> bankkonto_eingang(int art, std::string_view exported, bool erste_bank);
bool ausgang_buchbar(int art, std::string_view exported);
std::optional<int> bankkonto_ausgang(int art);

// The row of a taxable fee (Geb_stpfl) of a receipt. The fee is a gross
// amount; the VAT amount stays 0.
struct gebuehr {
  int std_konto = 0;
  int schl1 = 0;
  double satz = 0;
  double netto = 0;
  double brutto = 0;
};
gebuehr steuerpflichtige_gebuehr(double betrag, int steuerstatus, double normalsatz);

// Under "Einnahmen / Ausgaben" a payment comment starting "Bez " loses its
// first three characters.
std::string zahlungskommentar(std::string kommentar, methode m);

}  // namespace settings::buchung
