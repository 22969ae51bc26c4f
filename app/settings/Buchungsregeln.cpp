/*
 * Picks accounts, tax keys and amounts for booking rows and sums the rows of one voucher. The
 * account choices depend on their arguments alone, while beleg holds state: addTMP_DPN fills it,
 * leeren empties it, and ohne_konto then tells what lacked an account. A payment needs both a yes
 * from its bookable test and a bank account, since some kinds pass the first and get nothing from
 * the second.
 */
#include "app/settings/Buchungsregeln.h"

#include <cmath>

#include "app/data/D1_.h"

namespace settings::buchung {

namespace {
constexpr int kBitIst = 1;
constexpr int kBitEinnahmenAusgaben = 2;
constexpr double kSkontoGrenze = 0.01;
constexpr std::string_view kBez = "Bez ";
// Lengths of Exported that name a cheque or DTAUS run, and a SEPA run.
constexpr size_t kLaufKurz = 8;
constexpr size_t kLaufSepa = 10;
}  // namespace

methode methode_aus(int art) {
  if (art & kBitIst) return methode::ist;
  if (art & kBitEinnahmenAusgaben) return methode::einnahmen_ausgaben;
  return methode::soll;
}

void beleg::addTMP_DPN(int soll, int haben, const std::string& kaks, double satz, int schl1, double netto,
                       double brutto, double ust) {
  if (netto == 0) return;
  // try_emplace leaves an existing row as it is, so repeated calls with the same key add up: 100
  // and then -50 give 150, not 50.
  zeile& z = zeilen_.try_emplace({soll, haben, kaks, satz, schl1}, zeile{soll, haben, kaks, satz, schl1}).first->second;
  z.netto += std::fabs(netto);
  z.brutto += std::fabs(brutto);
  z.ust += std::fabs(ust);
}

std::vector<zeile> beleg::leeren() {
  std::vector<zeile> out;
  // Cleared first, so ohne_konto_ covers just this flush and not the vouchers before it.
  ohne_konto_.clear();
  for (auto& [key, z] : zeilen_) {
    if (z.soll != 0 && z.haben != 0 && z.netto != 0)
      out.push_back(std::move(z));
    else if (z.netto != 0)
      ohne_konto_.push_back(std::move(z));
  }
  zeilen_.clear();
  return out;
}

std::string kaks(int erfolgsart, std::string_view kostenstelle) {
  std::string ziffern = nurziffern(kostenstelle);
  if (ziffern.empty()) ziffern = "0";
  return "A" + std::to_string(erfolgsart) + "S" + ziffern;
}

std::string zahlungsziel_zusatz(TDateTime datum, TDateTime faellig, int konditionen) {
  // Integer division drops the low three bits: 112 gives 14 and so " Z14", while 0 to 7 give no
  // suffix.
  const int ziel = konditionen / 8;
  if (faellig != datum || ziel <= 0) return {};
  return " Z" + std::to_string(ziel);
}

bool skonto_buchen(double skonto) { return std::fabs(skonto) > kSkontoGrenze; }

int skontokonto_eingang(int steuerstatus) {
  switch (steuerstatus) {
    case 1: return 73;
    case 2: return 72;
    case 3: return 74;
    default: return 71;
  }
}

int skontokonto_ausgang(int lsteuer) {
  switch (lsteuer) {
    case 1:
    case 2: return 82;
    case 3: return 83;
    default: return 81;
  }
}

bool eingang_buchbar(int art, std::string_view exported) {
  switch (art) {
    case 1: case 2: case 3: case 6: return true;
    case 4: case 5: case 7: return exported.size() > 7;
    default: return false;
  }
}

std::optional<int> bankkonto_eingang(int art, std::string_view exported, bool erste_bank) {
  switch (art) {
    case 1: return 110;
    case 2: return 120;
    case 3: return 100;
    // eingang_buchbar lets through a number of 8 or more characters, but here just the exact
    // length yields an account; 9 characters pass there and still end without one.
    case 4:
      if (exported.size() == kLaufKurz) return erste_bank ? 111 : 121;
      return std::nullopt;
    case 5:
      if (exported.size() == kLaufKurz || exported.size() == kLaufSepa) return erste_bank ? 112 : 122;
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool ausgang_buchbar(int art, std::string_view exported) {
  switch (art) {
    case 2: case 3: case 6: case 7: return exported.size() > 7;
    case 1: case 4: case 8: case 9: case 10: return true;
    default: return false;
  }
}

std::optional<int> bankkonto_ausgang(int art) {
  switch (art) {
    case 1: return 100;
    case 2: case 3: case 4: return 110;
    case 6: case 7: case 8: return 120;
    default: return std::nullopt;
  }
}

gebuehr steuerpflichtige_gebuehr(double betrag, int steuerstatus, double normalsatz) {
  gebuehr g;
  switch (steuerstatus) {
    case 1: g.std_konto = 53; g.schl1 = kSchlUStAutomatik; break;
    case 2: g.std_konto = 52; g.schl1 = kSchlEULieferung; break;
    case 3: g.std_konto = 54; g.schl1 = kSchlExport; break;
    default: g.std_konto = 51; g.schl1 = kSchlUStAutomatik; break;
  }
  // Other statuses get rate 0, so net equals the unsigned gross. With a rate of 0.19, a fee of
  // 11.90 gives net 10.00; the rate is a fraction, not a percentage.
  const bool mit_satz = steuerstatus == 0 || steuerstatus == 1 || steuerstatus == 4 || steuerstatus == 5;
  g.satz = mit_satz ? normalsatz : 0;
  g.brutto = betrag;
  g.netto = std::fabs(betrag) / (1 + g.satz);
  return g;
}

std::string zahlungskommentar(std::string kommentar, methode m) {
  // Three characters go, not four, so the blank stays: "Bez 12" becomes " 12".
  if (m == methode::einnahmen_ausgaben && kommentar.starts_with(kBez)) kommentar.erase(0, 3);
  return kommentar;
}

}  // namespace settings::buchung
