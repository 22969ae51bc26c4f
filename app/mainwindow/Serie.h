#pragma once
// The key search of a series order: the customers whose free field 1
// matches the typed key.

#include <string>
#include <string_view>

namespace mainwindow {

// The key as a search pattern: "*" before it unless it begins with "*" or
// "?", "*" after it unless it ends with one of them, letters a to z in
// upper case; the wildcards stay the user's ("*", "?") for like_literal.
std::string serienmuster(std::string_view schluessel);

}  // namespace mainwindow
