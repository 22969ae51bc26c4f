#pragma once
// Plain rules of sales and purchase operations that need no table: the
// name lines a salutation makes, the article key an entered text stands
// for, the effective VAT codes of a position, the number of a temporary
// article, and the lock question a position's document flags ask.

#include <optional>
#include <string>
#include <string_view>

namespace data {

// The article key of a new position and of every position without article.
inline constexpr std::string_view no_article = "0*0000*0000";

// The two name lines of an operation's address from the party's
// salutation (KK.Anrede) and its two name fields.
struct name_lines {
  std::string line1;
  std::string line2;
};
name_lines operation_name_lines(int anrede, const std::string& name1, const std::string& name2);

// The article key "master*vvvv*wwww" an entered text stands for: read from
// its end, every character but 0 to 9 separates master, first and second
// variant; a variant that is no integer gives "0000".
std::string article_key_of_entry(std::string_view text);

// The VAT code whose rate a sales position's prices use: the position's
// code adjusted by the customer's tax status (VK.KSteuer).
int sales_price_code(int steuer, int ksteuer);
// The same on the purchase side from the supplier's tax status
// (EK.LSteuer): one variant for the list and net price, one for the
// discount.
int purchase_price_code(int steuer, int lsteuer);
int purchase_discount_code(int steuer, int lsteuer);

// The key of the temporary article numbered by a GETTEMP index: its
// digits, at least eight, split four and four behind master "0".
std::string temporary_article_key(int index);

// Document flags of a position (2 confirmed, 4 delivered, 8 invoiced):
// the question that asks whether its lock may be lifted; nothing without
// one of them.
std::optional<std::string_view> lock_question(int flags);

}  // namespace data
