/*
 * Joins a database name from SQL text to the given folder, or throws 30610; only the text is
 * examined, not the disk.
 */
#include "engine/sql/statements/VDRSQLFileNames.h"

#include "engine/foundation/VDRError.h"

namespace vdr {

namespace {

// Both separators count: names written for the original platform use "\".
bool IsPlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  // NUL needs its own search, since the character list ends at its first NUL.
  return Name.find_first_of("/\\:") == std::string::npos && Name.find('\0') == std::string::npos;
}

}  // namespace

std::filesystem::path resolve_sql_database_file(const std::filesystem::path& DatabaseFolder,
                                                const std::string& Name) {
  if (!IsPlainFileName(Name))
    throw EVDRException(30610, "Database file '%s' is outside the folder of the current database", Name.c_str());
  return DatabaseFolder / Name;
}

}  // namespace vdr
