/*
 * Checks how a table cursor moves field values between callers and a raw record buffer, and how a
 * record bitmap numbers the records it shows. The FieldExchange cases start from a newly created,
 * opened table with eight columns; they write through the cursor or straight into the record
 * bytes, then read back by the other route or look at the null flags. Failing calls run inside
 * native_error_of, and the number it returns is compared with the expected one. The RecordBitmap
 * cases need only a table object and work on page numbers and bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

using namespace test_engine;

// One field of each exchange rule.
class FieldExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    db.ConnectSession(session);
    TVDRFieldDefs fields;
    const std::pair<const char*, TVDRAdvancedFieldType> columns[] = {
        {"Klein", aftShortint}, {"Ohne", aftCardinal}, {"Einfach", aftSingle}, {"Lang", aftExtended},
        {"Text", aftString},    {"Breit", aftWideString}, {"Zahl", aftInteger}, {"Memo", aftMemo}};
    storage_test::field_defs defs(fields);
    // Text and Breit get size 5, so a caller's buffer needs six elements, the last for the
    // terminator.
    for (const auto& [name, type] : columns) defs.add(name, type, IsSizebleFieldType(type) ? 5 : 0);
    cursor.CreateTable(fields, TVDRIndexDefs(), TVDRConstraintDefs());
    cursor.Open();
    // record aliases the cursor's own current buffer. Calls that take a record pointer and calls
    // that take none, such as SetFieldValue and Text, therefore work on the same bytes.
    record = cursor.FCurrentRecordBuffer;
    cursor.InternalInitRecord(record, false);
  }

  DatabaseData db;
  Session session;
  // Declared after db and session because it is built from them; members are destroyed in reverse
  // order, so the cursor goes first.
  Cursor cursor{db, session, "Werte"};
  uint8_t* record = nullptr;
};

TEST_F(FieldExchange, NarrowTypesWidenForTheDatasetAndBack) {
  const int16_t klein = -5;
  // 4294967295 is the largest unsigned 32-bit value; a sign-extending read would give -1 instead.
  const int64_t ohne = 4294967295LL;
  // Both values are exact in binary even at single precision, so the checks below can compare for
  // equality without a tolerance.
  const double einfach = 1.5, lang = -2.25;
  cursor.SetFieldData(0, &klein, record);
  cursor.SetFieldData(1, &ohne, record);
  cursor.SetFieldData(2, &einfach, record);
  cursor.SetFieldData(3, &lang, record);
  // Looks at the stored byte itself, since matching mistakes in SetFieldData and GetFieldData
  // would cancel out in a round trip.
  EXPECT_EQ(static_cast<int8_t>(record[cursor.FFieldDefs.GetFieldDef(0)->FMemoryOffset]), -5);

  int16_t k = 0;
  int64_t o = 0;
  double e = 0, l = 0;
  ASSERT_TRUE(cursor.GetFieldData(0, &k, record));
  ASSERT_TRUE(cursor.GetFieldData(1, &o, record));
  ASSERT_TRUE(cursor.GetFieldData(2, &e, record));
  ASSERT_TRUE(cursor.GetFieldData(3, &l, record));
  EXPECT_EQ(k, -5);
  EXPECT_EQ(o, 4294967295LL);
  EXPECT_EQ(e, 1.5);
  EXPECT_EQ(l, -2.25);
}

TEST_F(FieldExchange, EmptyTextsAndMissingBuffersMakeNull) {
  const char text[6] = "abc";
  cursor.SetFieldData(4, text, record);
  char back[6] = {};
  ASSERT_TRUE(cursor.GetFieldData(4, back, record));
  EXPECT_STREQ(back, "abc");

  const char empty[6] = {};
  cursor.SetFieldData(4, empty, record);
  // The filler shows that a read of a null field returns false and leaves the caller's buffer as
  // it was.
  std::memset(back, 'x', sizeof back);
  EXPECT_FALSE(cursor.GetFieldData(4, back, record));
  EXPECT_EQ(back[0], 'x');

  const char16_t wide_empty[6] = {};
  cursor.SetFieldData(5, wide_empty, record);
  EXPECT_TRUE(CheckNullFlag(5, record));
  const int32_t zahl = 7;
  // A real value goes in first, so the flag checked afterwards comes from the nullptr call and not
  // from the initial state of the record.
  cursor.SetFieldData(6, &zahl, record);
  cursor.SetFieldData(6, nullptr, record);
  EXPECT_TRUE(CheckNullFlag(6, record));

  // A BLOB field answers its null state only.
  SetNullFlag(false, 7, record);
  EXPECT_TRUE(cursor.GetFieldData(7, back, record));
}

TEST_F(FieldExchange, FieldNumbersAndBuffersAreChecked) {
  int32_t value = 0;
  // The fields are numbered 0 to 7, so 8 is the first number past the end.
  EXPECT_EQ(native_error_of([&] { cursor.GetFieldData(8, &value, record); }), 10005);
  EXPECT_EQ(native_error_of([&] { cursor.SetFieldData(-1, &value, record); }), 10006);
  EXPECT_EQ(native_error_of([&] { GetFieldData(9, cursor.FFieldDefs, &value, record); }), 10000);
  EXPECT_EQ(native_error_of([&] { GetFieldData(0, cursor.FFieldDefs, nullptr, record); }), 10001);
  EXPECT_EQ(native_error_of([&] { GetFieldData(0, cursor.FFieldDefs, &value, nullptr); }), 10003);
  EXPECT_EQ(native_error_of([&] { SetFieldData(9, cursor.FFieldDefs, &value, record); }), 10004);
  TVDRVariant v;
  // The last argument selects the error as well: the same bad number 8 gives a different code for
  // true and for false.
  EXPECT_EQ(native_error_of([&] { cursor.GetFieldValue(v, 8, true); }), 20191);
  EXPECT_EQ(native_error_of([&] { cursor.GetFieldValue(v, 8, false); }), 10317);
  EXPECT_EQ(native_error_of([&] { cursor.SetFieldValue(v, 8, true); }), 20192);
  EXPECT_EQ(native_error_of([&] { cursor.SetFieldValue(v, 8, false); }), 20193);
}

TEST_F(FieldExchange, ValuesCastIntoTheFieldAndNullTouchesOnlyTheFlag) {
  TVDRVariant v;
  v.SetAsAnsiString("42");
  cursor.SetFieldValue(v, 6, true);
  TVDRVariant back;
  cursor.GetFieldValue(back, 6, true);
  EXPECT_EQ(back.DataType(), bftSignedInt32);
  EXPECT_EQ(back.AsInteger(), 42);

  // A variant with a type but no value. Storing it sets the null flag and leaves the old 42 in the
  // field's bytes, so those bytes mean nothing until the flag has been checked.
  TVDRVariant null(bftSignedInt32);
  cursor.SetFieldValue(null, 6, true);
  EXPECT_TRUE(CheckNullFlag(6, record));
  int32_t raw = 0;
  std::memcpy(&raw, record + cursor.FFieldDefs.GetFieldDef(6)->FMemoryOffset, 4);
  EXPECT_EQ(raw, 42);
  cursor.GetFieldValue(back, 6, true);
  EXPECT_TRUE(back.IsNull());

  // A text longer than the field is cut and keeps its terminator.
  v.SetAsAnsiString("abcdefghij");
  cursor.SetFieldValue(v, 4, true);
  EXPECT_EQ(cursor.Text(4), "abcde");
}

TEST_F(FieldExchange, GarbageAfterTextsIsCleared) {
  const TVDRFieldDef& text = *cursor.FFieldDefs.GetFieldDef(4);
  uint8_t* data = record + text.FMemoryOffset;
  std::memcpy(data, "ab\0xyz", 6);
  SetNullFlag(false, 4, record);
  const TVDRFieldDef& wide = *cursor.FFieldDefs.GetFieldDef(5);
  // These bytes hold no terminator, so clearing only what follows one would leave them all. The
  // whole field must become zero, with its null flag left as SetUp made it.
  std::memset(record + wide.FMemoryOffset, 0x41, static_cast<size_t>(wide.FMemoryDataSize));
  cursor.ClearStringFieldsGarbage(record);
  EXPECT_EQ(std::memcmp(data, "ab\0\0\0\0", 6), 0);
  for (int32_t i = 0; i < wide.FMemoryDataSize; ++i) EXPECT_EQ(record[wide.FMemoryOffset + i], 0) << i;
}

TEST_F(FieldExchange, ProjectionNamesFieldsByAliasWithoutClashes) {
  TStringList names, aliases;
  for (const char* n : {"Zahl", "Text", "klein"}) names.Add(n);
  // The second A clashes with the first and becomes A_1. The empty alias falls back to the table's
  // own spelling, so the name klein is found without regard to case and shown as Klein.
  for (const char* a : {"A", "A", ""}) aliases.Add(a);
  cursor.ApplyProjection(names, aliases);
  ASSERT_EQ(cursor.FVisibleFieldDefs.GetCount(), 3);
  EXPECT_EQ(cursor.FVisibleFieldDefs.GetDef(0)->FName, "A");
  EXPECT_EQ(cursor.FVisibleFieldDefs.GetDef(1)->FName, "A_1");
  EXPECT_EQ(cursor.FVisibleFieldDefs.GetDef(2)->FName, "Klein");
  // The visible field keeps the number of its source: Text is second in the projection but number
  // 4 in the table.
  EXPECT_EQ(cursor.FVisibleFieldDefs.GetFieldDef(1)->FFieldNoReference, 4);

  const int32_t zahl = 9;
  cursor.SetFieldData(0, &zahl, record);
  TVDRVariant v;
  cursor.GetFieldValue(v, 0, false);
  EXPECT_EQ(v.AsInteger(), 9);

  TStringList one, two;
  one.Add("Zahl");
  // The lists are changed step by step to reach each check: one name against no aliases, then two
  // empty lists, then equal counts with a name the table lacks.
  EXPECT_EQ(native_error_of([&] { cursor.ApplyProjection(one, two); }), 10321);
  EXPECT_EQ(native_error_of([&] { cursor.ApplyProjection(two, two); }), 10322);
  two.Add("");
  one.Put(0, "Fehlt");
  EXPECT_EQ(native_error_of([&] { cursor.ApplyProjection(one, two); }), 10323);
}

TEST_F(FieldExchange, PositionRoundTripsAndIndexNamesResolve) {
  cursor.FirstPosition = false;
  cursor.LastPosition = true;
  // 65000 does not fit a signed 16-bit number and 123456 does not fit 16 bits at all, so a
  // narrowed part would show after the restore.
  cursor.CurrentRecordID = {123456, 65000};
  const auto saved = cursor.SavePosition();
  // Disturbs the flags and the record ID, so that the values checked below can only come from
  // RestorePosition.
  cursor.InternalFirst();
  cursor.CurrentRecordID = {};
  cursor.RestorePosition(saved);
  EXPECT_FALSE(cursor.FirstPosition);
  EXPECT_TRUE(cursor.LastPosition);
  EXPECT_EQ(cursor.CurrentRecordID, (TVDRPageItemID{123456, 65000}));

  TVDRIndexDef* def = cursor.FIndexDefs.AddCreated();
  def->FName = "idxZahl";
  def->FObjectID = 77;
  cursor.SetIndexName("IDXZAHL");
  EXPECT_EQ(cursor.FIndexID, 77);
  cursor.SetIndexName("");
  EXPECT_EQ(cursor.FIndexID, -1);
  EXPECT_EQ(native_error_of([&] { CompareRecordBuffers(nullptr, record, 1); }), 10122);
  EXPECT_EQ(native_error_of([&] { CompareRecordBuffers(record, nullptr, 1); }), 10123);
}

TEST_F(FieldExchange, BookmarkFollowsTheRecordInTheCursorBuffer) {
  EXPECT_EQ(cursor.FBookmarkOffset, cursor.FFieldDefs.GetMemoryRecordBufferSize());
  // A bookmark takes six bytes, four for the page number and two for the item number, and the full
  // buffer is one byte longer.
  EXPECT_EQ(cursor.FKeyBufferSize, cursor.FBookmarkOffset + 6);
  EXPECT_EQ(cursor.FRecordBufferSize, cursor.FBookmarkOffset + 7);
  cursor.SetBookmark(record, {0x01020304, 0x0506});
  // Both parts are stored low byte first: 0x01020304 begins with 0x04, and 0x0506 begins with 0x06
  // four bytes later.
  EXPECT_EQ(record[cursor.FBookmarkOffset], 0x04);
  EXPECT_EQ(record[cursor.FBookmarkOffset + 4], 0x06);
  EXPECT_EQ(cursor.GetBookmark(record), (TVDRPageItemID{0x01020304, 0x0506}));
}

TEST(RecordBitmap, NumbersRecordsByTheirRankAmongSetBits) {
  DatabaseData db;
  TableData table(&db, "T");
  TVDRRecordBitmap bitmap(&table);
  EXPECT_EQ(bitmap.TableState(), -1);
  bitmap.ShowRecord(TVDRPageItemID{2, 0});
  bitmap.ShowRecord(TVDRPageItemID{5, 0});
  EXPECT_EQ(bitmap.GetRecordCount(), 2);
  // Record numbers start at 1 and count only shown records: with pages 2 and 5 shown, page 5 is
  // number 2. A record that is not shown gives -1.
  EXPECT_EQ(bitmap.GetRecNoByRecordID({5, 0}), 2);
  EXPECT_EQ(bitmap.GetRecNoByRecordID({2, 0}), 1);
  EXPECT_EQ(bitmap.GetRecNoByRecordID({9, 0}), -1);
  EXPECT_EQ(bitmap.GetRecordIDByRecNo(2), (TVDRPageItemID{5, 0}));
  EXPECT_FALSE(bitmap.IsRecordVisible({3, 0}));
  EXPECT_FALSE(bitmap.IsRecordVisible({40, 0}));

  TVDRPageItemID found;
  // With the second flag true the search goes forward and excludes the given record: from page 2
  // it finds 5, from 5 nothing. With it false the search goes back, from the last shown record if
  // the first flag is true, otherwise from the given position, which may lie past the last one.
  ASSERT_TRUE(bitmap.FindRecord(false, true, {2, 0}, found));
  EXPECT_EQ(found.PageNo, 5);
  EXPECT_FALSE(bitmap.FindRecord(false, true, {5, 0}, found));
  ASSERT_TRUE(bitmap.FindRecord(true, false, {}, found));
  EXPECT_EQ(found.PageNo, 5);
  ASSERT_TRUE(bitmap.FindRecord(false, false, {40, 0}, found));
  EXPECT_EQ(found.PageNo, 5);

  bitmap.HideRecord(TVDRPageItemID{2, 0});
  // Hiding page 2 moves page 5 up from number 2 to 1, so a record number holds only until the
  // shown set changes.
  EXPECT_EQ(bitmap.GetRecNoByRecordID({5, 0}), 1);
  // Switching to index-based drops the page bits, and ShowRecord then adds none, so the size stays
  // 0.
  bitmap.SetIndexBased(true);
  bitmap.ShowRecord(TVDRPageItemID{1, 0});
  EXPECT_EQ(bitmap.Size(), 0);
  EXPECT_EQ(native_error_of([] { TVDRRecordBitmap none(nullptr); }), 10425);
}

// A cursor that takes its table again resets the bitmap it kept: nothing of
// the view before (its bits, its kind, its state, its last hit) is left.
TEST(RecordBitmap, AResetBitmapIsAsNewForItsTable) {
  DatabaseData db;
  TableData table(&db, "T");
  for (const bool IndexBased : {false, true}) {
    TVDRRecordBitmap bitmap(&table);
    bitmap.SetIndexBased(IndexBased);
    bitmap.SetSize(64);
    bitmap.SetBit(3, true);
    bitmap.SetBit(40, true);
    bitmap.SetActive(true);
    bitmap.SetTableState(7);
    bitmap.KeepHit(2, {40, 0}, 7, 40);
    // Proves the hit is really kept under this record number, ID and table state; otherwise the -1
    // after the reset would show nothing.
    ASSERT_EQ(bitmap.KeptHitBit(2, {40, 0}, 7), 40);
    bitmap.Reset();
    // A new bitmap supplies the expected values, so the test follows if the defaults change.
    const TVDRRecordBitmap fresh(&table);
    EXPECT_EQ(bitmap.TableData(), &table);
    EXPECT_EQ(bitmap.Active(), fresh.Active());
    EXPECT_EQ(bitmap.IndexBased(), fresh.IndexBased());
    EXPECT_EQ(bitmap.TableState(), fresh.TableState());
    EXPECT_EQ(bitmap.Size(), fresh.Size());
    EXPECT_EQ(bitmap.GetRecordCount(), 0);
    EXPECT_FALSE(bitmap.GetBit(3));
    EXPECT_EQ(bitmap.KeptHitBit(2, {40, 0}, 7), -1);
    // Bit 3 was set before the reset and lies within these 8 bits; a count of 1 shows that growing
    // again does not bring it back.
    bitmap.SetSize(8);
    bitmap.SetBit(5, true);
    EXPECT_EQ(bitmap.GetRecordCount(), 1);
    EXPECT_TRUE(bitmap.GetBit(5));
  }
}

}  // namespace
