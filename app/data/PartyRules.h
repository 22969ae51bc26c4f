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

// The reference of a mandate made on day for bank row nr:
// "20240305X17".
std::string new_mandate_reference(TDateTime day, int nr);

// The label of a party's phone row by how many it has already: the first
// "Telefon", the second "Telefax", later ones none.
std::optional<std::string> phone_label(int rows_before);

}  // namespace data
