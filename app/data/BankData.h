#pragma once
// Bank data a bank accepts, checked in one place wherever it is entered and
// again before a payment file is written: the IBAN (its country's length,
// the mod-97 check digits over the whole number), the BIC (8 or 11
// characters of bank, country, location and branch) and the SEPA creditor
// identifier (mod-97 check digits over its national part and country).
// Each check answers with the German reason the value fails, shown to the
// user as it is, or an empty text when the value is sound.

#include <string>
#include <string_view>

namespace data {

// The longest IBAN any country has.
inline constexpr size_t longest_iban = 34;

// An IBAN, BIC or creditor identifier as entered, made into its stored
// form: blanks, tabs and no-break spaces removed, letters upper-cased.
std::string normalized_bank_id(std::string_view entered);

// The length of the IBANs of a country (two capitals); 0 for a country
// without IBANs.
size_t iban_length(std::string_view country);

// The checks take the stored form: a lower-case letter or a blank is a
// fault, never silently mended.
std::string iban_fault(std::string_view iban);
std::string bic_fault(std::string_view bic);
std::string creditor_id_fault(std::string_view id);

// Why an IBAN or BIC entered (normalised) is not taken: the German message
// naming the value, or empty when it is sound. The stored IBAN holds
// field_width characters; a country whose IBANs are longer is named.
std::string iban_entry_fault(std::string_view iban, size_t field_width);
std::string bic_entry_fault(std::string_view bic);

}  // namespace data
