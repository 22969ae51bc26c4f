/*
 * Translates between stored codes and German labels by linear search through the lists of the
 * header. label_of and code_of do the general work, and the entry functions add what an unknown
 * text means for their field: a fallback code or nothing.
 */
#include "app/data/FieldCodes.h"

namespace data {

namespace {

// One row covers the salutations from first to last, both included; together the rows cover 0 to 7
// without gaps.
struct salutation_captions {
  int first;
  int last;
  name_captions captions;
};
constexpr salutation_captions captions_by_salutation[] = {
    {0, 1, {"Firma", ""}},
    {2, 4, {"Nachname", "Vorname"}},
    {5, 5, {"1.Name (N;V)", "2.Name (N;V)"}},
    {6, 6, {"Nachname", "Vornamen (V;V)"}},
    {7, 7, {"Name Frau (N;V)", "Name Mann (N;V)"}}};

}  // namespace

std::string label_of(std::span<const code_label> list, int code) {
  for (const code_label& entry : list)
    if (entry.code == code) return std::string(entry.label);
  return std::string();
}

std::optional<int> code_of(std::span<const code_label> list, std::string_view label) {
  for (const code_label& entry : list)
    if (entry.label == label) return entry.code;
  return std::nullopt;
}

std::optional<int> party_kind_entry(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Works because the labels start with different letters; a new kind needs a non-empty label with
  // its own first letter. Case matters: "k" finds nothing.
  for (const code_label& entry : party_kinds)
    if (entry.label.front() == text.front()) return entry.code;
  return std::nullopt;
}

int salutation_entry(std::string_view text) { return code_of(salutations, text).value_or(0); }

int party_state_entry(std::string_view text) {
  return code_of(party_states, text).value_or(party_state_unknown_entry);
}

int address_kind_entry(std::string_view text) { return code_of(address_kinds, text).value_or(0); }

std::optional<int> mandate_kind_entry(std::string_view text) { return code_of(mandate_kinds, text); }

bool done_entry(std::string_view text) { return !text.empty() && (text.front() == 'J' || text.front() == 'j'); }

// Only the remainder selects the label: 10 leaves 2, "Liefersperre".
std::string conditions_text(int value) { return label_of(conditions, value % conditions_modulus); }

std::optional<int> conditions_entry(int value, std::string_view text) {
  const std::optional<int> code = code_of(conditions, text);
  if (!code) return std::nullopt;
  // Integer division clears the lower part and keeps the rest: 10 with "Vorauszahlung" becomes 8 +
  // 1 = 9.
  return value / conditions_modulus * conditions_modulus + *code;
}

std::optional<name_captions> name_captions_of(int anrede) {
  for (const salutation_captions& entry : captions_by_salutation)
    if (anrede >= entry.first && anrede <= entry.last) return entry.captions;
  return std::nullopt;
}

}  // namespace data
