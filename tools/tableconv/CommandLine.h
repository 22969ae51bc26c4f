#pragma once
// The conversion tool's command line: source, target and options, and the
// rules for names of the import.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace tableconv {

inline constexpr const char* kNoScreen = "NOSCREEN";
inline constexpr const char* kNoLogFile = "NOLOGFILE";
inline constexpr const char* kNoMessage = "NOMESSAGE";
inline constexpr const char* kNoDeleteTable = "NODELETETABLE";
inline constexpr const char* kTableMark = ".DB";

// The first three arguments (source, target, options), empty when absent.
struct CommandLine {
  std::string param1;
  std::string param2;
  std::string param3;
  // Two or more arguments: the unattended start.
  bool unattended = false;
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// Whether the option word occurs in the options text, without regard to case.
bool has_option(const std::string& options, const char* word);

// A folder of tables when the argument is an absolute path or has ":" as
// its second character; otherwise the name of an alias.
bool is_folder_source(const std::string& argument);

// A file or folder name of the command line, relative ones against the
// folder the tool was started in.
std::filesystem::path resolve(const std::string& name, const std::filesystem::path& start_folder);

// Entries that are never imported: a "(" in the name or "BACKUP" in any case.
bool skipped_table(const std::string& entry);

// The engine table a source entry becomes: without a leading "dbo." or a
// trailing ".db", ".dbf" or ".cds".
std::string target_table_name(const std::string& entry);

// For an alias source, the table words of the options: those that hold
// ".DB" in any case.
std::vector<std::string> table_words(const std::string& options);

// "BDE-Import_2014_05_07_09h03m(5123).Log" for 7 May 2014 09:03:05.123.
std::string log_file_name(TDateTime finished);

}  // namespace tableconv
