/*
 * Works out names, keys, codes and questions for operations purely from the arguments, without
 * shared state. Entered article text is cut at its last non-digits and its variants are padded to
 * four digits; temporary articles get a key of the same form from an index. The VAT functions map
 * a position's code and the party's tax status to a code, and the lock question comes from a fixed
 * table.
 */
#include "app/data/OperationRules.h"

#include <charconv>

#include "app/data/D1_.h"

namespace data {

namespace {

constexpr std::string_view no_variant = "0000";
constexpr int variant_width = 4;
constexpr int temporary_digits = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A variant part: an integer text at least four digits wide, else "0000".
std::string variant_part(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse: an empty one, a stray character or a number too large for int gives
  // "0000".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::string(no_variant);
  std::string digits = std::to_string(value);
  // Pads but does not cut: "7" becomes "0007", "00012" becomes "0012", and "12345" keeps its five
  // digits.
  if (digits.size() < variant_width) digits.insert(0, variant_width - digits.size(), '0');
  return digits;
}

// Looks only at the characters in front of before, so passing the last separator's own index finds
// the one preceding it; before 0 gives npos.
std::string_view::size_type last_separator(std::string_view text, std::string_view::size_type before) {
  for (auto i = before; i > 0; --i)
    if (!is_digit(text[i - 1])) return i - 1;
  return std::string_view::npos;
}

struct lock_text {
  int flags;
  std::string_view question;
};
// Asked in this order; the first whose flags the position has exactly.
constexpr lock_text lock_questions[] = {
    {2 + 4 + 8,
     "Diese Position wurde dem Auftraggeber bereits bestätigt, geliefert und berechnet. Darum ist sie für "
     "Änderungen gesperrt. Wollen Sie die Sperre aufheben?"},
    {4 + 8,
     "Diese Position wurde dem Auftraggeber bereits geliefert und berechnet. Darum ist sie für Änderungen "
     "gesperrt. Wollen Sie die Sperre aufheben?"},
    {2 + 8,
     "Diese Position wurde dem Auftraggeber bereits bestätigt und berechnet. Darum ist sie für Änderungen "
     "gesperrt. Wollen Sie die Sperre aufheben?"},
    {8,
     "Diese Position wurde dem Auftraggeber bereits berechnet und ist darum für Änderungen gesperrt. Wollen Sie "
     "die Sperre aufheben?"},
    {2 + 4,
     "Diese Position wurde dem Auftraggeber bereits bestätigt und geliefert. Darum ist Sie für Änderungen "
     "gesperrt. Wollen Sie die Sperre aufheben?"},
    {4,
     "Diese Position wurde dem Auftraggeber bereits geliefert und ist darum für Änderungen gesperrt. Wollen Sie "
     "die Sperre aufheben?"},
    {2,
     "Diese Position wurde dem Auftraggeber bereits bestätigt und ist darum für Änderungen gesperrt. Wollen Sie "
     "die Sperre aufheben?"}};
constexpr int lock_flags = 2 + 4 + 8;

}  // namespace

name_lines operation_name_lines(int anrede, const std::string& name1, const std::string& name2) {
  // Leaves no leading blank when name2 is empty.
  const std::string person = name2.empty() ? name1 : name2 + " " + name1;
  switch (anrede) {
    case 0:
      return name2.empty() ? name_lines{"", name1} : name_lines{name1, name2};
    case 1:
      return name2.empty() ? name_lines{"Firma", name1} : name_lines{"Firma " + name1, name2};
    case 2:
      return {"", person};
    case 3:
      return {"Herrn", person};
    case 4:
      return {"Frau", person};
    case 5:
      return {umdrehen(name1), umdrehen(name2)};
    case 6:
      return {"Frau " + getteil(name2, 1) + " und", "Herrn " + getteil(name2, 2) + " " + name1};
    case 7:
      return {"Frau " + umdrehen(name1), "Herrn " + umdrehen(name2)};
    default:
      return {};
  }
}

// "123-4-5" gives "123*0004*0005". With a single separator the number behind it is the second
// variant, so "123-4" gives "123*0000*0004"; when nothing stands in front of that separator, as in
// "-4", it becomes the first variant instead, giving "0*0004*0000".
std::string article_key_of_entry(std::string_view text) {
  constexpr auto none = std::string_view::npos;
  const auto last = last_separator(text, text.size());
  const auto second_last = last == none ? none : last_separator(text, last);
  std::string_view master = text, first, second;
  if (last != none) {
    second = text.substr(last + 1);
    if (second_last != none) {
      first = text.substr(second_last + 1, last - second_last - 1);
      master = text.substr(0, second_last);
    } else {
      master = text.substr(0, last);
    }
  }
  std::string second_part = variant_part(second);
  if (master.empty()) {
    // One split only: what follows the last separator is the first variant.
    master = last == none ? std::string_view() : text.substr(0, last);
    first = last == none ? std::string_view() : text.substr(last + 1);
    second_part = variant_part("0");
  }
  // The "0" for an empty master makes an empty text yield no_article.
  return std::string(master.empty() ? "0" : master) + "*" + variant_part(first) + "*" + second_part;
}

// With ksteuer 1, codes 3 to 5 all become 5, so 4 gives 5 while 2 stays 2; a status not listed
// leaves the code alone.
int sales_price_code(int steuer, int ksteuer) {
  switch (ksteuer) {
    case 1:
      return steuer >= 3 && steuer <= 5 ? 5 : steuer;
    case 2:
    case 3:
    case 4:
    case 6:
      return 0;
    default:
      return steuer;
  }
}

int purchase_price_code(int steuer, int lsteuer) {
  switch (lsteuer) {
    case 2:
    case 3:
    case 4:
      return 0;
    case 5:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    default:
      return steuer;
  }
}

// Differs from purchase_price_code: for 0 and 1, codes above 2 fall back to 1; for 5, only codes
// below 3 are replaced; 6 and 7 leave the code unchanged.
int purchase_discount_code(int steuer, int lsteuer) {
  switch (lsteuer) {
    case 0:
    case 1:
      return steuer > 2 ? 1 : steuer;
    case 2:
    case 3:
    case 4:
      return 0;
    case 5:
      return steuer < 3 ? 5 : steuer;
    default:
      return steuer;
  }
}

// Index 12345 becomes "00012345" and then "0*0001*2345". The key has room for eight digits, so
// index must lie between 0 and 99999999.
std::string temporary_article_key(int index) {
  std::string digits = std::to_string(index);
  if (digits.size() < temporary_digits) digits.insert(0, temporary_digits - digits.size(), '0');
  return "0*" + digits.substr(0, 4) + "*" + digits.substr(4, 4);
}

// Other bits are masked out first, so flags 3 asks the question for 2. The table covers all seven
// combinations of the three bits, so nothing is returned only when all three are clear.
std::optional<std::string_view> lock_question(int flags) {
  for (const lock_text& entry : lock_questions)
    if ((flags & lock_flags) == entry.flags) return entry.question;
  return std::nullopt;
}

}  // namespace data
