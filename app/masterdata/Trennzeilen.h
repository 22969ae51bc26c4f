#pragma once
// Delimited text lines as the import files hold them: the separator found
// in the first line, fields split at it except inside quotes, and the n-th
// field without its quotes. A real state machine, so that a value may hold
// any character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace masterdata {

// The separators offered, in the order they are tried; "TAB" stands for
// the tab character.
inline constexpr const char* trennzeichen_auswahl[] = {"TAB", ";", "/", "_", "|"};
// A separator counts as found when a line holds it this often outside quotes.
inline constexpr int mindest_trenner = 4;

// The separator a choice text names; nothing for an empty text.
std::optional<char> trennzeichen(std::string_view auswahl);

// The quote character of a text: the double quote when it holds one, else
// the single quote when it holds one, else none (0).
char quote_char(std::string_view text);
// The text holds its quote character an even, non-zero number of times.
bool testquotes(std::string_view text);

// The fields of a line split at sep outside quotes, quotes kept.
std::vector<std::string> felder(std::string_view line, char sep);
int trenner_anzahl(std::string_view line, char sep);
// The current choice when it occurs often enough, else the first of the
// offered ones that does; the choice text found. Nothing when none does.
std::optional<std::string> trennzeichen_finden(std::string_view line, std::string_view current);

// Field n (from 1) of the line; empty for n < 1 or a line with fewer
// fields. A value that passes testquotes loses its first and last character.
std::string feldinhalt(std::string_view line, char sep, int n);

}  // namespace masterdata
