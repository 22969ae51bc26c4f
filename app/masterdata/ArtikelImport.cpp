/*
 * Creates one article from one record of an import file. artikel_pruefen tells beforehand whether
 * a record is usable; artikel_einlesen then picks a number, posts the master row, has the
 * dependent rows brought up to date and fills in the single article's figures, all in one
 * transaction. Unusable numeric input falls back to a default and does not stop the import. The
 * caller keeps one nummernkreis for the whole run, so made-up numbers continue from record to
 * record.
 */
#include "app/masterdata/ArtikelImport.h"

#include <cstdio>
#include <limits>
#include <string>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/masterdata/Zeichenverlust.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace masterdata::artikelimport {
namespace {

constexpr int nummer_breite = 20;
constexpr const char* ohne_nummer = "AAA";
constexpr const char* einzelartikel = "*0000*0000";
constexpr const char* trenner = " / ";
constexpr int max_warengruppe = 32000, max_steuerschluessel = 5, max_bilanzkonto = 999999;
constexpr int standard_steuerschluessel = 1;
// The standard accounts a new master takes: balance sheet, then purchase
// and sales accounts in field order.
constexpr int standard_bilanzkonto = 1;
// The second values are arguments for getstandardkonto, which supplies the account; they are not
// account numbers themselves.
constexpr std::pair<const char*, int> standard_konten[] = {
    {"EKkto_inland", 11}, {"EKkto_eu", 12},  {"EKkto_ausland", 13}, {"EKkto_veraenderungen", 2},
    {"VKkto_inland", 21}, {"VKkto_eu1", 22}, {"VKkto_eu2", 23},     {"VKkto_ausland", 24}};
// Texts are cut to their field widths.
constexpr int breite_bezeichnung = 80, breite_matchcode = 30, breite_liefereinheit = 10, breite_barcode = 20;

std::string cut(std::string_view text, int width) { return rtl::utf8_copy(text, 1, width); }

// The integer of a value within [low, high]; fallback otherwise.
int ganzzahl(std::string_view text, int low, int high, int fallback) {
  int value = 0;
  // A value out of range is replaced by the fallback, not clamped: tax key "9" becomes 1, the same
  // as an empty or unreadable one.
  if (!TryStrToInt(text, value) || value < low || value > high) return fallback;
  return value;
}

// A hit also moves the cursor of AST to the row found.
bool vorhanden(TC1& c1, const std::string& nummer) { return c1.AST.Locate("Artikelnummer", TVariant(nummer), {}); }

// Reads a record by target instead of by column. It holds references only, so the fields and
// connections must outlive it.
class zeile {
 public:
  zeile(const std::vector<std::string>& felder, const verbindungen& spalten) : felder_(felder), spalten_(spalten) {}
  // An unconnected target, or a column the record does not have, is empty.
  std::string operator[](ziel target) const {
    const auto column = spalten_.find(target);
    if (column == spalten_.end() || column->second < 1 || static_cast<size_t>(column->second) > felder_.size())
      return std::string();
    // Columns count from 1, so column 3 is felder_[2].
    return felder_[static_cast<size_t>(column->second) - 1];
  }

 private:
  const std::vector<std::string>& felder_;
  const verbindungen& spalten_;
};

// Drops half-finished rows after a failure, so that the next record does not meet a table still in
// edit or insert state. AV1 and AV2 are covered too, although artikel_einlesen does not edit them
// itself.
void cancel_pending(TC1& c1) {
  for (TDataSet* table : {static_cast<TDataSet*>(&c1.AST), static_cast<TDataSet*>(&c1.AEI),
                          static_cast<TDataSet*>(&c1.AV1), static_cast<TDataSet*>(&c1.AV2)})
    if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
}

}  // namespace

double zstr(std::string_view text) {
  const char decimal = rtl::format_settings().DecimalSeparator;
  std::string s(text);
  // Only the last point is turned into the separator. With "," as separator, "EUR 1 200.50"
  // becomes "EUR 1 200,50", is stripped to "1200,50" and gives 1200.5.
  if (const size_t point = s.rfind('.'); point != std::string::npos) s[point] = decimal;
  std::string kept;
  for (const char c : s)
    if ((c >= '0' && c <= '9') || c == '-' || c == decimal) kept += c;
  double value = 0;
  if (kept.empty() || !TryStrToFloat(kept, value)) return 0;
  return value;
}

std::string nnstr(int n) {
  char digits[16];
  // Six digits are a minimum, so 42 gives "000042" and 1234567 keeps all seven. The buffer holds
  // any 32-bit int.
  std::snprintf(digits, sizeof digits, "%06d", n);
  return digits;
}

std::string freie_nummer(TC1& c1, std::string_view gewuenscht, nummernkreis& kreis) {
  if (gewuenscht.empty()) {
    for (;;) {
      // The counter advances before use, so the first try is "AAA000001". As it lives in kreis,
      // later records do not test the same values again.
      const std::string nummer = ohne_nummer + nnstr(++kreis.zaehler);
      if (!vorhanden(c1, nummer)) return nummer;
    }
  }
  const std::string eigene = cut(gewuenscht, nummer_breite);
  if (!vorhanden(c1, eigene)) return eigene;
  for (int k = 1;; ++k) {
    const std::string suffix = IntToStr(k);
    // The suffix replaces the end only where space is short: a taken "4711" becomes "47111", while
    // a taken number of 20 characters keeps 19 before "1" and 18 before "10".
    const std::string nummer = cut(eigene, nummer_breite - static_cast<int>(suffix.size())) + suffix;
    if (!vorhanden(c1, nummer)) return nummer;
  }
}

std::optional<std::string> artikel_pruefen(const std::vector<std::string>& felder, const verbindungen& spalten) {
  const zeile z(felder, spalten);
  for (const auto& connection : spalten) {
    const int target = connection.first;
    // The range test guards the index into ziele. The map is sorted by target, so the lowest
    // affected target is the one reported.
    if (target >= artikelnummer && target <= bilanzkonto &&
        z[static_cast<ziel>(target)].find_first_of("\r\n") != std::string::npos)
      return std::string("Zeilenumbruch in ") + ziele[target - 1];
  }
  return std::nullopt;
}

// The number is chosen inside the transaction, just before the row is appended. kreis is not part
// of the transaction, so counter values used by a failed record are not tried again.
std::string artikel_einlesen(TC1& c1, const std::vector<std::string>& felder, const verbindungen& spalten,
                             nummernkreis& kreis, std::string* verlust) {
  const zeile z(felder, spalten);
  std::string waehrung;
  const double faktor = c1.wf(0, waehrung);
  // File prices are divided by the factor from wf: with a factor of 2, "10,00" is stored as 5. A
  // factor of 0 gives 0 and avoids the division. Stock quantities go through zstr alone.
  auto betrag = [faktor](const std::string& text) { return faktor != 0 ? zstr(text) / faktor : 0.0; };

  data::write_transaction transaction(c1.transaction_database());
  geschriebene_texte texte;
  try {
    const std::string nummer = freie_nummer(c1, z[artikelnummer], kreis);
    const std::string name = z[bezeichnung];
    TVDRTable& ast = c1.AST;
    ast.Append();
    ast.FieldByName("TRENNER").SetAsString(trenner);
    texte.setze(ast.FieldByName("Artikelnummer"), nummer);
    ast.FieldByName("Warengruppe").SetAsInteger(ganzzahl(z[warengruppe], 0, max_warengruppe, 0));
    texte.setze(ast.FieldByName("Kurzbezeichnung"), cut(name, breite_bezeichnung));
    texte.setze(ast.FieldByName("Matchcode"), cut(upstr(name), breite_matchcode));
    ast.FieldByName("VKPreis").SetAsFloat(betrag(z[vk_netto]));
    texte.setze(ast.FieldByName("Liefereinheit"), cut(z[liefereinheit], breite_liefereinheit));
    ast.FieldByName("Steuersatz")
        .SetAsInteger(ganzzahl(z[steuerschluessel], 0, max_steuerschluessel, standard_steuerschluessel));
    ast.FieldByName("Bilanzkonto")
        .SetAsInteger(ganzzahl(z[bilanzkonto], 0, max_bilanzkonto, c1.getstandardkonto(standard_bilanzkonto)));
    for (const auto& [field, konto] : standard_konten) ast.FieldByName(field).SetAsInteger(c1.getstandardkonto(konto));
    ast.Post();

    // Needs the master row posted above, since it is given only the number. The lookup in AEI that
    // follows counts on its result.
    c1.ArtikelAktualisiere(nummer);

    TVDRTable& aei = c1.AEI;
    // The single article's key is the number plus the fixed ending, for example "4711*0000*0000".
    if (aei.Locate("Artikelstamm;Artikelnummer", TVariant::ArrayOf({TVariant(nummer), TVariant(nummer + einzelartikel)}), {})) {
      aei.Edit();
      texte.setze(aei.FieldByName("Barcode"), cut(z[barcode], breite_barcode));
      aei.FieldByName("Bestand").SetAsFloat(zstr(z[bestand]));
      aei.FieldByName("Mindestbestand").SetAsFloat(zstr(z[mindestbestand]));
      aei.FieldByName("EKMittel").SetAsFloat(betrag(z[ek_mittel]));
      for (auto [target, field] : {std::pair{gewicht, "Gramm"}, std::pair{laenge, "MmL"}, std::pair{breite, "MmB"},
                                   std::pair{hoehe, "MmH"}})
        aei.FieldByName(field).SetAsInteger(ganzzahl(z[target], 0, std::numeric_limits<int>::max(), 0));
      aei.Post();
    }
    transaction.commit();
    // Set only after the commit, so a failed record leaves the caller's string untouched.
    if (verlust != nullptr) *verlust = texte.verlust();
    return nummer;
  } catch (...) {
    // Runs before the transaction object is destroyed, so the pending rows are dropped while it
    // still exists.
    cancel_pending(c1);
    throw;
  }
}

}  // namespace masterdata::artikelimport
