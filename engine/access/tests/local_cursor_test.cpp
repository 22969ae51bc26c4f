// The local cursor on tables of the in-memory database.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalBLOBStream.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRMain.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

using engine_test::native_error_of;

namespace {

// A cursor with its own record buffers, like the dataset layer keeps them.
class open_cursor {
 public:
  // Opens with empty definitions, so the field definitions come from the table itself. The buffers
  // are allocated last because their size follows from the record layout, which is known only once
  // the table is open and its fields are set up.
  open_cursor(TVDRBaseSession& session, const std::string& table) {
    cursor.FSession = &session;
    cursor.FTableName = table;
    cursor.OpenTableByFieldDefs(none_fields, none_indexes, none_constraints);
    cursor.InternalInitFieldDefs();
    cursor.FCurrentRecordBuffer = cursor.AllocateRecordBuffer();
    cursor.FEditRecordBuffer = cursor.AllocateRecordBuffer();
  }
  // Frees both buffers while the table is still open. A test that takes a buffer pointer out of
  // the cursor has to put it back before this runs.
  ~open_cursor() {
    cursor.FreeRecordBuffer(cursor.FCurrentRecordBuffer);
    cursor.FreeRecordBuffer(cursor.FEditRecordBuffer);
    cursor.CloseTable();
  }
  // Clears the current buffer, fills both fields through set() and posts the buffer as a new
  // record. The assertion is fatal only to this helper: after a failed post the calling test goes
  // on.
  void insert(int32_t nr, const std::string& name) {
    cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
    set(nr, name);
    cursor.InternalPost(true);
    ASSERT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
  }
  // Changes only the current record buffer; the table sees the values at the next InternalPost.
  // Field 0 is the number, field 1 the text.
  void set(int32_t nr, const std::string& name) {
    TVDRVariant value(bftSignedInt32);
    value.SetAsInteger(nr);
    cursor.SetFieldValue(value, 0, false);
    TVDRVariant text(bftVarchar);
    text.SetAsAnsiString(name);
    cursor.SetFieldValue(text, 1, false);
  }
  // Reads the next record and, as the dataset layer does, keeps its id in
  // the buffer's bookmark area.
  bool next() {
    // Any result other than grrOK ends the walk, so an error reads like the end of the table to
    // the callers.
    if (cursor.GetRecordBuffer(grmNext) != grrOK) return false;
    cursor.SetBookmark(cursor.FCurrentRecordBuffer, cursor.CurrentRecordID);
    return true;
  }
  // Positions on the record with this number; false when there is none.
  bool go_to(int32_t nr) {
    // A linear scan in the cursor's current order and under its filter. On a match the buffer and
    // CurrentRecordID both belong to that record, ready for an edit or a delete.
    cursor.InternalFirst();
    while (next())
      if (number() == nr) return true;
    return false;
  }
  // The edit buffer receives the record as it was read, so this must come after go_to() and before
  // the first set(), which overwrites the current buffer.
  void begin_edit() {
    std::memcpy(cursor.FEditRecordBuffer, cursor.FCurrentRecordBuffer, static_cast<size_t>(cursor.FRecordBufferSize));
    cursor.InternalEdit();
  }
  int32_t number() const {
    TVDRVariant value(bftSignedInt32);
    cursor.GetFieldValue(value, 0, false);
    return value.AsInteger();
  }
  std::string name() const {
    TVDRVariant value(bftVarchar);
    cursor.GetFieldValue(value, 1, false);
    return value.AsAnsiString();
  }
  // Walks all records the cursor shows, from the first one. It leaves the cursor past the end, so
  // a test has to position again before it edits or deletes.
  std::vector<int32_t> numbers() {
    std::vector<int32_t> result;
    cursor.InternalFirst();
    while (next()) result.push_back(number());
    return result;
  }

  // Public, because the tests call the cursor directly and check its offsets, flags and error
  // codes.
  TVDRLocalCursor cursor;

 private:
  TVDRFieldDefs none_fields;
  TVDRIndexDefs none_indexes;
  TVDRConstraintDefs none_constraints;
};

// Gives each test its own table in the in-memory database, reached through the session of memory_.
// Other components that open the same database name see the same tables.
class LocalCursor : public testing::Test {
 protected:
  void SetUp() override {
    memory_.SetDatabaseName("MEMORY");
    memory_.SetTemporary(true);
    memory_.Open();
    // The test's name makes the table name unique within the suite, so that tests sharing the
    // database do not meet each other's tables.
    table_ = std::string("T_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    create(table_);
  }
  void TearDown() override {
    TVDRLocalCursor dropper;
    dropper.FSession = memory_.Handle();
    for (const std::string& name : {table_, std::string("Other")}) {
      dropper.FTableName = name;
      // A test may have dropped its table already, and only some create Other; DeleteTable on a
      // missing table raises 20132.
      if (memory_.Handle()->TableExists(name)) dropper.DeleteTable();
    }
  }
  // Nr is required; Name has an index.
  void create(const std::string& name) {
    // The conversions depend on each other: the index definitions need the platform field
    // definitions, and the engine's field definitions need the converted indexes. The last
    // conversion also fills the constraints, among them the one that makes a post without Nr fail.
    TVDRAdvFieldDefs adv;
    adv.Add("Nr", aftInteger, 0, true);
    adv.Add("Name", aftString, 6, false);
    TFieldDefs platform;
    ConvertAdvFieldDefsToFieldDefs(adv, platform);
    TVDRAdvIndexDefs adv_indexes;
    adv_indexes.Add("ByName", "Name", 0);
    TVDRIndexDefs indexes;
    ConvertAdvIndexDefsToVDRIndexDefs(adv_indexes, indexes, platform);
    TVDRFieldDefs fields;
    TVDRConstraintDefs constraints;
    ConvertAdvFieldDefsToVDRFieldDefs(adv, fields, indexes, false, constraints);
    // CreateTable replaces a table of the same name, so calling create() twice leaves an empty
    // table and raises no error.
    TVDRLocalCursor creator;
    creator.FSession = memory_.Handle();
    creator.FTableName = name;
    creator.CreateTable(fields, indexes, constraints);
  }
  TVDRBaseSession& session() { return *memory_.Handle(); }

  TVDRDatabase memory_;
  std::string table_;
};

TEST_F(LocalCursor, RecordLayout) {
  open_cursor c(session(), table_);
  const TVDRLocalCursor& cursor = c.cursor;
  const TVDRFieldDef& name = *cursor.FFieldDefs.GetFieldDef(1);
  EXPECT_EQ(cursor.FFieldValuesOffset, 1) << "one byte of null flags for two fields";
  // The bookmark area starts right behind the last field, without a gap. The whole record is null
  // flags, field values, six bytes of record id and one flag byte.
  EXPECT_EQ(cursor.FBookmarkOffset, name.FMemoryOffset + name.FMemoryDataSize);
  EXPECT_EQ(cursor.FKeyOffset, cursor.FBookmarkOffset);
  EXPECT_EQ(cursor.FKeyBufferSize, cursor.FBookmarkOffset + 6);
  // The seventh byte, at FBookmarkOffset + 6, is the record's flag; the key buffer ends just
  // before it.
  EXPECT_EQ(cursor.FRecordSize, cursor.FBookmarkOffset + 7);
  // No calculated fields are defined, so the buffer is no longer than the record; such fields
  // would start where the record ends.
  EXPECT_EQ(cursor.FRecordBufferSize, cursor.FRecordSize);
  EXPECT_EQ(cursor.FCalculatedFieldsOffset, cursor.FRecordSize);
  EXPECT_EQ(cursor.FVisibleFieldDefs.GetFieldDef(1)->FFieldNoReference, 1);
}

TEST_F(LocalCursor, InsertNavigateAndCount) {
  open_cursor c(session(), table_);
  c.insert(1, "Anna");
  c.insert(2, "Bernd");
  c.insert(3, "Carla");
  EXPECT_EQ(c.cursor.GetRecordCount(), 3);
  EXPECT_EQ(c.numbers(), (std::vector<int32_t>{1, 2, 3}));
  // InternalLast stands behind the last record, so the first step back yields 3 and not 2.
  // InternalFirst likewise stands before the first record, which is why stepping back from there
  // gives grrBOF.
  c.cursor.InternalLast();
  ASSERT_EQ(c.cursor.GetRecordBuffer(grmPrior), grrOK);
  EXPECT_EQ(c.number(), 3);
  EXPECT_EQ(c.cursor.GetRecordBuffer(grmPrior), grrOK);
  EXPECT_EQ(c.name(), "Bernd");
  c.cursor.InternalFirst();
  EXPECT_EQ(c.cursor.GetRecordBuffer(grmPrior), grrBOF);

  // Record ids order the records without an index.
  const TVDRPageItemID a{1, 2}, b{1, 3}, d{2, 0};
  // The first number of an id decides before the second: {1, 2} comes before {1, 3}, while {2, 0}
  // comes after {1, 3} although its second number is smaller.
  EXPECT_EQ(c.cursor.CompareRecordsOrder(a, b), -1);
  EXPECT_EQ(c.cursor.CompareRecordsOrder(d, b), 1);
  EXPECT_EQ(c.cursor.CompareRecordsOrder(a, a), 0);
}

TEST_F(LocalCursor, PostAfterAnotherSessionChangedOrDeletedTheRecord) {
  // A second component on the same database name has a session of its own, so the two cursors work
  // on one table as two users would.
  TVDRDatabase second_component;
  second_component.SetDatabaseName("MEMORY");
  second_component.SetTemporary(true);
  second_component.Open();
  open_cursor mine(session(), table_), other(*second_component.Handle(), table_);
  mine.insert(1, "Anna");
  mine.insert(2, "Bernd");

  // The edit of mine begins before the other session touches the record. That session can still
  // edit and post it, so a begun edit does not lock others out; the conflict shows only when mine
  // posts.
  ASSERT_TRUE(mine.go_to(1));
  mine.begin_edit();
  ASSERT_EQ(mine.cursor.FErrorCode, 0);
  mine.set(1, "Mine");
  ASSERT_TRUE(other.go_to(1));
  other.begin_edit();
  other.set(1, "Other");
  other.cursor.InternalPost(false);
  ASSERT_EQ(other.cursor.FErrorCode, 0);
  mine.cursor.InternalPost(false);
  EXPECT_EQ(mine.cursor.FErrorCode, vdr::cursor_error::UpdateModified);
  EXPECT_EQ(mine.name(), "Mine") << "the user's values stay in the buffer";
  // Reads the record from the table again, which proves that the refused post has not overwritten
  // the other session's value.
  ASSERT_TRUE(other.go_to(1));
  EXPECT_EQ(other.name(), "Other");

  ASSERT_TRUE(mine.go_to(2));
  mine.begin_edit();
  mine.set(2, "Mine");
  ASSERT_TRUE(other.go_to(2));
  // The record vanishes between the edit and the post. This gets its own error code, so a caller
  // can tell a deleted record from a changed one.
  other.cursor.InternalDelete();
  ASSERT_EQ(other.cursor.FErrorCode, 0);
  mine.cursor.InternalPost(false);
  EXPECT_EQ(mine.cursor.FErrorCode, vdr::cursor_error::UpdateDeleted);
  EXPECT_EQ(mine.name(), "Mine");
}

TEST_F(LocalCursor, DeleteAfterAnotherSessionChangedOrDeletedTheRecord) {
  TVDRDatabase second_component;
  second_component.SetDatabaseName("MEMORY");
  second_component.SetTemporary(true);
  second_component.Open();
  open_cursor mine(session(), table_), other(*second_component.Handle(), table_);
  mine.insert(1, "Anna");
  mine.insert(2, "Bernd");

  // No edit is begun here: the delete is checked against the record as go_to() read it, and that
  // reading is out of date once the other session posts.
  ASSERT_TRUE(mine.go_to(1));
  ASSERT_TRUE(other.go_to(1));
  other.begin_edit();
  other.set(1, "Other");
  other.cursor.InternalPost(false);
  mine.cursor.InternalDelete();
  EXPECT_EQ(mine.cursor.FErrorCode, vdr::cursor_error::DeleteModified);

  ASSERT_TRUE(mine.go_to(2));
  ASSERT_TRUE(other.go_to(2));
  other.cursor.InternalDelete();
  mine.cursor.InternalDelete();
  EXPECT_EQ(mine.cursor.FErrorCode, vdr::cursor_error::DeleteDeleted);
  // Record 1 survived the refused delete, and 2 is gone through the other session's delete.
  EXPECT_EQ(mine.numbers(), std::vector<int32_t>{1});

  // Reading the record again brings in the other session's change, so the same delete now succeeds
  // and the error code returns to 0.
  ASSERT_TRUE(mine.go_to(1));
  mine.cursor.InternalDelete();
  EXPECT_EQ(mine.cursor.FErrorCode, 0);
  EXPECT_EQ(mine.cursor.GetRecordCount(), 0);
}

TEST_F(LocalCursor, RenameTable) {
  TVDRLocalCursor cursor;
  cursor.FSession = &session();
  cursor.FTableName = table_;
  create("Other");
  // Table names are compared without regard to case, so OTHER collides with Other. The table's own
  // name in the same spelling is a separate error, 30452.
  EXPECT_EQ(native_error_of([&] { cursor.RenameTable("OTHER"); }), 30451);
  EXPECT_EQ(native_error_of([&] { cursor.RenameTable(table_); }), 30452);
  // A new name that differs from the old one only in case is accepted, so the check for an
  // existing table must not count the table being renamed. The cursor's FTableName follows the
  // rename.
  const std::string upper = AnsiUpperCase(table_);
  cursor.RenameTable(upper);
  EXPECT_EQ(cursor.FTableName, upper);
  EXPECT_TRUE(session().TableExists(upper));
  // The cursor was never opened, so each operation looks the table up by FTableName and reports
  // its absence with a code of its own.
  cursor.FTableName = "Missing";
  EXPECT_EQ(native_error_of([&] { cursor.RenameTable("X"); }), 20134);
  EXPECT_EQ(native_error_of([&] { cursor.DeleteTable(); }), 20132);
  EXPECT_EQ(native_error_of([&] { cursor.EmptyTable(); }), 20133);
}

// Values the session keeps for a table's fields (the last autoinc value
// given) go with the table, also when it is closed as it is dropped.
TEST_F(LocalCursor, DroppingATableForgetsTheSessionsValuesOfItsFields) {
  int32_t nr_id = -1;
  {
    // The block closes this cursor before the table is dropped; only the field's object id is
    // kept.
    open_cursor c(session(), table_);
    nr_id = c.cursor.FFieldDefs.GetFieldDef(0)->FObjectID;
  }
  // An id that belongs to no field of the table. Its value must survive the drop, which shows that
  // the session forgets by field id and does not clear everything.
  const int32_t unrelated = nr_id + 1000;
  session().SetObject(std::make_unique<TVDRSessionNamedObjectSequenceValue>(nr_id, 7));
  session().SetObject(std::make_unique<TVDRSessionNamedObjectSequenceValue>(unrelated, 8));
  ASSERT_NE(session().GetObjectByID(nr_id), nullptr);

  TVDRLocalCursor dropper;
  dropper.FSession = &session();
  dropper.FTableName = table_;
  dropper.DeleteTable();
  EXPECT_FALSE(session().TableExists(table_));
  EXPECT_EQ(session().GetObjectByID(nr_id), nullptr);
  EXPECT_NE(session().GetObjectByID(unrelated), nullptr);
  // No table owns this id, so no drop would remove the value from the session.
  session().DeleteObject(unrelated);
}

TEST_F(LocalCursor, MissingTableAndTableDataLock) {
  TVDRLocalCursor cursor;
  cursor.FSession = &session();
  cursor.FTableName = "Nirgends";
  TVDRFieldDefs fields;
  TVDRIndexDefs indexes;
  TVDRConstraintDefs constraints;
  EXPECT_EQ(native_error_of([&] { cursor.OpenTableByFieldDefs(fields, indexes, constraints); }), 10028);
  // The failed open leaves the cursor without a table, so both locking and unlocking its data are
  // refused, each with its own code.
  EXPECT_EQ(native_error_of([&] { cursor.LockTableData(); }), 10260);
  EXPECT_EQ(native_error_of([&] { cursor.UnlockTableData(); }), 10261);
}

// A new record is cleared to the definitions the cursor holds: null flags
// set, every field zero, nothing past the last field touched. The same
// cursor, opened again after the table gained a field, clears that field
// too.
TEST_F(LocalCursor, ANewRecordIsClearedToTheFieldsTheCursorOpenedWith) {
  TVDRLocalCursor cursor;
  cursor.FSession = &session();
  cursor.FTableName = table_;
  // Opens the cursor, clears a record and checks it byte by byte. It closes the table at the end,
  // so that the next call has to take up the definitions as they are then.
  const auto expect_cleared = [&](int32_t fields) {
    cursor.OpenTableByFieldDefs(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs());
    cursor.InternalInitFieldDefs();
    ASSERT_EQ(cursor.FFieldDefs.GetCount(), fields);
    // The filler 0xAB is neither of the values clearing writes, so every byte left untouched can
    // be recognised.
    std::vector<uint8_t> buffer(static_cast<size_t>(cursor.FRecordBufferSize), 0xAB);
    cursor.InternalInitRecord(buffer.data(), false);
    for (int32_t at = 0; at < cursor.FRecordBufferSize; ++at) {
      // Three ranges follow each other: null flags 0xFF, field values 0, and the filler from the
      // bookmark area on. With two fields FFieldValuesOffset is 1, so byte 0 is 0xFF and the zeros
      // start at byte 1.
      const uint8_t want = at < cursor.FFieldValuesOffset ? 0xFF : at < cursor.FBookmarkOffset ? 0 : 0xAB;
      ASSERT_EQ(buffer[static_cast<size_t>(at)], want) << "byte " << at << " of " << cursor.FRecordBufferSize;
    }
    cursor.CloseTable();
  };
  expect_cleared(2);

  TVDRTable table;
  table.SetDatabaseName(memory_.DatabaseName());
  table.SetTableName(table_);
  table.Open();
  table.Close();
  // The restructure definitions already hold Nr and Name at this point, so adding Ort makes three
  // fields.
  table.RestructureFieldDefs().Add("Ort", aftString, 40, false);
  std::string log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  expect_cleared(3);
}

TEST_F(LocalCursor, CreateTableReplacesAnExistingOne) {
  {
    // The block closes the cursor before the table is created again; the count of 0 afterwards
    // shows that Anna's record went with the old table.
    open_cursor c(session(), table_);
    c.insert(1, "Anna");
  }
  create(table_);
  open_cursor c(session(), table_);
  EXPECT_EQ(c.cursor.GetRecordCount(), 0);
}

// A table whose making is refused is not left half made: neither listed
// nor in the way of making it again.
TEST_F(LocalCursor, ARefusedNewTableLeavesNothingOfItself) {
  TVDRLocalCursor creator;
  creator.FSession = &session();
  creator.FTableName = "Other";
  // A table without fields is refused. The name must be free afterwards, which the normal create()
  // that follows confirms.
  EXPECT_EQ(native_error_of([&] { creator.CreateTable(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs()); }),
            10025);
  EXPECT_FALSE(session().TableExists("Other"));
  create("Other");
  open_cursor c(session(), "Other");
  EXPECT_EQ(c.cursor.GetRecordCount(), 0);
}

TEST_F(LocalCursor, ConstraintFailureOnPostKeepsTheRecordForCorrection) {
  open_cursor c(session(), table_);
  // Nr stays null because only Name is set, and the post fails on the required field. The failure
  // is reported in FErrorCode and FErrorMessage, not as an exception.
  c.cursor.InternalInitRecord(c.cursor.FCurrentRecordBuffer, true);
  TVDRVariant text(bftVarchar);
  text.SetAsAnsiString("Anna");
  c.cursor.SetFieldValue(text, 1, false);
  c.cursor.InternalPost(true);
  EXPECT_EQ(c.cursor.FErrorCode, vdr::cursor_error::ConstraintFailed);
  EXPECT_FALSE(c.cursor.FErrorMessage.empty());
  EXPECT_EQ(c.cursor.GetRecordCount(), 0) << "nothing is written";
  EXPECT_FALSE(c.cursor.CheckConstraints(true));
  TVDRVariant nr(bftSignedInt32);
  nr.SetAsInteger(7);
  // Only the missing value is added. The buffer is not initialised again, so Anna is still in it
  // when the second post writes the record.
  c.cursor.SetFieldValue(nr, 0, false);
  EXPECT_TRUE(c.cursor.CheckConstraints(true));
  c.cursor.InternalPost(true);
  EXPECT_EQ(c.cursor.FErrorCode, 0);
  EXPECT_EQ(c.cursor.GetRecordCount(), 1);
  EXPECT_EQ(c.cursor.FCurrentRecordBuffer[c.cursor.FBookmarkOffset + 6], 3) << "flag of an inserted record";
}

TEST_F(LocalCursor, FiltersLocateIndexesAndDistinct) {
  open_cursor c(session(), table_);
  c.insert(3, "Berta");
  c.insert(1, "Anna");
  c.insert(2, "Berta");

  // The records lie in the order of insertion, 3, 1, 2; the filter drops 1 and keeps the order of
  // the rest.
  c.cursor.ActivateFilters("Nr > 1", false, false);
  EXPECT_EQ(c.numbers(), (std::vector<int32_t>{3, 2}));
  c.cursor.DeactivateFilters();
  EXPECT_EQ(c.numbers(), (std::vector<int32_t>{3, 1, 2}));

  // The first flag makes the search ignore case, so "anna" finds Anna.
  EXPECT_TRUE(c.cursor.Locate("Name", TVariant(std::string("anna")), true, false));
  c.cursor.SetBookmark(c.cursor.FCurrentRecordBuffer, c.cursor.CurrentRecordID);
  EXPECT_EQ(c.number(), 1);
  EXPECT_FALSE(c.cursor.Locate("Name", TVariant(std::string("Carl")), false, false));

  c.cursor.SetIndexName("ByName");
  EXPECT_EQ(c.numbers().front(), 1) << "Anna first in name order";
  ASSERT_TRUE(c.go_to(3));
  const TVDRPageItemID berta3 = c.cursor.CurrentRecordID;
  ASSERT_TRUE(c.go_to(1));
  const TVDRPageItemID anna = c.cursor.CurrentRecordID;
  // Record 3 was inserted before record 1, so the ids alone would give -1; by name Berta comes
  // after Anna, which gives 1.
  EXPECT_EQ(c.cursor.CompareRecordsOrder(berta3, anna), 1) << "the index decides before the record ids";
  EXPECT_EQ(c.cursor.CompareRecordsOrder(anna, berta3), -1);
  EXPECT_EQ(c.cursor.CompareRecordsOrder(TVDRPageItemID{9999, 0}, anna), -1) << "an unreadable record sorts first";
  EXPECT_EQ(c.cursor.CompareRecordsOrder(anna, TVDRPageItemID{9999, 0}), 1);

  TStringList fields, orders, cases;
  fields.Add("Name");
  orders.Add("ASC");
  cases.Add("CASE");
  c.cursor.SetIndexName("");
  // Berta occurs twice, so two of the three records remain. The index is taken off first, so the
  // distinct works on the plain record order.
  c.cursor.ApplyDistinct(fields, orders, cases);
  EXPECT_EQ(c.cursor.FDistinctFieldCount, 1);
  EXPECT_EQ(c.numbers().size(), 2u);

  // Index names are compared without regard to case, so byname counts as the existing ByName.
  EXPECT_EQ(native_error_of([&] {
              TVDRIndexDef again;
              again.FName = "byname";
              c.cursor.AddIndex(again);
            }),
            20022);
  EXPECT_EQ(native_error_of([&] { c.cursor.DeleteIndex("Fehlt"); }), 20021);
}

// A query's result table keeps its cursor while it waits for the next
// result. Only a plain cursor may be kept: a filter, index or distinct it
// carries would shape the next result. Restarted on the emptied table, it
// stands where a cursor opened on the table anew starts, whatever the last
// reader left behind.
TEST_F(LocalCursor, OnlyAPlainCursorIsRestartedAndItStartsAsANewOne) {
  open_cursor c(session(), table_);
  // Between two changes the cursor has no edit copy.
  uint8_t* const edit = std::exchange(c.cursor.FEditRecordBuffer, nullptr);
  c.insert(1, "Anna");
  c.insert(2, "Berta");
  EXPECT_TRUE(c.cursor.Plain());
  const struct {
    const char* what;
    std::function<void()> set;
    std::function<void()> undo;
  } carried[] = {
      {"a filter", [&] { c.cursor.ActivateFilters("Nr > 1", false, false); }, [&] { c.cursor.DeactivateFilters(); }},
      {"an index", [&] { c.cursor.SetIndexName("ByName"); }, [&] { c.cursor.SetIndexName(""); }},
      {"an edit copy", [&] { c.cursor.FEditRecordBuffer = edit; }, [&] { c.cursor.FEditRecordBuffer = nullptr; }},
  };
  // Each state is set and undone alone, so a false from Plain() can come only from the state named
  // in the trace.
  for (const auto& state : carried) {
    SCOPED_TRACE(state.what);
    state.set();
    EXPECT_FALSE(c.cursor.Plain());
    state.undo();
    EXPECT_TRUE(c.cursor.Plain());
  }

  // The last reader went past the end of a read-only result with room for
  // calculated fields; the table is emptied as a parked result table is.
  EXPECT_EQ(c.numbers(), (std::vector<int32_t>{1, 2}));
  c.cursor.FReadOnly = true;
  // Only the size is raised; the buffer itself does not grow. Restart has to bring the size back
  // to FRecordSize before the buffer is used again.
  c.cursor.FRecordBufferSize += 9;
  c.cursor.FTableData->EmptyTable(nullptr);
  // Restart drops the pointer without freeing the buffer, so the test keeps it here and hands the
  // same buffer back for the next reader.
  uint8_t* const current = c.cursor.FCurrentRecordBuffer;
  c.cursor.Restart();
  // No buffer of the last reader is taken for the next.
  EXPECT_EQ(c.cursor.FCurrentRecordBuffer, nullptr);
  c.cursor.FCurrentRecordBuffer = current;
  EXPECT_FALSE(c.cursor.FReadOnly);
  EXPECT_EQ(c.cursor.FRecordBufferSize, c.cursor.FRecordSize);
  EXPECT_TRUE(c.cursor.FirstPosition);
  EXPECT_FALSE(c.cursor.LastPosition);
  EXPECT_TRUE(c.cursor.DefinitionsCurrent());
  EXPECT_EQ(c.cursor.GetRecordCount(), 0);
  ASSERT_EQ(c.cursor.GetRecordBuffer(grmNext), grrEOF);
  c.insert(5, "Emil");
  c.insert(4, "Dora");
  // Only the new records appear, in the order of insertion, so nothing of the earlier result is
  // left.
  EXPECT_EQ(c.numbers(), (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(c.cursor.GetRecordCount(), 2);
  // Returned so that the destructor of open_cursor frees it.
  c.cursor.FEditRecordBuffer = edit;
}

TEST_F(LocalCursor, TemporaryTablesRefuseEditAndDelete) {
  open_cursor c(session(), table_);
  c.insert(1, "Anna");
  ASSERT_TRUE(c.go_to(1));
  // Set by hand on an ordinary table, which is enough for the cursor to refuse. Both refusals
  // arrive in FErrorCode without an exception, and the count of 1 shows that nothing was deleted.
  c.cursor.FTemporary = true;
  c.cursor.InternalEdit();
  EXPECT_EQ(c.cursor.FErrorCode, vdr::cursor_error::UpdateInTemporary);
  c.cursor.InternalDelete();
  EXPECT_EQ(c.cursor.FErrorCode, vdr::cursor_error::DeleteInTemporary);
  c.cursor.FTemporary = false;
  EXPECT_EQ(c.cursor.GetRecordCount(), 1);
}

TEST(LocalBLOBStream, ReadStreamsRefuseWriting) {
  // The cursor is never opened: the stream reads and writes its own memory stream, which it takes
  // over. Each mode therefore gets fresh bytes.
  TVDRLocalCursor cursor;
  for (const TVDRBLOBOpenMode mode : {bomRead, bomWrite, bomReadWrite}) {
    auto bytes = std::make_unique<TVDRMemoryStream>();
    bytes->Write("abc", 3);
    // Writing left the position at 3; without going back, the read below would find nothing.
    bytes->Seek(0, soBeginning);
    TVDRLocalBLOBStream stream(std::move(bytes), cursor, mode, 2);
    char read[3] = {};
    EXPECT_EQ(stream.Read(read, 3), 3);
    EXPECT_EQ(std::string(read, 3), "abc");
    if (mode == bomRead) {
      EXPECT_EQ(native_error_of([&] { stream.Write("x", 1); }), 10115);
      EXPECT_EQ(native_error_of([&] { stream.SetSize(0); }), 10116);
      EXPECT_FALSE(stream.FModified);
      EXPECT_EQ(stream.GetSize(), 3);
    } else {
      // The read has moved the position to 3, so the write appends and the size becomes 4; at
      // position 0 it would overwrite and the size would stay 3.
      stream.Write("d", 1);
      EXPECT_TRUE(stream.FModified);
      EXPECT_EQ(stream.GetSize(), 4);
    }
  }
}

}  // namespace
