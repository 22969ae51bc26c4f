// Cursors on one table refer to one set of its field and constraint
// definitions instead of copying them at every open. A cursor that is open
// while another one changes the table keeps the definitions it opened with;
// the next cursor opens on the changed ones.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRTable.h"
#include "engine/storage/tables/VDRTableData.h"

namespace {

namespace fs = std::filesystem;

enum class storage { memory, file };

// One way to change the table through an open cursor. The name goes into the test's name and into
// failure output.
struct change_case {
  const char* name;
  std::function<void(TVDRLocalCursor&)> apply;
};

// GoogleTest finds these overloads by argument lookup and uses them to print the parameters.
void PrintTo(const change_case& Case, std::ostream* Out) { *Out << Case.name; }
void PrintTo(storage Kind, std::ostream* Out) { *Out << (Kind == storage::memory ? "MEMORY" : "file"); }

// Field names, visible names and constraint names, as one line to compare.
std::string describe(const TVDRFieldDefs& Fields, const TVDRFieldDefs* Visible, const TVDRConstraintDefs& Constraints) {
  // For the table of the fixture the text starts with
  // "Nr,Name,Angelegt,|Nr#0,Name#1,Angelegt#2,|", and the constraint names follow the second bar.
  std::string text;
  for (int32_t i = 0; i < Fields.GetCount(); ++i) text += Fields.GetDef(i)->FName + ",";
  text += "|";
  // Without a visible list the middle part stays empty, but both bars are written. describe_table
  // relies on that to find the place for its own middle part.
  if (Visible != nullptr)
    for (int32_t i = 0; i < Visible->GetCount(); ++i)
      text += Visible->GetDef(i)->FName + "#" + std::to_string(Visible->GetFieldDef(i)->FFieldNoReference) + ",";
  text += "|";
  for (int32_t i = 0; i < Constraints.GetCount(); ++i) text += Constraints.GetDef(i)->FName + ",";
  return text;
}

std::string describe(const TVDRLocalCursor& Cursor) {
  return describe(Cursor.FFieldDefs, &Cursor.FVisibleFieldDefs, Cursor.FConstraintDefs);
}

// What the table itself holds now; visible numbers are each field's place.
std::string describe_table(const TVDRTableData& Table) {
  const TVDRFieldDefs& fields = Table.FFieldManager->FFieldDefs;
  std::string text = describe(fields, nullptr, Table.FConstraintManager->FConstraintDefs);
  std::string visible;
  for (int32_t i = 0; i < fields.GetCount(); ++i) visible += fields.GetDef(i)->FName + "#" + std::to_string(i) + ",";
  // The visible names go right behind the first bar. This turns "Nr,||" into "Nr,|Nr#0,|", the
  // same layout that describe gives for a cursor, so the two texts can be compared directly.
  return text.insert(text.find('|') + 1, visible);
}

// Gives each test a fresh table Kunden, either in the MEMORY database or in a database file of its
// own, and removes it afterwards. The tests work on bare cursors, which they open through open().
class SharedDefinitions : public testing::TestWithParam<std::tuple<storage, change_case>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) == storage::memory) {
      database_.SetDatabaseName("MEMORY");
      database_.SetTemporary(true);
    } else {
      // The process id keeps test processes that run at the same time out of each other's folder.
      folder_ = fs::temp_directory_path() / ("zr_access_shared_defs_" + std::to_string(::getpid()));
      fs::create_directories(folder_);
      database_.SetDatabaseName("Firma");
      database_.SetDatabaseFileName((folder_ / "firma.vdr").string());
      database_.CreateDatabase();
    }
    database_.Open();
    TVDRTable table;
    table.SetDatabaseName(database_.DatabaseName());
    table.SetTableName("Kunden");
    table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table.AdvFieldDefs().Add("Name", aftString, 30, false);
    // This default is an expression to be computed, which makes Angelegt the one field whose
    // definition two cursors do not share.
    table.AdvFieldDefs().Add("Angelegt", aftDate, 0, false).FDefaultValue.SetAsAnsiString("CURRENT_DATE");
    table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    table.CreateTable();
  }
  void TearDown() override {
    // The table is dropped through a cursor of its own, and before the database closes, because
    // the cursor works on the database's session handle.
    TVDRLocalCursor dropper;
    dropper.FSession = database_.Handle();
    dropper.FTableName = "Kunden";
    if (database_.Handle()->TableExists("Kunden")) dropper.DeleteTable();
    database_.Close();
    // The folder is set only for file storage. For a memory database the path is still empty and
    // nothing on disk is touched.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Opens the cursor on Kunden with empty definition lists, so that what describe reads from it
  // afterwards comes from the table and not from the caller.
  void open(TVDRLocalCursor& Cursor) {
    Cursor.FSession = database_.Handle();
    Cursor.FTableName = "Kunden";
    Cursor.OpenTableByFieldDefs(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs());
    Cursor.InternalInitFieldDefs();
  }

  TVDRDatabase database_;
  fs::path folder_;
};

}  // namespace

TEST_P(SharedDefinitions, AnOpenCursorKeepsItsDefinitionsAndTheNextOneSeesTheChange) {
  TVDRLocalCursor before;
  open(before);
  const std::string opened_with = describe(before);
  ASSERT_EQ(opened_with, describe_table(*before.FTableData));
  {
    // Two cursors share each definition, but for a default computed as a
    // record is made: its expression keeps state while it is evaluated.
    TVDRLocalCursor second;
    // This cursor lives in the inner block and is gone before the change, which leaves before as
    // the one open cursor with the old definitions.
    open(second);
    int32_t computed = 0;
    for (int32_t i = 0; i < before.FFieldDefs.GetCount(); ++i) {
      const bool own = before.FFieldDefs.GetFieldDef(i)->FDefaultValueExpr != nullptr;
      computed += own ? 1 : 0;
      // Sharing is tested by address. Nr and Name must be the same objects in both cursors, while
      // Angelegt at index 2 must differ because it carries a default expression.
      EXPECT_EQ(before.FFieldDefs.GetDef(i) == second.FFieldDefs.GetDef(i), !own) << i;
      // Within one cursor the visible list points at the very objects of the full list, also for
      // the computed default.
      EXPECT_EQ(before.FVisibleFieldDefs.GetDef(i), before.FFieldDefs.GetDef(i)) << i;
    }
    // Guards the loop above: had no field a default expression, the case of an unshared definition
    // would go unchecked.
    EXPECT_EQ(computed, 1);
  }

  TVDRLocalCursor changer;
  open(changer);
  std::get<1>(GetParam()).apply(changer);
  // The expected text is read from the table data, not from the cursor that made the change, so it
  // is independent of how that cursor updates itself.
  const std::string changed = describe_table(*changer.FTableData);
  // If the change did not show in the text, the comparisons below could not tell old definitions
  // from new ones.
  ASSERT_NE(changed, opened_with) << "the change shows in the table's definitions";

  EXPECT_EQ(describe(before), opened_with);
  TVDRLocalCursor after;
  open(after);
  EXPECT_EQ(describe(after), changed);
  // Also once every cursor closed and the table opens again.
  before.CloseTable();
  changer.CloseTable();
  after.CloseTable();
  TVDRLocalCursor reopened;
  open(reopened);
  EXPECT_EQ(describe(reopened), changed);
}

// Two storages combined with three changes give six tests.
INSTANTIATE_TEST_SUITE_P(
    Changes, SharedDefinitions,
    testing::Combine(
        testing::Values(storage::memory, storage::file),
        testing::Values(change_case{"FieldRenamed", [](TVDRLocalCursor& c) { c.RenameField("Name", "Nachname"); }},
                        change_case{"UniqueIndexAdded",
                                    [](TVDRLocalCursor& c) {
                                      // The compared text holds no index names, so adding or
                                      // deleting a unique index has to show in the constraint
                                      // part.
                                      TVDRIndexDef def;
                                      def.FName = "ByName";
                                      def.FUnique = true;
                                      def.FIndexColumns.push_back({"Name", false, false, 20});
                                      c.AddIndex(def);
                                    }},
                        change_case{"UniqueIndexDeleted", [](TVDRLocalCursor& c) { c.DeleteIndex("ByNr"); }})),
    [](const testing::TestParamInfo<std::tuple<storage, change_case>>& info) {
      // GoogleTest allows only letters, digits and underscores here, and the names must be unique.
      // The parts are simply joined, as in MemoryFieldRenamed.
      return std::string(std::get<0>(info.param) == storage::memory ? "Memory" : "File") +
             std::get<1>(info.param).name;
    });
