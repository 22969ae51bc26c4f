/*
 * Derives party values from plain arguments: a starting interest, a list name, a mandate
 * reference, the check of an entered one, and a phone label. No state is kept, so callers supply
 * counts such as n and rows_before.
 */
#include "app/data/PartyRules.h"

#include "platform/rtl/Format.h"

namespace data {

namespace {

constexpr double highest_interest = 0.9;
constexpr const char* phone_labels[] = {"Telefon", "Telefax"};

}  // namespace

double interest_from_setting(std::string_view text) {
  double value = 0;
  // The text "5" parses but exceeds 0.9, so it gives 0.05.
  if (!TryStrToFloat(text, value) || value > highest_interest) return default_interest;
  return value;
}

std::optional<std::string> party_list_name(int anrede, const std::string& name1, const std::string& name2) {
  switch (anrede) {
    case 2: case 3: case 4: case 6: return name1 + ", " + name2;
    case 0: case 1: case 5: case 7: return name1 + " " + name2;
    default: return std::nullopt;
  }
}

std::string new_mandate_reference(TDateTime day, int nr, int n) {
  // X and N keep the numbers apart: row 1 with n 12 ends in X1N12, row 11 with n 2 in X11N2.
  const std::string first = FormatDateTime("yyyymmdd", day) + "X" + IntToStr(nr);
  return n <= 1 ? first : first + "N" + IntToStr(n);
}

std::string mandate_reference_fault(std::string_view reference) {
  for (const char c : reference) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
    return "Die Mandatsreferenz " + std::string(reference) +
           " darf nur Buchstaben A bis Z und Ziffern enthalten (ohne Umlaute, Leer- und Sonderzeichen), weil die "
           "Lastschriftdatei alle anderen Zeichen weglässt.";
  }
  // Only ASCII letters and digits get this far, so the byte count equals the character count. An
  // empty reference passes both checks.
  if (reference.size() > longest_mandate_reference)
    return "Die Mandatsreferenz " + std::string(reference) + " ist länger als 35 Zeichen.";
  return {};
}

std::optional<std::string> phone_label(int rows_before) {
  if (rows_before < 0 || rows_before >= static_cast<int>(std::size(phone_labels))) return std::nullopt;
  return std::string(phone_labels[rows_before]);
}

}  // namespace data
