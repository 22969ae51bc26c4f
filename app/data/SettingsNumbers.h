#pragma once
// The catalogue of setting numbers: where each number lives, the
// descriptions written into "Inhalt", and the value a new database starts
// with. The settings store routes by it and the defaults writer takes its
// texts from it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace data {

// Company numbers live in EINSTELLUNGEN, workstation numbers in EUD.
enum class setting_home { company, workstation };

struct setting_number {
  int number;
  setting_home home;
  std::string_view editor_description;
  // Written when the row is made with the table; nullptr when it never is.
  const char* creation_description;
  // The value of a new database; nullptr where the number has no plain
  // default row (dated rows, composite defaults, or no row at all).
  const char* default_value;
};

std::span<const setting_number> setting_numbers();
// nullptr for numbers outside the catalogue (print defaults, accounts,
// unused numbers).
const setting_number* find_setting_number(int number);
setting_home home_of_setting(int number);

// Print defaults of one document kind: 70 to 87.
constexpr int first_print_default = 70;
constexpr int last_print_default = 87;

// The print defaults of a new company, one per document kind ("Ö…E", read
// by TC1::getStandard): a document printed as its form opens is a whole one.
// The sales and purchase operations (75, 80) keep only a number offset and
// have none.
struct print_default {
  int kind;
  std::string_view value;
};
std::span<const print_default> new_company_print_defaults();

// The start of the data kept ("Installationsdatum", a date text): a new
// company's day of set-up, moved forward by the purge.
constexpr int installation_date_setting = 38;

// The 45 account positions; position n is kept under 2000 + n (the account)
// and 1000 + n (the second column of the same line).
struct account_position {
  int position;
  std::string_view name;
};
std::span<const account_position> account_positions();
constexpr int account_second_column_base = 1000;
constexpr int account_base = 2000;

// Currencies: rows "name|factor to the euro" of setting 42, dated from the
// day each is valid.
constexpr int currency_setting = 42;
// 1 / 1.95583: the fixed rate between the Euro and the DM, the factor of a
// currency whose factor cannot be read, and of "€" without any row.
constexpr double euro_per_dm = 0.5112918811962185;
// The name (the text before "|") and the factor of a currency row.
double currency_of(std::string_view value, std::string& name);

}  // namespace data
