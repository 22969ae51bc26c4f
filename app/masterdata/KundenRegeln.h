#pragma once
// Rules of the customer/supplier form that need no window: the standard
// matchcode and when a typed one deviates from it, the payment target
// packed into KK.Konditionen, the account and bank code read from a German
// IBAN, a bank row's derived values following its account and bank code,
// and the header sections scaled to their controls.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace masterdata {

// The matchcode a party gets from its names: the first 30 characters of
// Name1, two blanks and Name2, upper-cased with umlauts expanded, no longer
// than the field and without trailing blanks.
inline constexpr int matchcode_width = 30;
std::string standard_matchcode(std::string_view name1, std::string_view name2);
// A matchcode typed by hand: neither the standard, nor "NEU", nor empty.
bool matchcode_deviates(std::string_view matchcode, std::string_view name1, std::string_view name2);

// KK.Konditionen keeps the lock kind in its value modulo 8 and the payment
// target in days above it. The target is held to 0 to 365 days, so that
// the small integer never overflows.
inline constexpr int highest_payment_target = 365;
int payment_target_of(int konditionen);
int with_payment_target(int konditionen, int days);
// The typed text of the target edit as days: 0 when it is no number.
int typed_payment_target(std::string_view text);

// The copies a letter from a note may be printed in.
inline constexpr int highest_copies = 10;
// KNOT.Positionen of a note whose letter carries stamp and signature.
inline constexpr int stamp_positions = 1024;

// Account number (characters 13 to 22) and bank code (5 to 12) of a German
// IBAN of 22 characters; nothing for another length or country.
struct iban_parts {
  std::string konto;
  std::string blz;
};
bool is_german_iban(std::string_view iban);
std::optional<iban_parts> split_german_iban(std::string_view iban);

// What a bank row holds of account and bank, and the company's bank
// directory that derives IBAN, BIC and bank name from account and code.
struct bank_row {
  std::string konto, blz, iban, bic, bankname;
  bool operator==(const bank_row&) const = default;
};
struct bank_lookups {
  std::function<std::string(const std::string& blz, const std::string& konto)> iban;
  std::function<std::string(const std::string& blz)> bic;
  std::function<std::string(const std::string& blz)> bankname;
};
// The row once its account or bank code changed from before to now: with
// an account and a bank code of 8 characters, IBAN, BIC and bank name that
// are empty or were derived from the values before are derived from the
// new ones; what was typed otherwise stays.
bank_row derived_bank_row(const bank_row& before, bank_row now, const bank_lookups& lookups);
// Why the row's German IBAN of 22 characters does not hold its bank code
// or account: the German message naming both; empty when they agree or
// there is nothing to compare.
std::string iban_disagreement(const bank_row& row);

// Why the party may not be deleted: the German message naming what still
// refers to its number (documents, returns, payments, dunning items) and a
// balance not settled; empty when it may go.
std::string loeschsperre(int nr, const std::string& bezeichnung, double saldo);

// The caption of the mandate-letter button for a mandate of kind art:
// "Mandatserteil." for a usable kind not yet signed, "Umst.mitteilung" for
// a carried-on old authorisation; nothing when the button is hidden.
inline constexpr const char* kMandatserteilung = "Mandatserteil.";
inline constexpr const char* kUmstellung = "Umst.mitteilung";
std::optional<std::string> mandate_letter_caption(int art, bool signed_mandate);

// The PDF of a note's letter: party number, " - ", the subject made
// file-safe (no folder separators, no control characters), so that the
// file stays in the PDF folder.
std::string pdf_name(int nr, std::string_view betreff);
// A value for a mail header: line breaks and other control characters
// become blanks.
std::string header_value(std::string_view value);

// Section widths of a header over controls of the given widths, scaled in
// proportion to fill width less the scroll bar; the last section takes the
// remainder.
inline constexpr int default_scroll_bar_width = 17;
std::vector<int> scaled_sections(const std::vector<int>& control_widths, int header_width, int scroll_bar_width);

}  // namespace masterdata
