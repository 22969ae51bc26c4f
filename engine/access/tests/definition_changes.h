#pragma once
// Changes of a table's definitions made between two statements of a test,
// by another database component of this process or by a child process with
// a session and file handle of its own, as another program on the file
// would make them. The table is "Kunden" with the fields Nr and Name and
// the unique index ByNr.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"

namespace access_test {

enum class change { add_index, delete_index, rename_field };

enum class changer { this_process, other_process };

// Makes the multi-user database file "Firma" in Folder, opened through
// Database, and gives the file's path.
inline std::string create_firma(TVDRDatabase& Database, const std::filesystem::path& Folder) {
  std::filesystem::create_directories(Folder);
  const std::string path = (Folder / "firma.vdr").string();
  Database.SetDatabaseName("Firma");
  Database.SetDatabaseFileName(path);
  Database.SetMultiUser(true);
  Database.CreateDatabase();
  Database.Open();
  return path;
}

inline void apply_change(change What, TVDRTable& Table) {
  switch (What) {
    case change::add_index: Table.AddIndex("ByName", "Name", TIndexOptions{}); break;
    case change::delete_index: Table.DeleteIndex("ByNr"); break;
    case change::rename_field: Table.RenameField("Name", "Nachname"); break;
  }
}

// Runs Change on the table through a database component of its own on the
// file at Path (for MEMORY, Path empty, through the built-in database).
inline void with_other_component(const std::string& Path, const std::string& SessionName,
                                 const std::function<void(TVDRTable&)>& Change) {
  TVDRDatabase other;
  if (!Path.empty()) {
    other.SetDatabaseName("Andere");
    other.SetDatabaseFileName(Path);
    other.SetMultiUser(true);
    if (!SessionName.empty()) other.SetSessionName(SessionName);
    other.Open();
  }
  TVDRTable table;
  table.SetDatabaseName(Path.empty() ? "MEMORY" : "Andere");
  if (!SessionName.empty()) table.SetSessionName(SessionName);
  table.SetTableName("Kunden");
  Change(table);
  if (!Path.empty()) other.Close();
}

// Runs Change on the file at Path in a child process; false when it failed
// there.
inline bool in_child(const std::string& Path, const std::function<void(TVDRTable&)>& Change) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int code = 0;
    try {
      TVDRSession session;
      session.SetSessionName("Anderer");
      with_other_component(Path, "Anderer", Change);
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace access_test
