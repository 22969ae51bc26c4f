/*
 * Splits the tool's arguments into source, target and options, and turns the names of source
 * entries into engine table names. The option and skip tests compare in upper case and the prefix
 * and suffix tests in lower case, for ASCII letters alone, so no locale changes the result. The
 * functions share no state; each works on its arguments.
 */
#include "tools/tableconv/CommandLine.h"

#include <cstdio>


namespace tableconv {

namespace {

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.size() > 0) line.param1 = args[0];
  if (args.size() > 1) line.param2 = args[1];
  if (args.size() > 2) line.param3 = args[2];
  // The options may be missing: two arguments are enough, and param3 then stays empty.
  line.unattended = args.size() >= 2;
  return line;
}

bool has_option(const std::string& options, const char* word) {
  // Only the options are upper-cased, so word must already be in capitals.
  return upper_ascii(options).find(word) != std::string::npos;
}

bool is_folder_source(const std::string& argument) {
  return (!argument.empty() && argument[0] == '/') || (argument.size() >= 2 && argument[1] == ':');
}

std::filesystem::path resolve(const std::string& name, const std::filesystem::path& start_folder) {
  const std::filesystem::path path(name);
  return path.is_absolute() ? path : start_folder / path;
}

bool skipped_table(const std::string& entry) {
  return entry.find('(') != std::string::npos || upper_ascii(entry).find("BACKUP") != std::string::npos;
}

std::string target_table_name(const std::string& entry) {
  const std::string lower = lower_ascii(entry);
  // The prefix returns at once, so a suffix behind it stays: "DBO.Artikel.db" becomes
  // "Artikel.db".
  if (starts_with(lower, "dbo.")) return entry.substr(4);
  for (const char* ext : {".db", ".dbf", ".cds"}) {
    const std::string e = ext;
    const size_t dot = lower.rfind('.');
    if (dot != std::string::npos && lower.substr(dot) == e) return entry.substr(0, dot);
  }
  return entry;
}

std::vector<std::string> table_words(const std::string& options) {
  std::vector<std::string> words;
  size_t start = 0;
  // At start == size the last word is empty, and start = end + 1 then ends the loop. Empty words,
  // also those between two spaces, hold no mark and drop out.
  while (start <= options.size()) {
    size_t end = options.find(' ', start);
    if (end == std::string::npos) end = options.size();
    const std::string word = options.substr(start, end - start);
    if (has_option(word, kTableMark)) words.push_back(word);
    start = end + 1;
  }
  return words;
}

std::string log_file_name(TDateTime finished) {
  Word year, month, day, hour, minute, second, ms;
  DecodeDateTime(finished, year, month, day, hour, minute, second, ms);
  char name[80];
  // The number in brackets is the milliseconds within the minute, 0 to 59999.
  std::snprintf(name, sizeof name, "BDE-Import_%04u_%02u_%02u_%02uh%02um(%u).Log", unsigned{year}, unsigned{month},
                unsigned{day}, unsigned{hour}, unsigned{minute}, unsigned{second} * 1000u + ms);
  return name;
}

}  // namespace tableconv
