#pragma once
// Small rules of customers and suppliers that need no table: the default
// late-payment interest, the list name of a party, the reference of a new
// SEPA mandate and the labels of a party's first phone rows.

#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace data {

// The interest of a new party from its setting text: the parsed fraction,
// default_interest when the text is no number or above 0.9 (a percent
// figure typed as such).
inline constexpr double default_interest = 0.05;
double interest_from_setting(std::string_view text);

// The list name: "Name1, Name2" for persons, "Name1 Name2" for companies
// and couples; nothing for a salutation code outside 0 to 7.
std::optional<std::string> party_list_name(int anrede, const std::string& name1, const std::string& name2);

// The reference of a mandate made on day for bank row nr: "20240305X17";
// the n-th (from 2) of that day and row "20240305X17N2", so that each
// reference names one mandate.
std::string new_mandate_reference(TDateTime day, int nr, int n = 1);

// A mandate reference goes into the debit file with only its letters and
// digits and at most 35 of them: why one entered is refused (anything else
// in it, too long), or empty. So what is signed is what is sent. A mandate
// may wait for its reference (its letter says it follows), but no debit
// goes out under it meanwhile.
inline constexpr size_t longest_mandate_reference = 35;
std::string mandate_reference_fault(std::string_view reference);

// The tables whose rows name a party by its number: a party they name is
// not deleted, and its number is never given to a new party, so that no
// document, open item or payment passes to someone else.
struct party_reference {
  const char* table;
  const char* field;
  const char* label;  // German, plural
};
inline constexpr party_reference party_references[] = {
    {"vk", "kunde", "Verkaufsvorgänge"},        {"ek", "lieferant", "Einkaufsvorgänge"},
    {"vkret", "kunde", "Verkaufsretouren"},     {"ekret", "kunde", "Einkaufsretouren"},
    {"vkzst", "kunde", "Zahlungseingänge"},     {"ekz", "lieferant", "Lieferantenzahlungen"},
    {"mahn", "kunde", "Mahnposten"},
};

// The label of a party's phone row by how many it has already: the first
// "Telefon", the second "Telefax", later ones none.
std::optional<std::string> phone_label(int rows_before);

}  // namespace data
