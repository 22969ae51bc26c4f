#pragma once
// SQL pieces the pickers build from typed text. The text is a value, never
// SQL: it goes into the query as one quoted literal, with the user's
// wildcards "*" and "?" turned into LIKE's "%" and "_" in the value only.

#include <string>
#include <string_view>

namespace mainwindow {

// "*" → "%", "?" → "_"; every other character unchanged.
std::string sqlwildcards(std::string_view text);
// The quoted LIKE pattern of a typed text.
std::string like_literal(std::string_view text);

}  // namespace mainwindow
