#pragma once
// The text variables of a purchase invoice or credit note (the current
// EKRECH row of the window data module, its operation and order), which
// the credit-note and the incoming-invoice form fill into their mail text.

#include <string>

namespace purchasing {

// art: the document word " GUTSCHRBESTÄT" stands for (with its leading
// blank); pdf: the file ANHANG names.
std::string rechnung_fillin(const std::string& text, const std::string& art, const std::string& pdf);

}  // namespace purchasing
