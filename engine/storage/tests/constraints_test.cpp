/*
 * Tests how a table's constraints are named, linked to indexes and fields, and enforced on
 * records. The fixture builds a fresh table for each test from field, index and constraint
 * definitions, then opens a cursor on it. Tests reach the constraints either through inserts,
 * whose refusal comes back as text, or directly through the table's constraint manager. The order
 * in which SetUp adds definitions matters, because the tests address constraints and fields by
 * zero-based position.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"

using engine_test::native_error_of;

namespace {

using namespace test_engine;

// Table "Posten": Beleg and Pos form the primary key, Menge has a range
// check, Text two nameless NOT NULL constraints.
class Constraints : public ::testing::Test {
 protected:
  void SetUp() override {
    db.ConnectSession(session);
    const storage_test::field_defs fields = storage_test::field_defs()
        .add("Beleg", aftInteger)
        .add("Pos", aftInteger)
        .add("Menge", aftInteger)
        .add("Text", aftString, 10);

    TVDRIndexDefs indexes;
    TVDRIndexDef* pk = indexes.AddCreated();
    pk->FName = "PK";
    pk->FPrimary = true;
    pk->FIndexColumns = {{"Beleg", false, false, 4}, {"Pos", false, false, 4}};

    TVDRConstraintDefs constraints;
    TVDRConstraintDefPrimary* key = constraints.AddPK();
    key->FName = "C_PK$Beleg$Pos";
    // Must equal the FName of the index defined above, since a key constraint finds its index by
    // name when it is linked.
    key->FIndexName = "PK";
    key->Columns = {{"Beleg", -1}, {"Pos", -1}};
    TVDRConstraintDefCheck* check = constraints.AddCheck();
    check->FColumnName = "Menge";
    // The upper bound is inclusive: the insert cases below accept 10 and refuse 0 and 11.
    check->FMinValue.SetAsInteger(1);
    check->FMaxValue.SetAsInteger(10);
    // Two unnamed constraints on the same column would derive the same name, which forces the
    // naming code to tell them apart.
    constraints.AddNotNull()->FColumnName = "Text";
    constraints.AddNotNull()->FColumnName = "Text";

    cursor.CreateTable(fields, indexes, constraints);
    cursor.Open();
  }
  std::string Insert(const std::vector<std::string>& values) {
    cursor.Insert(values);
    // A refusal is read from the cursor's error state, so an empty string means the record was
    // accepted.
    return cursor.FErrorCode == 0 ? "" : cursor.FErrorMessage;
  }

  DatabaseData db;
  Session session;
  // Declared last because it is built from db and session; members are constructed in declaration
  // order and destroyed in reverse.
  Cursor cursor{db, session, "Posten"};
};

TEST_F(Constraints, NamelessConstraintsGetDistinctAutomaticNames) {
  const TVDRConstraintDefs& defs = cursor.Table().FConstraintManager->FConstraintDefs;
  EXPECT_EQ(defs.GetDef(1)->FName, "$C_Check$Posten$Menge");
  EXPECT_EQ(defs.GetDef(2)->FName, "$C_NotNull$Posten$Text");
  // The second NOT NULL constraint has the same base name plus one to five digits, so only the
  // pattern is checked.
  EXPECT_TRUE(std::regex_match(defs.GetDef(3)->FName, std::regex(R"(\$C_NotNull\$Posten\$Text[0-9]{1,5})")))
      << defs.GetDef(3)->FName;
  for (int32_t i = 0; i < defs.GetCount(); ++i) EXPECT_GT(defs.GetDef(i)->FObjectID, 0);
  // The cast is unchecked and relies on the check constraint being added second, after the primary
  // key.
  const auto& check = static_cast<const TVDRConstraintDefCheck&>(*defs.GetDef(1));
  EXPECT_EQ(check.FTableName, "Posten");
  EXPECT_EQ(check.FColumnObjectID, cursor.Table().FFieldManager->FFieldDefs.GetDef(2)->FObjectID);
}

TEST_F(Constraints, RecordsAreCheckedInListOrder) {
  struct Case {
    std::vector<std::string> values;  // Beleg, Pos, Menge, Text; "" = null
    const char* message;              // nullptr: accepted
  } cases[] = {
      {{"1", "1", "5", "a"}, nullptr},
      {{"1", "", "5", "a"}, nullptr},  // one key column null passes the null check
      {{"", "", "5", "a"}, "Constraint 'C_PK$Beleg$Pos' violated. Value in field 'Beleg,Pos' cannot be null"},
      {{"1", "1", "5", "b"}, "Primary Key constraint 'C_PK$Beleg$Pos' violated. Duplicate found."},
      {{"2", "1", "0", "a"}, "Constraint '$C_Check$Posten$Menge' violated. Value in field 'Menge' cannot be lower than '1'"},
      {{"2", "1", "11", "a"},
       "Constraint '$C_Check$Posten$Menge' violated. Value in field 'Menge' cannot be greater than '10'"},
      {{"2", "1", "10", "a"}, nullptr},
      {{"3", "1", "", "a"}, nullptr},  // null passes the range check
      {{"4", "1", "5", ""}, "Constraint '$C_NotNull$Posten$Text' violated. Value in field 'Text' cannot be null"},
  };
  // The cases share one table, so order matters: the fourth is a duplicate only because the first
  // stored key 1/1. Key 2/1 is refused twice for its Menge and then accepted with 10, so a refused
  // record must not leave its key behind.
  for (const Case& c : cases) {
    const std::string error = Insert(c.values);
    if (c.message == nullptr)
      EXPECT_EQ(error, "") << c.values[0] << "/" << c.values[1];
    else
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The accepted records are 1/1, 1/null, 2/1 and 3/1.
  EXPECT_EQ(cursor.GetRecordCount(), 4);
}

TEST_F(Constraints, CheckWithoutRaisingAnswersFalse) {
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  TVDRBaseConstraintManager& manager = *cursor.Table().FConstraintManager;
  EXPECT_FALSE(manager.CheckConstraints(0, cursor.FCurrentRecordBuffer, nullptr, true, {}, false, true));
  // Without the unique checks the null key is not looked at; Text is still null.
  EXPECT_FALSE(manager.CheckConstraints(0, cursor.FCurrentRecordBuffer, nullptr, true, {}, false, false));
  TVDRVariant text;
  text.SetAsAnsiString("x");
  // Field 3 is Text. Beleg, Pos and Menge stay null, yet the next check passes: the key is skipped
  // and a null Menge satisfies the range.
  cursor.SetFieldValue(text, 3, true);
  EXPECT_TRUE(manager.CheckConstraints(0, cursor.FCurrentRecordBuffer, nullptr, true, {}, false, false));
}

TEST_F(Constraints, LinkingNeedsTheNamedIndexAndFields) {
  TVDRBaseConstraintManager& manager = *cursor.Table().FConstraintManager;
  TVDRConstraintDefPrimary pk;
  pk.FIndexName = "Fehlt";
  EXPECT_EQ(native_error_of([&] { manager.LinkObjectId(pk); }), 30325);
  TVDRConstraintDefUnique unique;
  // This index exists, so linking gets past the index lookup and fails on the column name instead,
  // with a different error number.
  unique.FIndexName = "PK";
  unique.Columns = {{"Fehlt", -1}};
  EXPECT_EQ(native_error_of([&] { manager.LinkObjectId(unique); }), 30332);
  TVDRConstraintDefNotNull notnull;
  notnull.FColumnName = "Fehlt";
  EXPECT_EQ(native_error_of([&] { manager.LinkObjectId(notnull); }), 30027);
}

}  // namespace
