// Database files named in SQL text stay inside the current database's folder.

#include <gtest/gtest.h>

#include "engine/sql/statements/VDRSQLFileNames.h"
#include "engine/sql/tests/sql_test_support.h"

namespace {

TEST(SqlDatabaseFiles, OnlyPlainNamesInTheDatabaseFolderAreReachable) {
  const std::filesystem::path Folder = "/data/firma";
  EXPECT_EQ(vdr::resolve_sql_database_file(Folder, "other.vdr"), Folder / "other.vdr");
  EXPECT_EQ(vdr::resolve_sql_database_file(Folder, "Lager 2024.VDR"), Folder / "Lager 2024.VDR");
  // An absolute path is refused even where it leads into Folder itself, so the rule goes by how a
  // name is written, not by where it ends up. The explicit length 3 keeps the NUL inside its name;
  // without it the string would be just "a".
  for (const std::string& Name : std::vector<std::string>{"../other.vdr", "/etc/passwd", "/data/firma/other.vdr", "sub/other.vdr",
                                 "..\\other.vdr", "C:\\daten\\other.vdr", "C:other.vdr", "..", ".", "",
                                 std::string("a\0b", 3)}) {
    EXPECT_EQ(sqltest::ErrorOf([&] { vdr::resolve_sql_database_file(Folder, Name); }).first, 30610) << Name;
  }
}

}  // namespace
