// Tables of the temporary database "TEMP": appended rows, their index, BLOB
// values and refusals, with a memory share small enough to force spilling.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/database/VDRTemporaryDatabaseData.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/tables/VDRTemporaryTableData.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/tests/db_cursor.h"

namespace {

// The table behind these tests has three columns, and the code addresses them by number: 0 is Nr,
// 1 is Name, 2 is Memo. A new column belongs at the end, or the numbers in SetMemo, Memo and the
// tests shift. The only index, idxName, is on column 1.
class temp_table : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spilling test leans on this small share: with it 5000 rows have to leave the record
    // cache and open both temporary page files.
    temp.FMemoryShare = 4096;
    temp.ConnectSession(session);
    const storage_test::field_defs fields = storage_test::field_defs()
        .add("Nr", aftInteger)
        .add("Name", aftString, 30)
        .add("Memo", aftMemo);
    TVDRIndexDefs indexes;
    TVDRIndexDef* byName = indexes.AddCreated();
    byName->FName = "idxName";
    byName->FIndexColumns = {{"Name", false, false, 30}};
    cursor.FTemporary = true;
    cursor.CreateTable(fields, indexes, TVDRConstraintDefs());
    cursor.Open();
  }
  // The cast is unchecked and FTableData is dereferenced, so this works only after SetUp has
  // created and opened a table in the temporary database.
  TVDRTemporaryTableData& table() const { return static_cast<TVDRTemporaryTableData&>(*cursor.FTableData); }
  // Names come from (Nr * 37) % 1009, so they reach the index out of order: 1 gives "Zeile 37", 28
  // gives 1036 % 1009, "Zeile 27". As 1009 is prime, the first 1009 rows have distinct names and
  // later rows repeat them, which puts duplicates into the index as well.
  void Insert(int32_t Nr) {
    cursor.Insert({std::to_string(Nr), "Zeile " + std::to_string((Nr * 37) % 1009)});
    ASSERT_EQ(cursor.FErrorCode, 0);
  }
  // Fills only the current record buffer; the caller initialises the record before and posts it
  // afterwards if the row is to be kept. An empty text skips Write but still passes through
  // WriteBLOBFieldToRecordBuffer, and the field then reads back as null.
  void SetMemo(const std::string& Text) {
    std::unique_ptr<TVDRStream> stream = table().InternalCreateBlobStream(cursor, true, 2, bomWrite);
    if (!Text.empty()) stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
    stream->FModified = true;
    table().WriteBLOBFieldToRecordBuffer(cursor, 2, *stream);
  }
  // Reads the value the current record buffer refers to, posted or not. The tests look at the null
  // flag first wherever the field may be empty.
  std::string Memo() {
    std::unique_ptr<TVDRStream> stream = table().InternalCreateBlobStream(cursor, false, 2, bomRead);
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    if (!text.empty()) stream->Read(text.data(), stream->Size());
    return text;
  }

  // The cursor is built from temp and session, so both stand before it; members are destroyed in
  // reverse order, and the cursor goes first.
  TVDRTemporaryDatabaseData temp;
  test_engine::Session session;
  db_cursor cursor{temp, session, "Ergebnis"};
};

TEST_F(temp_table, a_tiny_memory_share_spills_and_returns_exactly_the_rows_written) {
  constexpr int32_t kRows = 5000;
  std::vector<std::string> numbers, names;
  for (int32_t i = 0; i < kRows; ++i) {
    Insert(i);
    numbers.push_back(std::to_string(i));
    names.push_back("Zeile " + std::to_string((i * 37) % 1009));
  }
  auto& records = static_cast<TVDRTemporaryRecordManager&>(*table().FRecordManager);
  // Without these three checks the walks below could pass on rows that had never left memory. The
  // record manager and the page manager each have a temporary file of their own.
  EXPECT_LT(records.FCachedRecordCount, kRows);
  EXPECT_NE(records.FTempPageFile, nullptr);
  EXPECT_NE(table().FTemporaryPageManager->FTempPageFile, nullptr);
  EXPECT_EQ(cursor.GetRecordCount(), kRows);
  // Without an index the rows come in the order they were inserted, so the numbers stay unsorted
  // text: "2" before "10".
  EXPECT_EQ(cursor.Walk("", 0), numbers);
  // The index is expected to order by characters, as std::sort does here: "Zeile 10" comes before
  // "Zeile 2". Repeated names must turn up as often as they were inserted.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(cursor.Walk("idxName", 1), names);
}

TEST_F(temp_table, rows_are_never_changed_and_record_numbers_start_at_one) {
  for (int32_t i = 0; i < 5; ++i) Insert(i);
  // Record number 0 is raised to 1. Row n was inserted with Nr n - 1, so asking for 4 reads "3",
  // and asking for 0 or 1 reads "0".
  for (const int64_t recNo : {int64_t{0}, int64_t{1}, int64_t{4}}) {
    table().InternalSetRecNo(cursor, recNo);
    ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(cursor.Text(0), std::to_string(std::max<int64_t>(recNo, 1) - 1));
    EXPECT_EQ(table().InternalGetRecNo(cursor), std::max<int64_t>(recNo, 1));
  }
  // Both calls answer false instead of throwing, and the counts below show that no row went away.
  EXPECT_FALSE(table().UpdateRecord(cursor));
  EXPECT_FALSE(table().DeleteRecord(cursor));
  EXPECT_EQ(cursor.GetRecordCount(), 5);
  EXPECT_EQ(table().GetBitmapRecordCount(0), 5);
  // Emptying has to clear the index along with the rows; an entry left behind would show up in the
  // walk.
  table().EmptyTable(&cursor);
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  EXPECT_TRUE(cursor.Walk("idxName", 1).empty());
}

TEST_F(temp_table, memo_values_are_appended_and_read_back) {
  // The third text is 3 * 1048576 = 3145728 bytes, there to push the BLOB stream into its file.
  // "danach" follows it to show that a value appended after the large one is still found.
  const std::vector<std::string> texts = {"", "kurz", std::string(3 << 20, 'x'), "danach"};
  for (size_t k = 0; k < texts.size(); ++k) {
    cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
    TVDRVariant nr(bftVarchar);
    nr.SetAsAnsiString(std::to_string(k));
    cursor.SetFieldValue(nr, 0, true);
    SetMemo(texts[k]);
    cursor.InternalPost(true);
    ASSERT_EQ(cursor.FErrorCode, 0);
  }
  // InternalFirst stands before the first row, so the first grmNext below returns row 0 and not
  // row 1.
  cursor.InternalFirst();
  for (size_t k = 0; k < texts.size(); ++k) {
    ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);
    // An empty memo comes back as null, so Memo() is called only for the other texts.
    EXPECT_EQ(CheckNullFlag(2, cursor.FCurrentRecordBuffer), texts[k].empty());
    if (!texts[k].empty()) {
      EXPECT_EQ(Memo(), texts[k]);
    }
  }
  EXPECT_TRUE(table().FBLOBFile->InFile());

  TVDRPartialTemporaryBLOBDescriptor d{};
  void* data = nullptr;
  // This part works on the record buffer alone and posts nothing.
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  SetMemo("direkt");
  table().GetDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, d, data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(d.UncompressedSize, 6);
  // The bytes are copied before FreeDirectBlobData, which sets data to null. CompressedSize is the
  // number of bytes at data, UncompressedSize the length of the text, 6 for "direkt".
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + d.CompressedSize);
  table().FreeDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, d, data);
  EXPECT_EQ(data, nullptr);
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  void* source = copy.data();
  // The descriptor is used again after the free, so its sizes must outlast it. Together with the
  // copied bytes it rebuilds the value in a freshly initialised record.
  table().SetDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, d, source);
  EXPECT_EQ(Memo(), "direkt");
  TVDRPartialTemporaryBLOBDescriptor none{};
  // A zeroed descriptor makes the field null, although source still points to bytes.
  table().SetDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, none, source);
  EXPECT_TRUE(CheckNullFlag(2, cursor.FCurrentRecordBuffer));
}

// A value shared by another table stays that value's bytes, beside values
// appended to the BLOB stream; readers get the bytes, writers a copy of
// their own, and emptying the table lets the shared bytes go.
TEST_F(temp_table, shared_values_read_back_beside_appended_ones_and_are_never_written_through) {
  const std::string text(5000, 'g');
  auto owner = std::make_shared<std::string>(text);
  const std::vector<std::string> expected = {"vorher", text, "nachher", ""};
  for (size_t k = 0; k < expected.size(); ++k) {
    cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
    // Row 1 shares the 5000 bytes and row 3 shares a length of zero from the same owner; rows 0
    // and 2 go through the BLOB stream.
    if (k == 1) {
      ASSERT_TRUE(table().ShareBlobValue(cursor, 2, owner, owner->data(), static_cast<int64_t>(owner->size())));
    } else if (k == 3) {
      ASSERT_TRUE(table().ShareBlobValue(cursor, 2, owner, owner->data(), 0));
    } else {
      SetMemo(expected[k]);
    }
    cursor.InternalPost(true);
    ASSERT_EQ(cursor.FErrorCode, 0);
  }
  // One reference is the test's own and one is held for row 1. The zero-length value of row 3 took
  // none, or the count would be 3.
  EXPECT_EQ(owner.use_count(), 2);
  cursor.InternalFirst();
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(cursor.GetRecordBuffer(grmNext), grrOK);
    EXPECT_EQ(CheckNullFlag(2, cursor.FCurrentRecordBuffer), expected[k].empty()) << k;
    if (!expected[k].empty()) {
      EXPECT_EQ(Memo(), expected[k]) << k;
    }
  }

  // Record numbers start at one, so record 2 is the shared value at k == 1.
  table().InternalSetRecNo(cursor, 2);
  ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  {
    // The writer starts with the shared 5000 bytes and grows to 5001 in its own copy. It is
    // dropped without WriteBLOBFieldToRecordBuffer, so the record keeps its value.
    std::unique_ptr<TVDRStream> writer = table().InternalCreateBlobStream(cursor, false, 2, bomReadWrite);
    ASSERT_EQ(writer->Size(), 5000);
    writer->Seek(0, soEnd);
    writer->Write("!", 1);
    EXPECT_EQ(writer->Size(), 5001);
  }
  std::unique_ptr<TVDRStream> reader = table().InternalCreateBlobStream(cursor, false, 2, bomRead);
  EXPECT_THROW(reader->Write("!", 1), EVDRException);
  EXPECT_EQ(*owner, text);
  EXPECT_EQ(Memo(), text);

  TVDRPartialTemporaryBLOBDescriptor d{};
  void* data = nullptr;
  table().GetDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, d, data);
  ASSERT_NE(data, nullptr);
  // The direct data lies at another address than the owner's bytes, so freeing it below does not
  // touch them.
  EXPECT_NE(data, static_cast<const void*>(owner->data()));
  EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(d.CompressedSize)), text);
  table().FreeDirectBlobData(cursor, 2, cursor.FCurrentRecordBuffer, d, data);

  // The reader goes first, so that an open stream cannot be what keeps the count above 1.
  reader.reset();
  table().EmptyTable(&cursor);
  EXPECT_EQ(owner.use_count(), 1);
}

// A slot that names no shared value is damage, not an address to follow.
TEST_F(temp_table, a_shared_value_slot_out_of_range_is_refused) {
  cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
  // The null flag is cleared so that the field counts as filled and its slot is looked at.
  SetNullFlag(false, 2, cursor.FCurrentRecordBuffer);
  vdr::put_le<int64_t>(cursor.FCurrentRecordBuffer + cursor.FFieldDefs.GetFieldDef(2)->FMemoryOffset, -3);
  // EXPECT_THROW would check only the type; the catch also checks the error number, and FAIL
  // covers a call that returns.
  try {
    table().InternalCreateBlobStream(cursor, false, 2, bomRead);
    FAIL() << "read";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 10141);
  }
}

// Outside a transaction a new index is applied at once: a cancel of the
// session afterwards must not take its pages away.
TEST_F(temp_table, an_index_added_outside_a_transaction_survives_a_cancel) {
  // Inserted out of order, so that 0, 1, 2 in the walk can only come from the index and not from
  // the row order.
  for (const int32_t nr : {2, 0, 1}) Insert(nr);
  TVDRIndexDef def;
  def.FName = "idxNr";
  def.FIndexColumns = {{"Nr", false, false, 4}};
  table().AddIndex(def, &cursor);
  table().CancelChanges(cursor.GetSessionID(), false);
  // The cursor has index definitions of its own, which must be brought up to date before Walk can
  // find idxNr.
  cursor.FIndexDefs.Assign(table().FIndexManager->FIndexDefs);
  EXPECT_EQ(cursor.Walk("idxNr", 0), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(temp_table, a_table_without_fields_is_refused) {
  db_cursor other(temp, session, "Leer");
  try {
    // The refusal comes from CreateTable itself; the cursor is never opened.
    other.CreateTable(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs());
    FAIL() << "created";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 10132);
  }
}

// Fields renamed by number reach the cursor definitions made next, as
// they would if made from scratch, and the index's column. Definitions
// held elsewhere (the whole of them, or a list sharing their fields) keep
// the names they had; held nowhere, they are renamed where they are.
TEST_F(temp_table, renamed_fields_reach_only_the_cursor_definitions_made_next) {
  Insert(1);
  // What outlives the renaming in each round: nothing, the whole definitions object, or only a
  // field list that shares its fields.
  enum class hold { nothing, definitions, fields };
  for (const hold held : {hold::nothing, hold::definitions, hold::fields}) {
    const std::string suffix = std::to_string(static_cast<int>(held));
    SCOPED_TRACE(suffix);
    std::shared_ptr<const TVDRCursorDefinitions> before = table().CursorDefinitions();
    // Copied as text, because the field definition itself may be renamed in place. In the second
    // round this is "Kunde0", the name left by the first.
    const std::string old_name = before->Fields.GetFieldDef(1)->FName;
    TVDRFieldDefs shared;
    if (held == hold::fields) shared.Share(before->Fields);
    // Runs after Share, which still reads from before. In the fields round shared is then the only
    // one of the two left.
    if (held != hold::definitions) before.reset();
    const uint64_t version = table().StructureVersion();
    table().RenameFields({{1, "Kunde" + suffix}, {0, "Nummer" + suffix}});
    EXPECT_GT(table().StructureVersion(), version);
    const std::shared_ptr<const TVDRCursorDefinitions> renamed = table().CursorDefinitions();
    if (before) {
      EXPECT_EQ(before->Fields.GetFieldDef(1)->FName, old_name);
    }
    if (held == hold::fields) {
      EXPECT_EQ(shared.GetFieldDef(1)->FName, old_name);
    }
    EXPECT_EQ(table().FIndexManager->FIndexDefs.GetIndexDef(0)->FIndexColumns.at(0).FFieldName, "Kunde" + suffix);
    table().StructureChanged();
    const std::shared_ptr<const TVDRCursorDefinitions> made = table().CursorDefinitions();
    // If both were the same object, the comparisons below would compare it with itself. renamed is
    // still held, so the new object cannot reuse its address.
    ASSERT_NE(made, renamed);
    ASSERT_EQ(renamed->Fields.GetCount(), made->Fields.GetCount());
    EXPECT_EQ(renamed->MemoryRecordSize, made->MemoryRecordSize);
    EXPECT_EQ(renamed->Constraints.GetCount(), made->Constraints.GetCount());
    for (int32_t k = 0; k < made->Fields.GetCount(); ++k) {
      const TVDRFieldDef& got = *renamed->Fields.GetFieldDef(k);
      const TVDRFieldDef& want = *made->Fields.GetFieldDef(k);
      EXPECT_EQ(got.FName, want.FName) << k;
      EXPECT_EQ(got.FAdvancedFieldType, want.FAdvancedFieldType) << k;
      EXPECT_EQ(got.FMemoryOffset, want.FMemoryOffset) << k;
      EXPECT_EQ(got.FMemoryDataSize, want.FMemoryDataSize) << k;
      EXPECT_EQ(got.FFieldNoReference, want.FFieldNoReference) << k;
    }
    // The loop would also pass if both sides had kept the old names, so the new ones are checked
    // by value.
    EXPECT_EQ(made->Fields.GetFieldDef(0)->FName, "Nummer" + suffix);
    EXPECT_EQ(made->Fields.GetFieldDef(1)->FName, "Kunde" + suffix);
  }
  // The row inserted before the three renamings is still reached through the index, whose column
  // has had three new names since.
  EXPECT_EQ(cursor.Walk("idxName", 1), (std::vector<std::string>{"Zeile 37"}));
}

}  // namespace
