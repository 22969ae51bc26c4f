#include "app/data/PartyRules.h"

#include "platform/rtl/Format.h"

namespace data {

namespace {

constexpr double highest_interest = 0.9;
constexpr const char* phone_labels[] = {"Telefon", "Telefax"};

}  // namespace

double interest_from_setting(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value) || value > highest_interest) return default_interest;
  return value;
}

std::optional<std::string> party_list_name(int anrede, const std::string& name1, const std::string& name2) {
  switch (anrede) {
    case 2: case 3: case 4: case 6: return name1 + ", " + name2;
    case 0: case 1: case 5: case 7: return name1 + " " + name2;
    default: return std::nullopt;
  }
}

std::string new_mandate_reference(TDateTime day, int nr) { return FormatDateTime("yyyymmdd", day) + "X" + IntToStr(nr); }

std::optional<std::string> phone_label(int rows_before) {
  if (rows_before < 0 || rows_before >= static_cast<int>(std::size(phone_labels))) return std::nullopt;
  return std::string(phone_labels[rows_before]);
}

}  // namespace data
