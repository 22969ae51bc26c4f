#pragma once
// The coded fields of payments received, due outgoing payments, dunning
// rows, countries and mail text blocks, and the German texts they are
// shown and entered by. Each list is one format.

#include <optional>
#include <string>
#include <string_view>

#include "app/data/FieldCodes.h"

namespace data {

// VKZST.Art: 1 and 2 show the names of the company's two banks, the
// other codes these labels.
inline constexpr int first_bank_payment = 1;
inline constexpr int second_bank_payment = 2;
inline constexpr code_label payment_kinds[] = {
    {3, "Kasse"}, {4, "Scheck"}, {5, "Lastschrift"}, {6, "Verrechnung"}, {7, "Kreditkarte"}};
// The settings holding the two bank names.
inline constexpr int first_bank_name_setting = 12;
inline constexpr int second_bank_name_setting = 17;

// DZL.Art, shown only: a transfer or cheque from one of the two banks.
struct due_payment_kind {
  int code;
  std::string_view prefix;
  // 1 or 2: the bank whose name follows.
  int bank;
};
inline constexpr due_payment_kind due_payment_kinds[] = {
    {1, "Überw. ", 1}, {2, "Scheck ", 1}, {3, "Überw. ", 2}, {4, "Scheck ", 2}};

// MAHN.Mahnart, shown only: payment reminder, first and second dunning,
// court order.
inline constexpr code_label dunning_stages[] = {{1, "E"}, {2, "1M"}, {3, "2M"}, {4, "MB"}};

// IL.STATUS; entered by the first character, anything else is abroad.
inline constexpr code_label country_states[] = {{0, "Inland"}, {1, "EU"}, {2, "Ausland"}};

// ITXT.Name: the mail text blocks are stored as "ZR45V2(01)" to
// "ZR45V2(14)" and shown by these labels, in number order.
inline constexpr std::string_view mail_block_prefix = "ZR45V2(";
inline constexpr std::string_view mail_block_labels[] = {"Brief als PDF-Anhang",
                                                         "Zahlungserinnerung als PDF-Anhang",
                                                         "1. Mahnung als PDF-Anhang",
                                                         "2. Mahnung als PDF-Anhang",
                                                         "Angebot als PDF-Anhang",
                                                         "Auftragsbestätigung als PDF-Anhang",
                                                         "Versandmitteilung als PDF-Anhang",
                                                         "Lieferschein als PDF-Anhang",
                                                         "Rechnung als PDF-Anhang",
                                                         "Rechnung und Lieferschein als PDF-Anhang",
                                                         "Bestellung als PDF-Anhang",
                                                         "Eingangsbestätigung als PDF-Anhang",
                                                         "Gutschrift als PDF-Anhang",
                                                         "Preisliste als PDF-Anhang"};

// VKZST.Art shown with the current bank names; nothing for another code.
std::string payment_kind_text(int code, std::string_view bank1, std::string_view bank2);
// The code of a bank name or label; nothing for another text (also an
// empty one, even while a bank has no name).
std::optional<int> payment_kind_entry(std::string_view text, std::string_view bank1, std::string_view bank2);
// DZL.Art shown with the current bank names; nothing for another code.
std::string due_payment_kind_text(int code, std::string_view bank1, std::string_view bank2);
int country_state_entry(std::string_view text);
// A stored text-block name as shown, and an entered text as stored.
std::string mail_block_text(std::string_view name);
std::string mail_block_entry(std::string_view text);

}  // namespace data
