#pragma once
// Named folders of Paradox tables (aliases): the section "Aliase" of the
// file "Aliase.ini" in the program's data folder, one line "name=folder"
// per alias. An alias names a folder of tables and nothing more.

#include <filesystem>
#include <string>
#include <vector>

namespace paradox {

inline constexpr const char* kAliasFile = "Aliase.ini";
inline constexpr const char* kAliasSection = "Aliase";

// The alias names, in the file's order; none when there is no file.
std::vector<std::string> alias_names(const std::filesystem::path& data_folder);

// The folder of an alias (any case); empty when the alias is unknown.
std::filesystem::path alias_folder(const std::filesystem::path& data_folder, const std::string& alias);

}  // namespace paradox
