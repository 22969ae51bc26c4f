#include "app/masterdata/Trennzeilen.h"

#include <algorithm>

namespace masterdata {

std::optional<char> trennzeichen(std::string_view auswahl) {
  if (auswahl == "TAB") return '\t';
  if (auswahl.empty()) return std::nullopt;
  return auswahl.front();
}

char quote_char(std::string_view text) {
  if (text.find('"') != std::string_view::npos) return '"';
  if (text.find('\'') != std::string_view::npos) return '\'';
  return 0;
}

bool testquotes(std::string_view text) {
  const char quote = quote_char(text);
  if (quote == 0) return false;
  return std::count(text.begin(), text.end(), quote) % 2 == 0;
}

std::vector<std::string> felder(std::string_view line, char sep) {
  const char quote = quote_char(line);
  std::vector<std::string> fields(1);
  bool inside = false;
  for (const char c : line) {
    if (quote != 0 && c == quote) inside = !inside;
    if (c == sep && !inside) {
      fields.emplace_back();
      continue;
    }
    fields.back() += c;
  }
  return fields;
}

int trenner_anzahl(std::string_view line, char sep) { return static_cast<int>(felder(line, sep).size()) - 1; }

std::optional<std::string> trennzeichen_finden(std::string_view line, std::string_view current) {
  auto enough = [&](std::string_view choice) {
    const auto sep = trennzeichen(choice);
    return sep && trenner_anzahl(line, *sep) >= mindest_trenner;
  };
  if (enough(current)) return std::string(current);
  for (const char* choice : trennzeichen_auswahl)
    if (enough(choice)) return std::string(choice);
  return std::nullopt;
}

std::string feldinhalt(std::string_view line, char sep, int n) {
  if (n < 1) return std::string();
  std::vector<std::string> fields = felder(line, sep);
  if (static_cast<size_t>(n) > fields.size()) return std::string();
  std::string value = std::move(fields[static_cast<size_t>(n) - 1]);
  if (testquotes(value) && value.size() >= 2) value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace masterdata
