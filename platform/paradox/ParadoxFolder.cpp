/*
 * Finds the files of a Paradox table family by listing the folder and comparing upper-cased names,
 * so a table is found on a case-sensitive file system whatever its spelling. Lookups return the
 * path as it is spelled on disk, and an empty path or list stands for nothing found; table_path
 * and delete_table throw instead. Nothing is cached, so each call sees the folder as it is then.
 */
#include "platform/paradox/ParadoxFolder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/paradox/ParadoxError.h"

namespace fs = std::filesystem;

namespace paradox {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Strips one ".DB" in any case and keeps the rest as spelled: "Kunden.db" gives "Kunden". A bare
// ".DB" stays whole, so stripping does not leave an empty stem.
std::string stem_of(const std::string& name) {
  const std::string up = upper(name);
  const std::string ext = kTableExtension;
  if (up.size() > ext.size() && up.compare(up.size() - ext.size(), ext.size(), ext) == 0)
    return name.substr(0, name.size() - ext.size());
  return name;
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// .PX .MB .VAL, and .Xnn .Ynn (two digits) or .XGn .YGn (one digit).
bool family_extension(const std::string& up) {
  if (up == ".DB" || up == ".PX" || up == ".MB" || up == ".VAL") return true;
  if (up.size() != 4 || (up[1] != 'X' && up[1] != 'Y')) return false;
  return (digit(up[2]) || up[2] == 'G') && digit(up[3]);
}

std::vector<fs::path> files_of(const fs::path& folder) {
  std::vector<fs::path> files;
  // Errors land in ec instead of being thrown: a folder that cannot be opened gives an empty list,
  // and a failing step ends the loop with the files found so far.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  return files;
}

}  // namespace

bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL is refused because C file functions would end the name there and reach another file than
  // the one checked.
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::vector<std::string> table_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::path& file : files_of(folder)) {
    if (upper(file.extension().string()) == kTableExtension) names.push_back(file.filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upper(a), ub = upper(b);
    // The exact spelling breaks ties, so "KUNDEN.DB" beside "kunden.db" sorts the same way
    // whatever order the folder lists them in.
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

fs::path table_file(const fs::path& folder, const std::string& name) {
  if (!plain_name(name)) return {};
  const std::string wanted = upper(stem_of(name)) + kTableExtension;
  for (const fs::path& file : files_of(folder)) {
    if (upper(file.filename().string()) == wanted) return file;
  }
  return {};
}

fs::path table_path(const fs::path& folder, const std::string& name) {
  if (!plain_name(name)) throw ParadoxError("Ungültiger Tabellenname \"" + name + "\"");
  return folder / (stem_of(name) + kTableExtension);
}

fs::path family_file(const fs::path& table, const std::string& extension) {
  const std::string wanted = upper(table.stem().string() + extension);
  for (const fs::path& file : files_of(table.parent_path())) {
    if (upper(file.filename().string()) == wanted) return file;
  }
  return {};
}

std::vector<fs::path> family_files(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> family;
  if (!plain_name(name)) return family;
  const std::string stem = upper(stem_of(name));
  for (const fs::path& file : files_of(folder)) {
    if (upper(file.stem().string()) == stem && family_extension(upper(file.extension().string())))
      family.push_back(file);
  }
  std::sort(family.begin(), family.end());
  return family;
}

void delete_table(const fs::path& folder, const std::string& name) {
  if (table_file(folder, name).empty()) throw ParadoxError("Tabelle \"" + name + "\" nicht gefunden");
  for (const fs::path& file : family_files(folder, name)) {
    std::error_code ec;
    // A file already gone is no error to remove, so only one that stays ends the loop.
    fs::remove(file, ec);
    if (ec) throw ParadoxError(file.string() + ": " + ec.message());
  }
}

}  // namespace paradox
