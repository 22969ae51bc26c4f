/*
 * Computes the values and verdicts for a party's matchcode, payment target, bank row, mandate
 * letter, grid header and deletion, without touching any control. Results depend on the arguments
 * alone, except that the deletion check queries the company database itself; bank derivation gets
 * its lookups from the caller. The checks answer with an empty string or no value when there is
 * nothing to tell, so callers test for emptiness rather than for an error. The IBAN comparison
 * builds on the split of a German IBAN and stays silent wherever that split fails.
 */
#include "app/masterdata/KundenRegeln.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "app/data/BankData.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/PartyRules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "app/data/FieldCodes.h"
#include "platform/rtl/Strings.h"

namespace masterdata {
namespace {

constexpr std::string_view new_matchcode = "NEU";
constexpr std::string_view german_prefix = "DE";
constexpr size_t german_iban_length = 22;
constexpr size_t german_bank_code_length = 8;
constexpr size_t german_account_length = 10;

}  // namespace

std::string standard_matchcode(std::string_view name1, std::string_view name2) {
  const std::string joined = std::string(name1) + "  " + std::string(name2);
  // The second cut holds the width even if upper-casing changed the length. TrimRight drops the
  // two separating spaces when name2 is empty.
  return TrimRight(Copy(upstr(Copy(joined, 1, matchcode_width)), 1, matchcode_width));
}

bool matchcode_deviates(std::string_view matchcode, std::string_view name1, std::string_view name2) {
  // An empty matchcode or the placeholder counts as not deviating.
  return !matchcode.empty() && matchcode != new_matchcode && matchcode != standard_matchcode(name1, name2);
}

int payment_target_of(int konditionen) { return konditionen / data::conditions_modulus; }

// Replaces only the multiple of the modulus and keeps the remainder, which carries the other
// conditions: with modulus M, remainder 7 and 30 days the result is 7 + 30 * M. Days outside the
// range are clamped, so a negative entry becomes 0.
int with_payment_target(int konditionen, int days) {
  const int target = std::clamp(days, 0, highest_payment_target);
  return konditionen % data::conditions_modulus + target * data::conditions_modulus;
}

int typed_payment_target(std::string_view text) {
  const std::string trimmed = Trim(text);
  int days = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [ptr, error] = std::from_chars(trimmed.data(), end, days);
  // The whole text must be a number: "30 Tage", an empty text and an overflowing number all give
  // 0. A minus sign is accepted here.
  return error == std::errc() && ptr == end ? days : 0;
}

bool is_german_iban(std::string_view iban) { return iban.substr(0, german_prefix.size()) == german_prefix; }

std::optional<iban_parts> split_german_iban(std::string_view iban) {
  // The length must match exactly, so an IBAN grouped with spaces is not split. The check digits
  // at offsets 2 and 3 are not examined.
  if (!is_german_iban(iban) || iban.size() != german_iban_length) return std::nullopt;
  return iban_parts{std::string(iban.substr(12, 10)), std::string(iban.substr(4, 8))};
}

// Without an account and a bank code of full length nothing is derived and the row comes back
// unchanged. If the old pair was incomplete, only empty values are filled; a value that differs
// from the old derivation is taken as entered by hand and stays.
bank_row derived_bank_row(const bank_row& before, bank_row now, const bank_lookups& lookups) {
  if (now.konto.empty() || now.blz.size() != german_bank_code_length) return now;
  const bool old_code = !before.konto.empty() && before.blz.size() == german_bank_code_length;
  // A value is the old one's derivation when it equals what the old
  // account and code give; an empty one is always filled.
  auto follow = [&](std::string& value, const std::string& was, const std::string& becomes) {
    if (value.empty() || (old_code && value == was)) value = becomes;
  };
  follow(now.iban, old_code ? lookups.iban(before.blz, before.konto) : std::string(), lookups.iban(now.blz, now.konto));
  follow(now.bic, old_code ? lookups.bic(before.blz) : std::string(), lookups.bic(now.blz));
  follow(now.bankname, old_code ? lookups.bankname(before.blz) : std::string(), lookups.bankname(now.blz));
  return now;
}

std::string iban_disagreement(const bank_row& row) {
  const std::optional<iban_parts> parts = split_german_iban(row.iban);
  if (!parts) return {};
  std::vector<std::string> faults;
  if (!row.blz.empty() && row.blz != parts->blz)
    faults.push_back("zur Bankleitzahl " + row.blz + " (sie enthält die Bankleitzahl " + parts->blz + ")");
  // The IBAN holds the account with leading zeros to 10 digits.
  const size_t zeros = german_account_length - std::min(german_account_length, row.konto.size());
  const std::string konto = std::string(zeros, '0') + row.konto;
  if (!row.konto.empty() && konto != parts->konto)
    faults.push_back("zum Konto " + row.konto + " (sie enthält das Konto " + parts->konto + ")");
  if (faults.empty()) return {};
  std::string text =
      "IBAN und Bankverbindung passen nicht zusammen: Die IBAN " + row.iban + " passt nicht " + faults[0];
  if (faults.size() > 1) text += " und nicht " + faults[1];
  return text + ". Bitte prüfen Sie IBAN, Bankleitzahl und Konto.";
}

std::optional<std::string> mandate_letter_caption(int art, bool signed_mandate) {
  constexpr int unsigned_kinds[] = {1, 3, 4, 11, 13, 14};
  constexpr int carried_on_kind = 5;
  // This kind gets its letter whether signed or not, so it is tested before the signature matters.
  if (art == carried_on_kind) return kUmstellung;
  if (!signed_mandate && std::find(std::begin(unsigned_kinds), std::end(unsigned_kinds), art) != std::end(unsigned_kinds))
    return kMandatserteilung;
  return std::nullopt;
}

std::vector<int> scaled_sections(const std::vector<int>& control_widths, int header_width, int scroll_bar_width) {
  std::vector<int> sections(control_widths.size(), 0);
  if (sections.empty()) return sections;
  const int available = std::max(0, header_width - scroll_bar_width);
  const long total = std::accumulate(control_widths.begin(), control_widths.end(), 0L);
  int used = 0;
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    sections[i] = total > 0 ? static_cast<int>(static_cast<long>(control_widths[i]) * available / total) : 0;
    used += sections[i];
  }
  // The last section takes what integer division left over: three equal widths in 100 pixels give
  // 33, 33 and 34. If all widths are 0, it takes everything.
  sections.back() = std::max(0, available - used);
  return sections;
}

// Blanks control characters, line breaks included, so the value stays on one line. The unsigned
// cast matters: with a signed char, the bytes of UTF-8 umlauts would be negative and be blanked
// too.
std::string header_value(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string pdf_name(int nr, std::string_view betreff) {
  return std::to_string(nr) + " - " + header_value(entferneUngueltigeZeichen(betreff));
}

// Collects every obstacle instead of stopping at the first, so the user sees them all in one
// message; an empty result means none was found.
std::string loeschsperre(int nr, const std::string& bezeichnung, double saldo) {
  std::string gruende;
  const auto dazu = [&gruende](const std::string& grund) { gruende += (gruende.empty() ? "" : ", ") + grund; };
  for (const data::party_reference& r : data::party_references) {
    const auto query = data::company_query(std::string("SELECT COUNT(*) FROM ") + r.table + " WHERE " + r.field +
                                           "=" + vdr::sql_integer_literal(nr));
    // COUNT(*) yields one row even when nothing matches, so the first field can be read without an
    // end-of-data test.
    query->Open();
    if (const int anzahl = query->Fields()[0].AsInteger(); anzahl > 0)
      dazu(std::string(r.label) + " (" + std::to_string(anzahl) + ")");
  }
  if (!gleich(saldo, 0)) dazu("einen Kontensaldo von " + formfloatA(saldo));
  if (gruende.empty()) return gruende;
  return "\"" + bezeichnung + "\" kann nicht gelöscht werden, denn zu der Nummer " + std::to_string(nr) +
         " gibt es noch " + gruende +
         ". Die Nummer bleibt belegt, damit nichts davon an einen anderen Kunden oder Lieferanten geht.";
}

}  // namespace masterdata
