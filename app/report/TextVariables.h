#pragma once
// The text variables of document texts (opening, closing, attachment and
// mail texts): upper-case words replaced by the document's data, one table
// per document form, all by one rule.

#include <functional>
#include <string>
#include <vector>

namespace report {

struct text_variable {
  // Case-sensitive; found anywhere, also inside words. A leading blank is
  // part of the word and is replaced with it.
  std::string word;
  // Every occurrence, or the first only.
  bool every = false;
  // Built only when the word occurs, so a value that needs data the
  // document lacks is never asked for.
  std::function<std::string()> value;
};

// The table's variables replaced one after the other, in its order (a
// variable that contains another is listed before it). A replacement is not
// searched again by its own step; later steps can match it. In an HTML
// text the values are escaped (filterhtmlcontent).
std::string fill_in(std::string text, const std::vector<text_variable>& table);

// The text is HTML: it holds "<HTML>" in any case.
bool is_html(const std::string& text);

}  // namespace report
