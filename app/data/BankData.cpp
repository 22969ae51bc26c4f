#include "app/data/BankData.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/rtl/Format.h"

namespace data {
namespace {

// The length of the IBAN of each country that has one.
constexpr std::array<std::pair<std::string_view, size_t>, 89> iban_lengths{{
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"BH", 22},
    {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DJ", 27},
    {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18}, {"FK", 18}, {"FO", 18}, {"FR", 27},
    {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27}, {"GT", 28}, {"HN", 28}, {"HR", 21}, {"HU", 28},
    {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28},
    {"LC", 32}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22},
    {"MK", 19}, {"MN", 20}, {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23},
    {"PK", 24}, {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24},
    {"SC", 31}, {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28},
    {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30},
}};

// The length of a German creditor identifier: country, check digits, the
// business code and the eleven characters of the national part.
constexpr size_t german_creditor_id_length = 18;
constexpr size_t longest_creditor_id = 35;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_alnum(char c) { return is_upper(c) || is_digit(c); }

bool all_of(std::string_view s, bool (*test)(char)) { return std::all_of(s.begin(), s.end(), test); }

// The remainder modulo 97 of the number a text stands for when each letter
// is written as its two digits (A = 10 … Z = 35), taken digit by digit: the
// number is far longer than any integer.
int mod97(std::string_view s) {
  int remainder = 0;
  for (char c : s) {
    const int value = is_digit(c) ? c - '0' : c - 'A' + 10;
    remainder = (remainder * (value < 10 ? 10 : 100) + value) % 97;
  }
  return remainder;
}

// Check digits made by ISO 7064 MOD 97-10 are 98 minus a remainder of 97
// and so lie in 02 to 98; 00, 01 and 99 pass the check as aliases of 97,
// 98 and 02, but no bank issues or takes them. The two digits follow the
// country code in an IBAN and in a creditor identifier.
bool check_digits_issued(std::string_view id) {
  const int digits = (id[2] - '0') * 10 + (id[3] - '0');
  return digits >= 2 && digits <= 98;
}

std::string check_digits_fault(std::string_view id, std::string_view what) {
  return "Prüfziffern " + std::string(id.substr(2, 2)) + " " + std::string(what) +
         " gibt es nicht, sie liegen zwischen 02 und 98";
}

bool white(std::string_view s, size_t i, size_t& width) {
  if (s[i] == ' ' || s[i] == '\t') {
    width = 1;
    return true;
  }
  if (s.substr(i, 2) == "\xC2\xA0") {
    width = 2;
    return true;
  }
  return false;
}

}  // namespace

std::string normalized_bank_id(std::string_view entered) {
  std::string id;
  for (size_t i = 0; i < entered.size();) {
    size_t width = 0;
    if (white(entered, i, width)) {
      i += width;
      continue;
    }
    const char c = entered[i++];
    id += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return id;
}

size_t iban_length(std::string_view country) {
  const auto known = std::find_if(iban_lengths.begin(), iban_lengths.end(),
                                  [&](const auto& entry) { return entry.first == country; });
  return known == iban_lengths.end() ? 0 : known->second;
}

std::string iban_fault(std::string_view iban) {
  if (iban.empty()) return "IBAN fehlt";
  if (!all_of(iban, is_upper_alnum)) return "IBAN enthält andere Zeichen als Großbuchstaben und Ziffern";
  const std::string_view country = iban.substr(0, 2);
  const size_t length = iban_length(country);
  if (iban.size() < 4 || length == 0 || !all_of(iban.substr(2, 2), is_digit))
    return "IBAN beginnt nicht mit einem Ländercode und zwei Prüfziffern";
  if (iban.size() != length)
    return "IBAN hat " + IntToStr(static_cast<int64_t>(iban.size())) + " Zeichen, für " + std::string(country) +
           " gehören " + IntToStr(static_cast<int64_t>(length)) + " dazu";
  const std::string rearranged = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
  if (mod97(rearranged) != 1) return "Prüfziffer der IBAN falsch";
  if (!check_digits_issued(iban)) return check_digits_fault(iban, "der IBAN");
  return {};
}

std::string bic_fault(std::string_view bic) {
  if (bic.size() != 8 && bic.size() != 11) return "BIC hat nicht 8 oder 11 Zeichen";
  const auto bank_and_country = bic.substr(0, 6);
  const char location1 = bic[6], location2 = bic[7];
  // The second location character "O" marks a test BIC, which no bank takes.
  if (!all_of(bank_and_country, is_upper) || !(is_upper(location1) || (location1 >= '2' && location1 <= '9')) ||
      !is_upper_alnum(location2) || location2 == 'O' || !all_of(bic.substr(8), is_upper_alnum))
    return "BIC ist nicht wie vorgeschrieben aufgebaut";
  return {};
}

std::string creditor_id_fault(std::string_view id) {
  if (id.empty()) return "Gläubiger-Id fehlt";
  if (id.size() < 8 || id.size() > longest_creditor_id || !all_of(id.substr(0, 2), is_upper) ||
      !all_of(id.substr(2, 2), is_digit) || !all_of(id.substr(4), is_upper_alnum))
    return "Gläubiger-Id ist nicht wie vorgeschrieben aufgebaut";
  if (id.substr(0, 2) == "DE" && id.size() != german_creditor_id_length)
    return "Gläubiger-Id hat " + IntToStr(static_cast<int64_t>(id.size())) + " statt 18 Zeichen";
  // The business code (characters 5 to 7) is not part of the check.
  const std::string checked = std::string(id.substr(7)) + std::string(id.substr(0, 4));
  if (mod97(checked) != 1) return "Prüfziffer der Gläubiger-Id falsch";
  if (!check_digits_issued(id)) return check_digits_fault(id, "der Gläubiger-Id");
  return {};
}

std::string iban_entry_fault(std::string_view iban, size_t field_width) {
  const std::string taken_back = "Die IBAN " + std::string(iban) + " wurde nicht übernommen: ";
  const size_t length = iban_length(iban.substr(0, 2));
  if (length > field_width)
    return taken_back + "IBANs aus " + std::string(iban.substr(0, 2)) + " haben " + std::to_string(length) +
           " Zeichen, die Bankverbindung fasst nur " + std::to_string(field_width) + ".";
  const std::string fault = iban_fault(iban);
  return fault.empty() ? fault : taken_back + fault + ".";
}

std::string bic_entry_fault(std::string_view bic) {
  const std::string fault = bic_fault(bic);
  return fault.empty() ? fault : "Die BIC " + std::string(bic) + " wurde nicht übernommen: " + fault + ".";
}

}  // namespace data
