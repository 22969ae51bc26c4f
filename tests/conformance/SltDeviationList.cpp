/*
 * Turns the text of a deviation list into entries and looks up the one that covers a given record.
 * load() reads a file and hands its text to parse(), which stops at the first malformed line with
 * an SltError. find() then walks the entries in list order, so an earlier entry wins over a later
 * one.
 */
#include "tests/conformance/SltDeviationList.h"

#include <fnmatch.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace conformance {
namespace {

// The blanks are part of the separator, so SQL text such as "a || b" is not split.
constexpr std::string_view kSeparator = " | ";

std::string trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(" \t\r");
  return std::string(s.substr(begin, end - begin + 1));
}

// Tries the whole path, then the rest after each slash: "a/evidence/x.test" is also tried as
// "evidence/x.test" and "x.test". Without FNM_PATHNAME a '*' matches slashes too.
bool matches_script(const std::string& pattern, const std::string& path) {
  if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (fnmatch(pattern.c_str(), path.c_str() + slash + 1, 0) == 0) return true;
  return false;
}

}  // namespace

SltDeviationList SltDeviationList::parse(std::string_view text, const std::string& name) {
  SltDeviationList list;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& message) {
      throw SltError(SltErrorCode::DeviationSyntax, name + ":" + std::to_string(number) + ": " + message);
    };
    std::size_t first = line.find(kSeparator);
    // Only the first two separators split the line, so a reason may contain " | " itself.
    std::size_t second = first == std::string::npos ? first : line.find(kSeparator, first + kSeparator.size());
    if (second == std::string::npos) fail("expected '<script pattern> | <selector> | <reason>'");
    Deviation entry;
    entry.list_line = number;
    entry.script_pattern = trim(std::string_view(line).substr(0, first));
    std::string selector = trim(std::string_view(line).substr(first + kSeparator.size(), second - first - kSeparator.size()));
    entry.reason = trim(std::string_view(line).substr(second + kSeparator.size()));
    if (entry.script_pattern.empty()) fail("missing script pattern");
    if (entry.reason.empty()) fail("missing reason");
    if (selector.rfind("line ", 0) == 0) {
      std::string digits = trim(std::string_view(selector).substr(5));
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), entry.line);
      // from_chars stops at the first non-digit, so the end check is what rejects "12x". Zero is
      // refused because find() takes a line above 0 as the sign of a line selector.
      if (ec != std::errc() || end != digits.data() + digits.size() || entry.line <= 0)
        fail("'line' needs a positive line number");
    } else if (selector.rfind("sql ", 0) == 0 && !trim(std::string_view(selector).substr(4)).empty()) {
      entry.sql_part = trim(std::string_view(selector).substr(4));
    } else {
      fail("selector must be 'line N' or 'sql TEXT'");
    }
    list.entries_.push_back(std::move(entry));
  }
  return list;
}

SltDeviationList SltDeviationList::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SltError(SltErrorCode::CannotRead, "cannot read deviation list " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), path);
}

const Deviation* SltDeviationList::find(const std::string& script_path, const Record& record) const {
  for (const Deviation& entry : entries_) {
    // sql_part is non-empty for entries without a line; an empty one would be found in every
    // record.
    bool selected = entry.line > 0 ? entry.line == record.line : record.sql.find(entry.sql_part) != std::string::npos;
    if (selected && matches_script(entry.script_pattern, script_path)) return &entry;
  }
  return nullptr;
}

}  // namespace conformance
