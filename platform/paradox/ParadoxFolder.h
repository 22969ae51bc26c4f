#pragma once
// A folder of Paradox tables: its table names and the files of one table's
// family. Names come from listings and the command line, so every name is
// checked to stay a plain file name inside its folder.

#include <filesystem>
#include <string>
#include <vector>

namespace paradox {

inline constexpr const char* kTableExtension = ".DB";

// The tables of the folder, as names with their extension ("KUNDEN.DB"),
// sorted without regard to case; empty when the folder cannot be read.
std::vector<std::string> table_names(const std::filesystem::path& folder);

// The file of a table name given with or without ".DB", found without
// regard to case; empty when there is none or the name is no plain name.
std::filesystem::path table_file(const std::filesystem::path& folder, const std::string& name);

// Where a new table of the name goes: the name with ".DB" (once) in the
// folder. ParadoxError when the name is no plain name.
std::filesystem::path table_path(const std::filesystem::path& folder, const std::string& name);

// The family file of a table with another extension (".PX", ".MB", ".VAL"),
// found without regard to case; empty when there is none.
std::filesystem::path family_file(const std::filesystem::path& table, const std::string& extension);

// Every file of the table's family in its folder: .DB .PX .MB .VAL and the
// secondary indexes .Xnn .Ynn .XGn .YGn.
std::vector<std::filesystem::path> family_files(const std::filesystem::path& folder, const std::string& name);

// Deletes the family; ParadoxError when the table is not there or a file
// stays.
void delete_table(const std::filesystem::path& folder, const std::string& name);

// True when name is one file name: no separator, not "." or "..".
bool plain_name(const std::string& name);

}  // namespace paradox
