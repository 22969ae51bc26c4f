/*
 * Checks how table data and its cursor answer steps, counts, record numbers, key searches, ranges
 * and filters, and how tables are kept and found in a database. The fixture builds a small table,
 * tests fill it through the cursor, so generated keys, constraints and indexes take part, and then
 * compare names or numbers with the expected order. Counters of record reads and index hits show
 * which path an answer took, since the right rows alone would not. Tests of the database itself
 * set up their own sessions and cursors, because they need several side by side.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

using namespace test_engine;

// Table "Artikel": Nr (autoincrement, primary key), Gruppe (integer, plain
// index), Name (text, NOT NULL without a name).
class ArticleTable : public ::testing::Test {
 protected:
  // The session is connected before the table is created through the cursor, and the cursor is
  // opened last, so each test starts on an open, empty table.
  void SetUp() override {
    db.ConnectSession(session);
    // The order of these fields fixes the positions used throughout: 0 is Nr, 1 is Gruppe, 2 is
    // Name. Insert, Text and SetFieldValue rely on it.
    const storage_test::field_defs fields = storage_test::field_defs()
        .add("Nr", aftAutoInc)
        .add("Gruppe", aftInteger)
        .add("Name", aftString, 20);

    TVDRIndexDefs indexes;
    TVDRIndexDef* pk = indexes.AddCreated();
    pk->FName = "PK";
    pk->FPrimary = true;
    pk->FIndexColumns = {{"Nr", false, false, 4}};
    TVDRIndexDef* group = indexes.AddCreated();
    group->FName = "idxGruppe";
    group->FIndexColumns = {{"Gruppe", false, false, 4}};

    TVDRConstraintDefs constraints;
    // The constraint gets no name here, so the error text of a later test shows the generated one,
    // built from the table and the column.
    constraints.AddNotNull()->FColumnName = "Name";
    TVDRConstraintDefPrimary* key = constraints.AddPK();
    key->FName = "C_PK$Nr";
    // Ties the key to the index defined above by name, so the two spellings must stay equal.
    key->FIndexName = "PK";
    key->Columns = {{"Nr", -1}};

    cursor.CreateTable(fields, indexes, constraints);
    cursor.Open();
  }

  // Rows of (Gruppe, Name); Nr is generated.
  void Fill(const std::vector<std::pair<int, std::string>>& rows) {
    // An empty text for Nr lets the table generate the number. A failing ASSERT leaves only this
    // helper, not the test that called it.
    for (const auto& [group, name] : rows) {
      cursor.Insert({"", std::to_string(group), name});
      ASSERT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
    }
  }
  // Gives Nr 1 to 6 in this order. Group 1 holds Mutter (2) and Scheibe (5), group 2 holds
  // Schraube (1), Dübel (3) and Haken (6), group 3 only Nagel (4). The expected lists and counts
  // below depend on this layout.
  void Standard() {
    Fill({{2, "Schraube"}, {1, "Mutter"}, {2, "Dübel"}, {3, "Nagel"}, {1, "Scheibe"}, {2, "Haken"}});
  }
  // Names in the order the cursor steps forward from the start.
  std::vector<std::string> Walk(TVDRGetRecordMode mode = grmNext) {
    // Starts before the first record, or after the last for any mode but grmNext, and collects
    // until a step gives something other than grrOK. An error therefore ends the walk like the end
    // of the table does and shows up as a shorter list.
    std::vector<std::string> names;
    if (mode == grmNext)
      cursor.InternalFirst();
    else
      cursor.InternalLast();
    while (cursor.GetRecordBuffer(mode) == grrOK) names.push_back(cursor.Text(2));
    return names;
  }
  // Changes the order and drops the record bitmap with it, so that later steps and counts are not
  // answered from one built under the former order. An empty name selects physical order.
  void Use(const std::string& IndexName) {
    cursor.SetIndexName(IndexName);
    cursor.DisableRecordBitmap();
  }
  // Builds a search key with only Gruppe set. The buffer is initialised as a key before the field
  // goes in, and the caller owns the result, so it must keep it while the raw pointer is in use.
  TVDRRecordBuffer Key(int group) {
    TVDRRecordBuffer key(cursor.AllocateRecordBuffer());
    cursor.InternalInitKeyBuffer(key.get());
    TVDRVariant v;
    v.SetAsInteger(group);
    cursor.SetFieldValue(v, 1, true, key.get());
    return key;
  }
  // Running total of the record store. Tests take it before and after a call, and an equal value
  // proves that no record was read in between.
  int Reads() const { return cursor.Table().Records().reads; }

  DatabaseData db;
  Session session;
  // Members are destroyed in reverse order, so the cursor goes before the session and the database
  // it was built on. Moving it up would break that.
  Cursor cursor{db, session, "Artikel"};
};

// Reaching the end of an empty table must leave FirstPosition set, and with no current record the
// record number is -1, not 0.
TEST_F(ArticleTable, EmptyTableAnswersEndWithoutMovingTheCursor) {
  cursor.InternalFirst();
  EXPECT_EQ(cursor.GetRecordBuffer(grmNext), grrEOF);
  EXPECT_TRUE(cursor.FirstPosition);
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  EXPECT_EQ(cursor.GetRecNo(), -1);
}

// Physical order is the order of insertion. In index order, records with equal keys keep that
// order among themselves: group 2 comes as Schraube, Dübel, Haken.
TEST_F(ArticleTable, StepsInPhysicalAndIndexOrderBothWays) {
  Standard();
  const std::vector<std::string> physical = {"Schraube", "Mutter", "Dübel", "Nagel", "Scheibe", "Haken"};
  EXPECT_EQ(Walk(), physical);
  EXPECT_EQ(Walk(grmPrior), std::vector<std::string>(physical.rbegin(), physical.rend()));
  Use("idxGruppe");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Mutter", "Scheibe", "Schraube", "Dübel", "Haken", "Nagel"}));
  EXPECT_EQ(cursor.GetRecordCount(), 6);
}

TEST_F(ArticleTable, GeneratedAndExplicitKeysAndConstraintNames) {
  Standard();
  cursor.Insert({"100", "4", "Winkel"});
  ASSERT_EQ(cursor.FErrorCode, 0);
  // The explicit 100 moved the autoincrement counter on, so the next generated number is 101 and
  // not 8.
  cursor.Insert({"", "4", "Bolzen"});
  EXPECT_EQ(cursor.Text(0), "101");

  // The empty Name counts as null and meets the NOT NULL constraint.
  cursor.Insert({"", "4", ""});
  EXPECT_EQ(cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  EXPECT_NE(cursor.FErrorMessage.find("Constraint '$C_NotNull$Artikel$Name' violated. Value in field 'Name' cannot be null"),
            std::string::npos)
      << cursor.FErrorMessage;
  // Number 3 already belongs to Dübel, so the primary key refuses it.
  cursor.Insert({"3", "4", "Doppelt"});
  EXPECT_EQ(cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  EXPECT_NE(cursor.FErrorMessage.find("Primary Key constraint 'C_PK$Nr' violated. Duplicate found."),
            std::string::npos)
      << cursor.FErrorMessage;
  // Six standard rows plus Winkel and Bolzen; the two refused inserts left nothing behind.
  EXPECT_EQ(cursor.GetRecordCount(), 8);
}

TEST_F(ArticleTable, FilteredViewCountsNumbersAndPositions) {
  Standard();
  auto filter = std::make_unique<Comparison>(cursor, "Gruppe", scEqual, 2);
  // Switched off here and left at its default in the index condition tests further down, which
  // expect the index to be used.
  filter->derive = false;
  // The cursor takes ownership of the filter. Dropping the bitmap afterwards makes the count below
  // start from the new condition.
  cursor.FFilterExpression = std::move(filter);
  cursor.DisableRecordBitmap();
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Schraube", "Dübel", "Haken"}));

  cursor.InternalFirst();
  // The cursor stands before the first record, which has no number.
  EXPECT_EQ(cursor.GetRecNo(), -1);
  // Numbers start at 1 and count visible records only: 2 is Dübel, although it is the third row of
  // the table.
  cursor.SetRecNo(2);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Dübel");
  EXPECT_EQ(cursor.GetRecNo(), 2);
  // A number past the end goes to the last visible record, so 99 ends on Haken, and GetRecNo then
  // reports its real number 3.
  cursor.SetRecNo(99);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Haken");
  EXPECT_EQ(cursor.GetRecNo(), 3);
}

TEST_F(ArticleTable, RecordNumbersInIndexOrderWithAndWithoutFilter) {
  Standard();
  Use("idxGruppe");
  // Index order begins Mutter, Scheibe, Schraube, so number 3 is the first record of group 2.
  cursor.SetRecNo(3);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Schraube");
  EXPECT_EQ(cursor.GetRecNo(), 3);

  auto filter = std::make_unique<Comparison>(cursor, "Gruppe", scGreaterEqual, 2);
  filter->derive = false;
  cursor.FFilterExpression = std::move(filter);
  cursor.DisableRecordBitmap();
  // Six rows less the two of group 1. In index order the four left are Schraube, Dübel, Haken and
  // Nagel, which makes Nagel number 4.
  EXPECT_EQ(cursor.GetRecordCount(), 4);
  cursor.SetRecNo(4);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Nagel");
  EXPECT_EQ(cursor.GetRecNo(), 4);
}

// When a new filter hides the current record, asking for it again reports an error instead of
// sliding to the next visible one. The position saved before must come back unchanged, so the
// caller can decide where to go.
TEST_F(ArticleTable, CurrentRecordHiddenByAFilterIsAnErrorAndStaysPut) {
  Standard();
  cursor.InternalFirst();
  ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);  // Schraube, group 2
  const auto before = cursor.SavePosition();
  auto filter = std::make_unique<Comparison>(cursor, "Gruppe", scEqual, 1);
  filter->derive = false;
  cursor.FFilterExpression = std::move(filter);
  EXPECT_EQ(cursor.GetRecordBuffer(grmCurrent), grrError);
  EXPECT_EQ(cursor.SavePosition(), before);
}

TEST_F(ArticleTable, LocatePositionsOnTheFirstMatchOrLeavesTheCursor) {
  Standard();
  Comparison nagel(cursor, "Gruppe", scEqual, 3);
  ASSERT_TRUE(cursor.Table().Locate(cursor, &nagel));
  EXPECT_EQ(cursor.Text(2), "Nagel");

  cursor.InternalFirst();
  ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);
  const auto before = cursor.SavePosition();
  // No row has group 9, so Locate returns false and the cursor must still stand on the record it
  // was on before the search.
  Comparison none(cursor, "Gruppe", scEqual, 9);
  EXPECT_FALSE(cursor.Table().Locate(cursor, &none));
  EXPECT_EQ(cursor.SavePosition(), before);
  // A missing condition raises an error; it is not taken as one that matches everything.
  EXPECT_EQ(native_error_of([&] { cursor.Table().Locate(cursor, nullptr); }), 10272);
}

TEST_F(ArticleTable, FindKeyNeedsAnIndexAndUsesAUniqueOneWithoutReading) {
  Standard();
  // Without an index chosen FindKey raises an error rather than scanning the table.
  EXPECT_EQ(native_error_of([&] { cursor.FindKey(scEqual); }), 20258);
  Use("PK");
  TVDRVariant v;
  v.SetAsInteger(4);
  // The key is prepared in three steps: clear the buffer, set the field, and say through
  // FKeyFieldCount how many leading fields take part in the comparison.
  cursor.InternalInitKeyBuffer(cursor.FKeyBuffer.get());
  cursor.SetFieldValue(v, 0, true, cursor.FKeyBuffer.get());
  cursor.FKeyFieldCount = 1;
  // For a full key of a unique index the index entry is enough to position the cursor. The record
  // itself is loaded only by the grmCurrent step after this check.
  const int reads = Reads();
  ASSERT_TRUE(cursor.FindKey(scEqual));
  EXPECT_EQ(Reads(), reads);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Nagel");

  // Only the field value changes; the field count set above still applies. Key 40 does not exist,
  // so the search fails and the position stays.
  v.SetAsInteger(40);
  cursor.SetFieldValue(v, 0, true, cursor.FKeyBuffer.get());
  const auto before = cursor.SavePosition();
  EXPECT_FALSE(cursor.FindKey(scEqual));
  EXPECT_EQ(cursor.SavePosition(), before);
  // Key 5 exists, so a search for greater or equal stops on that record itself, Scheibe.
  v.SetAsInteger(5);
  cursor.SetFieldValue(v, 0, true, cursor.FKeyBuffer.get());
  ASSERT_TRUE(cursor.FindKey(scGreaterEqual));
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(cursor.Text(2), "Scheibe");
}

TEST_F(ArticleTable, RangesThatExcludeEachOtherShowNothingWithoutReading) {
  Standard();
  Use("idxGruppe");
  const TVDRRecordBuffer ten = Key(10);
  // The first flag leaves out the start key. Above 10 and at most 10 cannot both hold, so count
  // and step must answer without touching a record.
  cursor.ApplyRange(ten.get(), ten.get(), 1, 1, true, false);
  const int reads = Reads();
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  cursor.InternalFirst();
  EXPECT_EQ(cursor.GetRecordBuffer(grmNext), grrEOF);
  EXPECT_EQ(Reads(), reads);

  const TVDRRecordBuffer two = Key(2);
  // With both flags off the bounds belong to the range, so equal start and end keys give the whole
  // of group 2.
  cursor.ApplyRange(two.get(), two.get(), 1, 1, false, false);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Schraube", "Dübel", "Haken"}));
  const TVDRRecordBuffer three = Key(3);
  // Now 2 is left out and 3 kept, which leaves Nagel alone.
  cursor.ApplyRange(two.get(), three.get(), 1, 1, true, false);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Nagel"}));
  cursor.ResetRange();
  EXPECT_EQ(cursor.GetRecordCount(), 6);
}

TEST_F(ArticleTable, DerivedIndexConditionInPhysicalOrderFindsTheLowestRecordAndCompletesTheBitmap) {
  Standard();
  Comparison filter(cursor, "Gruppe", scEqual, 2);
  Comparison* comparison = &filter;
  // This takes a plain pointer, unlike FFilterExpression, so the filter remains a local of the
  // test.
  cursor.FSQLFilterExpression = comparison;
  cursor.DisableRecordBitmap();

  cursor.InternalFirst();
  // Taken after positioning, so that the increase checked below belongs to the single step that
  // follows.
  const int hits = cursor.Table().IndexNamed("idxGruppe").index_hits;
  ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(cursor.Text(2), "Schraube");
  EXPECT_EQ(cursor.CurrentRecordID.PageNo, 0);
  EXPECT_GT(cursor.Table().IndexNamed("idxGruppe").index_hits, hits);
  // One step is enough to complete the bitmap: it already counts the three records of group 2, and
  // the walk below can go on from it.
  EXPECT_TRUE(cursor.FRecordBitmap->Active());
  EXPECT_EQ(cursor.FRecordBitmap->GetRecordCount(), 3);
  EXPECT_FALSE(comparison->IsEmpty());  // the conjunct is back in its tree
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Schraube", "Dübel", "Haken"}));
}

// Steps that cannot use a complete bitmap search the index range from the
// cursor's record: by record id in physical order, by position in another
// index order.
TEST_F(ArticleTable, DerivedIndexConditionStepsFromTheCursorInEitherOrder) {
  Fill({{2, "Schraube"}, {1, "Mutter"}, {2, "Dübel"}, {3, "Nagel"}, {1, "Scheibe"}, {2, "Haken"}, {2, "Bolzen"}});
  Comparison filter(cursor, "Gruppe", scEqual, 2);
  cursor.FSQLFilterExpression = &filter;
  // Drops the bitmap before each step, the first included, so no step can profit from what an
  // earlier one collected and each has to find its neighbour from the cursor's record.
  const auto steps = [&](TVDRGetRecordMode mode) {
    std::vector<std::string> names;
    if (mode == grmNext)
      cursor.InternalFirst();
    else
      cursor.InternalLast();
    for (;;) {
      cursor.DisableRecordBitmap();
      if (cursor.GetRecordBuffer(mode) != grrOK) return names;
      names.push_back(cursor.Text(2));
    }
  };
  const int hits = cursor.Table().IndexNamed("idxGruppe").index_hits;
  EXPECT_EQ(steps(grmNext), (std::vector<std::string>{"Schraube", "Dübel", "Haken", "Bolzen"}));
  EXPECT_EQ(steps(grmPrior), (std::vector<std::string>{"Bolzen", "Haken", "Dübel", "Schraube"}));
  EXPECT_GT(cursor.Table().IndexNamed("idxGruppe").index_hits, hits);

  // Primary key order against record ids: the first and the last record
  // change places, their numbers stay.
  Use("PK");
  // Bolzen (Nr 7) now lies in the first slot and Schraube (Nr 1) in the last. The rows were
  // exchanged behind the indexes' back, so the indexes must be rebuilt before they are used again.
  cursor.Table().Records().rows[0].swap(cursor.Table().Records().rows[6]);
  cursor.Table().RebuildIndexes();
  // Sorted by Nr the matches are still 1, 3, 6 and 7, so both lists equal those from before the
  // exchange.
  EXPECT_EQ(steps(grmNext), (std::vector<std::string>{"Schraube", "Dübel", "Haken", "Bolzen"}));
  EXPECT_EQ(steps(grmPrior), (std::vector<std::string>{"Bolzen", "Haken", "Dübel", "Schraube"}));
  // Back in physical order the exchange shows: Bolzen comes first and Schraube last.
  Use("");
  EXPECT_EQ(steps(grmNext), (std::vector<std::string>{"Bolzen", "Dübel", "Haken", "Schraube"}));
  // The cursor belongs to the fixture and outlives the local filter, so the pointer is cleared
  // before the filter goes away.
  cursor.FSQLFilterExpression = nullptr;
}

TEST_F(ArticleTable, DistinctViewShowsOneRecordPerKey) {
  Standard();
  Use("idxGruppe");
  // Records that agree in the first index field count as one. Three groups remain, each shown by
  // its first record in index order.
  cursor.FDistinctFieldCount = 1;
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Mutter", "Schraube", "Nagel"}));
}

TEST_F(ArticleTable, StaleBitmapIsRebuiltAfterChanges) {
  Standard();
  auto filter = std::make_unique<Comparison>(cursor, "Gruppe", scEqual, 1);
  filter->derive = false;
  cursor.FFilterExpression = std::move(filter);
  cursor.DisableRecordBitmap();
  EXPECT_EQ(cursor.GetRecordCount(), 2);
  // The bitmap is deliberately not dropped after this insert: the next count has to notice the
  // change by itself and go from 2 to 3.
  Fill({{1, "Stift"}});
  EXPECT_EQ(cursor.GetRecordCount(), 3);
}

TEST_F(ArticleTable, OpenTableRefusesDeleteAndRenameAndRenamesFieldsEverywhere) {
  Standard();
  TVDRTableData& table = cursor.Table();
  // The fixture's cursor holds the table open, which is why both calls are refused, even though
  // that same cursor is passed in.
  EXPECT_EQ(native_error_of([&] { table.DeleteTable(&cursor, false); }), 20017);
  EXPECT_EQ(native_error_of([&] { table.RenameTable("Neu", &cursor); }), 10150);
  EXPECT_EQ(table.FTableName, "Artikel");

  EXPECT_EQ(native_error_of([&] { table.RenameField("Fehlt", "X"); }), 30343);
  // Field names are compared without regard to case, so NAME collides with the existing Name.
  EXPECT_EQ(native_error_of([&] { table.RenameField("Gruppe", "NAME"); }), 30344);
  // Found despite the different case. The index stores the column by name, so its definition has
  // to follow the rename as well.
  table.RenameField("GRUPPE", "Warengruppe");
  EXPECT_EQ(table.FFieldManager->FFieldDefs.GetDef(1)->FName, "Warengruppe");
  EXPECT_EQ(table.FIndexManager->FIndexDefs.GetIndexDefByName("idxGruppe")->FIndexColumns[0].FFieldName,
            "Warengruppe");

  // The cursor makes the same two checks with error numbers of its own, which differ from those of
  // the table.
  EXPECT_EQ(native_error_of([&] { cursor.RenameField("Fehlt", "X"); }), 30345);
  EXPECT_EQ(native_error_of([&] { cursor.RenameField("Nr", "name"); }), 30346);
}

TEST_F(ArticleTable, AddedUniqueIndexBringsItsConstraintAndDroppingTakesItAway) {
  Standard();
  TVDRTableData& table = cursor.Table();
  TVDRIndexDef def;
  def.FName = "idxName";
  def.FUnique = true;
  def.FIndexColumns = {{"Name", false, true, 20}};
  table.AddIndex(def, &cursor);
  const TVDRConstraintDefs& constraints = table.FConstraintManager->FConstraintDefs;
  // AddIndex creates this constraint along with the unique index and names it after the column.
  const auto* unique = dynamic_cast<const TVDRConstraintDefUnique*>(constraints.GetDefByName("C_Unique$Name"));
  ASSERT_NE(unique, nullptr);
  const int32_t id = table.FIndexManager->FIndexDefs.GetIndexDefByName("idxName")->FObjectID;
  // The constraint refers to its index and column by object ID, so these links must match the IDs
  // given out when each was created.
  EXPECT_EQ(unique->FIndexObjectID, id);
  EXPECT_EQ(unique->Columns[0].ColumnObjectID, table.FFieldManager->FFieldDefs.GetDefByName("Name")->FObjectID);

  cursor.Insert({"", "5", "Nagel"});
  EXPECT_EQ(cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  EXPECT_NE(cursor.FErrorMessage.find("Constraint unique 'C_Unique$Name' violated."), std::string::npos);

  // The list above is held by reference, so the lookup that follows sees the constraint gone. The
  // row refused a moment ago is then accepted.
  table.DeleteIndex(id, &cursor);
  EXPECT_EQ(constraints.GetDefByName("C_Unique$Name"), nullptr);
  cursor.Insert({"", "5", "Nagel"});
  EXPECT_EQ(cursor.FErrorCode, 0);
}

TEST_F(ArticleTable, EmptyTableResetsCountersAndIndexes) {
  Standard();
  // The engine empties the records; the base resets counters and indexes.
  cursor.Table().Records().Empty(0);
  cursor.Table().EmptyTable(&cursor);
  // With the counter back at 0 the next generated number is 1, and the PK index holds that one row
  // without the six old entries.
  EXPECT_EQ(cursor.Table().FFieldManager->FLastAutoIncValues[0], 0);
  cursor.Insert({"", "1", "Neu"});
  EXPECT_EQ(cursor.Text(0), "1");
  EXPECT_EQ(cursor.Table().IndexNamed("PK").entries.size(), 1u);
}

// A cursor coming back names the table data it was last on, which may have
// been freed or renamed since: that entry answers only for its own name.
TEST(DatabaseData, TheTableDataACursorWasLastOnAnswersOnlyForItsName) {
  DatabaseData db;
  Session session;
  db.ConnectSession(session);
  // The third cursor never creates its table, so a search for its name has to come back empty
  // whatever entry it remembers.
  Cursor kunden(db, session, "Kunden"), artikel(db, session, "Artikel"), gone(db, session, "Lieferanten");
  kunden.CreateTable(storage_test::field_defs().add("Wert", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  artikel.CreateTable(storage_test::field_defs().add("Wert", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  const TVDRTableData* const k = db.FindTableData(kunden);
  const TVDRTableData* const a = db.FindTableData(artikel);
  ASSERT_TRUE(k != nullptr && a != nullptr && k != a);
  // A table data of that name that is not in this database's list.
  DatabaseData other;
  Session there;
  other.ConnectSession(there);
  Cursor elsewhere(other, there, "Kunden");
  elsewhere.CreateTable(storage_test::field_defs().add("Wert", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  // Each case gives the cursor, the table data it remembers and the answer expected. A remembered
  // entry counts only if it is in this database's list and bears the cursor's name; otherwise the
  // search by name decides. For instance, Kunden remembering Artikel's entry still gets its own.
  const struct {
    const Cursor& cursor;
    const TVDRTableData* last;
    const TVDRTableData* found;
  } cases[] = {{kunden, k, k}, {kunden, a, k}, {artikel, k, a}, {kunden, nullptr, k},
               {kunden, other.FindTableData(elsewhere), k}, {gone, k, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(db.FindTableDataAgain(c.cursor, c.last), c.found) << c.cursor.FTableName;
}

TEST(DatabaseData, FindsTablesIgnoringCaseAndRollsBackOnlyItsSession) {
  DatabaseData db;
  Session first, second;
  db.ConnectSession(first);
  db.ConnectSession(second);
  EXPECT_EQ(first.FSessionID, 0);
  // Set by hand so the two sessions differ; the temporary indexes and the rollback below are told
  // apart by this number.
  second.FSessionID = 1;

  Cursor creator(db, first, "Kunden");
  creator.CreateTable(storage_test::field_defs().add("Wert", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  creator.Open();

  Cursor upper(db, first, "KUNDEN");
  EXPECT_EQ(db.FindTableData(upper), &creator.Table());
  EXPECT_TRUE(db.TableExists("kunden"));
  EXPECT_FALSE(db.TableExists("Lieferanten"));

  Cursor other(db, second, "Kunden");
  other.Open();
  // Parallel lists with one entry per index column: its name, its direction and its case handling.
  TStringList names, orders, cases;
  names.Add("Wert");
  orders.Add("ASC");
  cases.Add("CASE");
  bool created = false;
  const std::string mine = creator.Table().FindOrCreateIndex(creator, names, orders, cases, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(mine.rfind("TEMPORARY_INDEX_", 0), 0u);
  // The same session asking for the same columns gets its existing index back, while the other
  // session below gets one of its own.
  const std::string again = creator.Table().FindOrCreateIndex(creator, names, orders, cases, created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again, mine);
  const std::string theirs = other.Table().FindOrCreateIndex(other, names, orders, cases, created);
  EXPECT_TRUE(created);
  EXPECT_NE(theirs, mine);

  creator.Insert({"7"});
  // Changes that the indexes did not follow, as a rollback leaves them.
  creator.Table().Records().FTableState += 5;
  Index& my_index = creator.Table().IndexNamed(mine);
  Index& their_index = creator.Table().IndexNamed(theirs);
  // Only the index of the session rolled back is rebuilt, once, and it then holds the single row
  // inserted above.
  db.Rollback(first.FSessionID);
  EXPECT_EQ(my_index.rebuilds, 1);
  EXPECT_EQ(their_index.rebuilds, 0);
  EXPECT_EQ(my_index.entries.size(), 1u);

  db.DisconnectSession(second);
  // The database may go only when its last session has left, so the first call refuses and the
  // second agrees.
  EXPECT_FALSE(db.FreeIfNoSessionsConnected());
  db.DisconnectSession(first);
  EXPECT_TRUE(db.FreeIfNoSessionsConnected());
}

}  // namespace
