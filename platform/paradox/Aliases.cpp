/*
 * Looks up alias names and their folders in the alias file, reading it afresh on each call, so
 * edits show at once and nothing is cached.
 */
#include "platform/paradox/Aliases.h"

#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace fs = std::filesystem;

namespace paradox {

namespace {

std::vector<std::string> keys(const fs::path& data_folder) {
  std::vector<std::string> names;
  const fs::path file = data_folder / kAliasFile;
  std::error_code ec;
  // The error_code form does not throw, so a path that cannot be examined counts as no file.
  if (!fs::exists(file, ec)) return names;
  TMemIniFile ini(file.string());
  TStringList list;
  ini.ReadSection(kAliasSection, list);
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

}  // namespace

std::vector<std::string> alias_names(const fs::path& data_folder) { return keys(data_folder); }

fs::path alias_folder(const fs::path& data_folder, const std::string& alias) {
  for (const std::string& name : keys(data_folder)) {
    if (!AnsiSameText(name, alias)) continue;
    TMemIniFile ini((data_folder / kAliasFile).string());
    // Read under the file's own spelling; of names that differ only in case, the first listed is
    // used.
    return fs::path(ini.ReadString(kAliasSection, name, ""));
  }
  return {};
}

}  // namespace paradox
