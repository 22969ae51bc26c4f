/*
 * Exercises table lookup, table deletion and folder aliases on real files in the fixture's private
 * folder. Names are deliberately mixed in case, because lookups must ignore it even where the file
 * system does not.
 */
#include "platform/paradox/ParadoxFolder.h"

#include "platform/paradox/Pxlib.h"

#include <gtest/gtest.h>

#include "platform/paradox/Aliases.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/tests/Helpers.h"

namespace fs = std::filesystem;

namespace {

using ParadoxFolderTest = paradox::test::FolderTest;

TEST_F(ParadoxFolderTest, ListsTablesWithExtensionWithoutRegardToCase) {
  for (const char* name : {"kunden.db", "ARTIKEL.DB", "Art.Db", "ARTIKEL.PX", "ARTIKEL.MB", "notiz.txt", "PDOXUSRS.NET"})
    touch(name);
  // A folder with a table's extension must not be taken for a table.
  fs::create_directories(folder_ / "UNTER.DB");
  // The order ignores case too: comparing bytes would put ARTIKEL.DB before Art.Db.
  EXPECT_EQ(paradox::table_names(folder_), (std::vector<std::string>{"Art.Db", "ARTIKEL.DB", "kunden.db"}));
  EXPECT_TRUE(paradox::table_names(folder_ / "fehlt").empty());
  EXPECT_EQ(paradox::table_file(folder_, "KUNDEN"), folder_ / "kunden.db");
  EXPECT_EQ(paradox::table_file(folder_, "Kunden.DB"), folder_ / "kunden.db");
  EXPECT_TRUE(paradox::table_file(folder_, "../kunden.db").empty());
  EXPECT_TRUE(paradox::table_file(folder_, "UNTER").empty());
}

TEST_F(ParadoxFolderTest, DeletesExactlyTheTablesFamily) {
  const std::vector<std::string> family{"KUNDEN.DB", "KUNDEN.PX", "kunden.mb", "KUNDEN.VAL", "KUNDEN.X02",
                                        "KUNDEN.Y02", "KUNDEN.XG0", "KUNDEN.YG0"};
  // Near misses: a longer stem, a foreign extension, and an X without the characters that make it
  // an index file.
  const std::vector<std::string> others{"KUNDEN2.DB", "KUNDEN.TXT", "KUNDEN.X", "KUNDENX.PX", "ARTIKEL.DB"};
  for (const auto& n : family) touch(n);
  for (const auto& n : others) touch(n);
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "KUNDEN.DB") << "x";
  // This folder lies outside the fixture's own, so the test removes it itself further down.
  fs::create_directories(folder_.parent_path() / (folder_.filename().string() + "_nachbar"));
  const fs::path neighbour = folder_.parent_path() / (folder_.filename().string() + "_nachbar") / "KUNDEN.DB";
  std::ofstream(neighbour) << "x";

  paradox::delete_table(folder_, "kunden.db");
  for (const auto& n : family) EXPECT_FALSE(fs::exists(folder_ / n)) << n;
  for (const auto& n : others) EXPECT_TRUE(fs::exists(folder_ / n)) << n;
  EXPECT_TRUE(fs::exists(folder_ / "sub" / "KUNDEN.DB"));
  EXPECT_TRUE(fs::exists(neighbour));
  fs::remove_all(neighbour.parent_path());

  // The family is already gone, so a second deletion reports an error instead of passing silently.
  EXPECT_THROW(paradox::delete_table(folder_, "KUNDEN"), paradox::ParadoxError);
  // The path leads back to the existing ARTIKEL.DB, so the refusal must come from the folder part
  // in the name and not from a missing file.
  EXPECT_THROW(paradox::delete_table(folder_, "../" + folder_.filename().string() + "/ARTIKEL.DB"),
               paradox::ParadoxError);
  EXPECT_TRUE(fs::exists(folder_ / "ARTIKEL.DB"));
}

TEST_F(ParadoxFolderTest, AliasesComeFromTheDataFolder) {
  EXPECT_TRUE(paradox::alias_names(folder_).empty());
  // X stands in another section, so it must be neither listed nor resolved.
  touch(paradox::kAliasFile, "[Aliase]\nAltdaten=/srv/alt\nExport=/srv/export\n[Sonst]\nX=/y\n");
  EXPECT_EQ(paradox::alias_names(folder_), (std::vector<std::string>{"Altdaten", "Export"}));
  EXPECT_EQ(paradox::alias_folder(folder_, "EXPORT"), fs::path("/srv/export"));
  EXPECT_TRUE(paradox::alias_folder(folder_, "X").empty());
}

}  // namespace
