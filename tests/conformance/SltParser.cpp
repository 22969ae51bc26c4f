/*
 * Parses a script in two passes: split_records cuts the text into groups of numbered lines, then a
 * RecordReader turns each group into one Record. The reader takes guards first, then the head
 * line, whose first word decides how the rest is read. Errors are thrown as SltError with name and
 * line number, so one bad record ends the whole parse.
 */
#include "tests/conformance/SltParser.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace conformance {
namespace {

// Carries the line's number in the script, counted from 1, since dropped comments and blanks make
// it differ from the index in the group.
struct Line {
  int number;
  std::string text;
};

bool is_blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Records as groups of consecutive non-blank lines. Comment lines are
// dropped, except among expected values where a leading '#' is data.
std::vector<std::vector<Line>> split_records(std::string_view text) {
  std::vector<std::vector<Line>> records;
  std::vector<Line> current;
  bool in_results = false;
  int number = 0;
  std::size_t pos = 0;
  // The "<=" gives the text after the last newline a turn, even when it is empty; "a\n" yields "a"
  // and a blank line, which closes the record.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (is_blank(line)) {
      if (!current.empty()) records.push_back(std::move(current));
      // A moved-from vector has no guaranteed content, so it is cleared before reuse.
      current.clear();
      in_results = false;
      continue;
    }
    // A comment is skipped without ending the record, so it may stand between SQL lines. Only a
    // '#' in the first column counts.
    if (line[0] == '#' && !in_results) continue;
    if (line == "----") in_results = true;
    current.push_back({number, std::move(line)});
  }
  // Text whose last line is not blank leaves its final group open here.
  if (!current.empty()) records.push_back(std::move(current));
  return records;
}

// Holds references to the group and the name, so both must outlive the reader; parse() uses it
// only as a temporary within one expression.
class RecordReader {
 public:
  RecordReader(const std::vector<Line>& lines, const std::string& name) : lines_(lines), name_(name) {}

  Record read() {
    Record record;
    std::size_t i = 0;
    for (; i < lines_.size(); ++i) {
      auto words = split_words(lines_[i].text);
      if (words[0] != "skipif" && words[0] != "onlyif") break;
      if (words.size() < 2) fail(lines_[i], "guard without engine name");
      record.conditions.push_back({words[0] == "onlyif", words[1]});
    }
    // Reached when each line of the group was a guard, for instance a blank line between skipif
    // and its record.
    if (i == lines_.size()) fail(lines_.back(), "guard without a record");
    const Line& head = lines_[i];
    record.line = head.number;
    auto words = split_words(head.text);
    if (words[0] == "statement") {
      read_statement(record, words, i + 1);
    } else if (words[0] == "query") {
      read_query(record, words, i + 1);
    } else if (words[0] == "hash-threshold") {
      record.kind = RecordKind::HashThreshold;
      if (words.size() != 2 || !parse_int(words[1], record.hash_threshold) || record.hash_threshold < 0)
        fail(head, "hash-threshold needs a non-negative number");
    } else if (words[0] == "halt") {
      record.kind = RecordKind::Halt;
    } else {
      fail(head, "unknown record '" + words[0] + "'");
    }
    return record;
  }

 private:
  template <typename T>
  static bool parse_int(const std::string& s, T& value) {
    // The whole string has to be used up: "8x" parses as 8 but fails the end check.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
  }

  [[noreturn]] void fail(const Line& line, const std::string& message) const {
    throw SltError(SltErrorCode::ScriptSyntax, name_ + ":" + std::to_string(line.number) + ": " + message);
  }

  // SQL lines up to "----" or the end; returns the index after them.
  std::size_t read_sql(Record& record, std::size_t i) const {
    for (; i < lines_.size() && lines_[i].text != "----"; ++i) {
      if (!record.sql.empty()) record.sql += '\n';
      record.sql += lines_[i].text;
    }
    // Callers pass the index after the head line, so i - 1 is valid even when no SQL line follows.
    if (record.sql.empty()) fail(lines_[i - 1], "record without SQL");
    return i;
  }

  void read_statement(Record& record, const std::vector<std::string>& words, std::size_t i) const {
    record.kind = RecordKind::Statement;
    if (words.size() < 2 || (words[1] != "ok" && words[1] != "error"))
      fail(lines_[i - 1], "statement needs 'ok' or 'error'");
    record.expect_error = words[1] == "error";
    // Stopping before the end of the group means a "----" was met. read_sql works on its own copy
    // of i, so i - 1 still names the head line.
    if (read_sql(record, i) != lines_.size()) fail(lines_[i - 1], "statement with a result section");
  }

  void read_query(Record& record, const std::vector<std::string>& words, std::size_t i) const {
    const Line& head = lines_[i - 1];
    record.kind = RecordKind::Query;
    if (words.size() < 2 || words[1].find_first_not_of("IRT") != std::string::npos)
      fail(head, "query needs column types of I, R and T");
    record.types = words[1];
    if (words.size() > 2) {
      if (words[2] == "rowsort") record.sort = SortMode::Rows;
      else if (words[2] == "valuesort") record.sort = SortMode::Values;
      else if (words[2] != "nosort") fail(head, "unknown sort mode '" + words[2] + "'");
    }
    if (words.size() > 3) record.label = words[3];
    i = read_sql(record, i);
    if (i == lines_.size()) return;  // no result section: no rows expected
    // The first increment steps over "----"; each line after it is kept unchanged as one expected
    // value.
    for (++i; i < lines_.size(); ++i) record.expected.push_back(lines_[i].text);
    read_hash(record);
  }

  // Recognises a lone result line such as "30 values hashing to" plus 32 lowercase hex digits, and
  // stores count and hash in place of the values. Anything that deviates from this form stays an
  // ordinary expected value.
  static void read_hash(Record& record) {
    if (record.expected.size() != 1) return;
    auto words = split_words(record.expected[0]);
    if (words.size() != 5 || words[1] != "values" || words[2] != "hashing" || words[3] != "to") return;
    if (!parse_int(words[0], record.hashed_count) || words[4].size() != 32 ||
        words[4].find_first_not_of("0123456789abcdef") != std::string::npos)
      return;
    record.expect_hash = true;
    record.hash = words[4];
    record.expected.clear();
  }

  const std::vector<Line>& lines_;
  const std::string& name_;
};

}  // namespace

std::vector<Record> SltParser::parse(std::string_view text, const std::string& name) {
  std::vector<Record> records;
  for (const auto& lines : split_records(text)) records.push_back(RecordReader(lines, name).read());
  return records;
}

std::vector<Record> SltParser::parse_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SltError(SltErrorCode::CannotRead, "cannot read script " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), path);
}

}  // namespace conformance
