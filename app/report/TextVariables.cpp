/*
 * Replaces a table's words in a text, entry by entry; whether values are escaped is decided once,
 * before the first replacement.
 */
#include "app/report/TextVariables.h"

#include "app/data/D1_.h"

namespace report {

bool is_html(const std::string& text) { return upstr(text).find("<HTML>") != std::string::npos; }

std::string fill_in(std::string text, const std::vector<text_variable>& table) {
  const bool html = is_html(text);
  for (const text_variable& variable : table) {
    size_t at = text.find(variable.word);
    if (at == std::string::npos) continue;
    std::string value = variable.value ? variable.value() : std::string();
    if (html) value = filterhtmlcontent(value);
    while (at != std::string::npos) {
      text.replace(at, variable.word.size(), value);
      if (!variable.every) break;
      // Going on behind the value keeps one that contains its own word from looping.
      at = text.find(variable.word, at + value.size());
    }
  }
  return text;
}

}  // namespace report
