/*
 * Translates stored codes and names into the German texts shown for them, and back where a field
 * can be entered. The caller passes in the current bank names, while the fixed labels come from
 * constant lists.
 */
#include "app/data/PaymentCodes.h"

#include <iterator>

namespace data {

namespace {

// Taken from the label list, where a block's number minus one is its label's index: "ZR45V2(03)"
// shows "1. Mahnung als PDF-Anhang".
constexpr int mail_block_count = static_cast<int>(std::size(mail_block_labels));

// Two digits: "ZR45V2(01)".
std::string mail_block_name(int number) {
  return std::string(mail_block_prefix) + (number < 10 ? "0" : "") + std::to_string(number) + ")";
}

}  // namespace

std::string payment_kind_text(int code, std::string_view bank1, std::string_view bank2) {
  if (code == first_bank_payment) return std::string(bank1);
  if (code == second_bank_payment) return std::string(bank2);
  return label_of(payment_kinds, code);
}

std::optional<int> payment_kind_entry(std::string_view text, std::string_view bank1, std::string_view bank2) {
  // Must come before the comparisons, or an empty text would match a bank without a name.
  if (text.empty()) return std::nullopt;
  if (text == bank1) return first_bank_payment;
  if (text == bank2) return second_bank_payment;
  return code_of(payment_kinds, text);
}

std::string due_payment_kind_text(int code, std::string_view bank1, std::string_view bank2) {
  // Code 3 gives "Überw. " followed by the second bank's name.
  for (const due_payment_kind& kind : due_payment_kinds)
    if (kind.code == code) return std::string(kind.prefix) + std::string(kind.bank == 1 ? bank1 : bank2);
  return std::string();
}

int country_state_entry(std::string_view text) {
  // An empty text ends up as 2, like any other first character.
  const char first = text.empty() ? '\0' : text.front();
  if (first == 'I' || first == 'i') return 0;
  if (first == 'E' || first == 'e') return 1;
  return 2;
}

std::string mail_block_text(std::string_view name) {
  for (int number = 1; number <= mail_block_count; ++number)
    if (name == mail_block_name(number)) return std::string(mail_block_labels[number - 1]);
  return std::string(name);
}

std::string mail_block_entry(std::string_view text) {
  for (int number = 1; number <= mail_block_count; ++number)
    if (text == mail_block_labels[number - 1]) return mail_block_name(number);
  // A text that is no label is stored as entered, so a name outside the numbered blocks comes back
  // unchanged after being shown.
  return std::string(text);
}

}  // namespace data
