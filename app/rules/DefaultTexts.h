#pragma once
// The text blocks and the payment term a company gets when it lacks them:
// the accompanying e-mail pages of the document kinds, the withdrawal
// notice, and the direct-debit texts after the change-over to SEPA. The
// long texts are resource files of texts/, compiled in.

#include <string>
#include <string_view>

namespace rules {

// The bytes of a resource file of texts/ by its name; empty when unknown.
std::string_view text_resource(std::string_view file_name);

// A text block of ITXT as it is appended; the language texts stay empty.
struct default_block {
  std::string name;
  std::string verwendung;
  std::string text;
};

// The accompanying e-mail pages "ZR45V2(01)" to "ZR45V2(14)".
constexpr int first_mail_block = 1;
constexpr int last_mail_block = 14;
// Blocks 01 to 13 came together and are appended together; 14 came later
// and is appended on its own.
constexpr int last_mail_block_of_first_set = 13;
std::string mail_block_name(int number);
default_block mail_block(int number);

inline constexpr const char* withdrawal_block_name = "Widerrufsbelehrung";
inline constexpr const char* withdrawal_usage = "*35*";
default_block withdrawal_block();

// The returned-direct-debit letter, rewritten for SEPA.
inline constexpr const char* returned_debit_block_name = "Lastschriftretoure";
inline constexpr const char* sepa_returned_debit_text =
    "ANREDE\r\n\r\n"
    "leider wurde unsere w/ Rechnung Nr. RECHNUNGSNUMMER vom RECHNUNGSDATUM auf das Konto KUNDEBANK gezogene "
    "SEPA-Lastschrift mit der Mandatsreferenz MANDAT von der Bank nicht eingelöst. Wir bitten Sie deshalb, den "
    "Rechnungsbetrag in Höhe von MAHNBETRAG und die uns belasteten Retourengebühren in Höhe von RETOURENGEBUEHR "
    "(insgesamt MAHNSUMME) schnellstmöglich auf unser unten angegebenes Konto zu überweisen.\r\n";

// Payment term 4, the direct debit, after the change-over to SEPA.
constexpr int sepa_payment_term = 4;
inline constexpr const char* sepa_term_name = "SEPA-Lastschrift";
inline constexpr const char* sepa_term_text =
    "Der Rechnungsbetrag wird frühestens am SEPADATUM vom Konto IBAN KUNDEIBAN abgebucht. Ihr SEPA-Mandat MANDAT vom "
    "MANDATDATUM liegt uns vor. Unsere Gläubiger-Identifikationsnummer lautet GLID.";
inline constexpr const char* sepa_term_text2 = "Den Rechnungsbetrag erheben Sie bitte per SEPA-Lastschrift.";

}  // namespace rules
