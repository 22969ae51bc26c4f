/*
 * Checks how a TVDRBaseFieldManager numbers autoincrement fields, fills in defaults, compares
 * records and converts them between memory and disk form. In the fixture, Make has to run first:
 * it defines the two fields, starts their counters and sizes the record that NewRecord and Stored
 * work on. The last number given out is kept per field in the manager and shared by the sessions,
 * while a session also remembers the last one it took itself. Refusals are checked by native error
 * number, where 0 means that nothing was thrown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/records/VDRFieldManager.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"

using engine_test::native_error_of;

namespace {

// Tests fill this by position, so the order of the members matters: {1, 0, 1, 3, true} is step 1,
// initial 0, minimum 1, maximum 3, cycled.
struct Counter {
  int64_t increment = 1, initial = 0, min = 0, max = INT64_MAX;
  bool cycled = false;
};

// A field manager over one autoincrement field "Nr" and one text field.
class FieldManager : public ::testing::Test {
 protected:
  // Can be called again within a test to start over with new definitions. The offsets have to be
  // recalculated before the record is sized, and the counters restarted after the definitions are
  // set, because they take their start from the initial value given here.
  void Make(const Counter& c, TVDRAdvancedFieldType type = aftAutoInc) {
    manager.FFieldDefs.Clear();
    storage_test::field_defs fields(manager.FFieldDefs);
    TVDRFieldDef& nr = fields.add("Nr", type).last();
    nr.FObjectID = 31;
    nr.FAutoincIncrement = c.increment;
    nr.FAutoincInitialValue = c.initial;
    nr.FAutoincMinValue = c.min;
    nr.FAutoincMaxValue = c.max;
    nr.FAutoincCycled = c.cycled;
    fields.add("Name", aftString, 5);
    manager.RecalcFieldOffsets();
    manager.InitLastAutoIncValues();
    record.assign(static_cast<size_t>(manager.FFieldDefs.GetMemoryRecordBufferSize()), 0);
  }
  // The record as a new one: every field null.
  void NewRecord() {
    // The null flags live in the same buffer as the data, so clearing the bytes has to come before
    // setting the flags.
    std::fill(record.begin(), record.end(), 0);
    SetNullFlag(true, 0, record.data());
    SetNullFlag(true, 1, record.data());
  }
  // Copies only as many bytes as the field has in memory, so a negative 4-byte number needs its
  // sign restored: -5 arrives in v as 4294967291 and the cast turns it back into -5.
  int64_t Stored() const {
    const TVDRFieldDef& nr = *manager.FFieldDefs.GetFieldDef(0);
    int64_t v = 0;
    std::memcpy(&v, record.data() + nr.FMemoryOffset, static_cast<size_t>(nr.FMemoryDataSize));
    return nr.FMemoryDataSize == 4 ? static_cast<int32_t>(v) : v;
  }

  TVDRBaseFieldManager manager{nullptr};
  test_engine::Session session;
  std::vector<uint8_t> record;
};

// The initial value counts as already used, so 10 with step 1 gives 11 first. Past a maximum of 3
// the counter either refuses each further call or, when cycled, goes back to its minimum of 1. A
// maximum of 0 sets no limit, yet a step beyond INT64_MAX is still refused rather than wrapped.
TEST_F(FieldManager, GeneratedValuesFollowIncrementLimitAndCycling) {
  struct Case {
    const char* what;
    Counter counter;
    std::vector<int64_t> expected;  // -1 marks the failing step
  } cases[] = {
      {"default counter", {}, {1, 2, 3}},
      {"initial value is the last one before the first", {1, 10}, {11, 12}},
      {"step of 5", {5, 0}, {5, 10, 15}},
      {"step 0 counts as 1", {0, 0}, {1, 2}},
      {"maximum 3 not cycled", {1, 0, 0, 3, false}, {1, 2, 3, -1, -1}},
      {"maximum 3 cycled to 1", {1, 0, 1, 3, true}, {1, 2, 3, 1, 2}},
      {"no limit with maximum 0", {1, INT64_MAX - 1, 0, 0}, {INT64_MAX, -1}},
      {"negative step", {-2, 0, 0, 0}, {-2, -4}},
  };
  for (const Case& c : cases) {
    // All cases share one manager, so the counter must restart here or a case would go on from the
    // numbers of the one before.
    Make(c.counter);
    for (const int64_t expected : c.expected) {
      if (expected == -1)
        EXPECT_EQ(native_error_of([&] { manager.GetNextAutoincVal(0); }), 20160) << c.what;
      else
        EXPECT_EQ(manager.GetNextAutoincVal(0), expected) << c.what;
    }
  }
}

// With a maximum of 2 the third call fails and the last value stays 2, not 3. Field number 2 lies
// past the two defined fields and gets a different error.
TEST_F(FieldManager, RefusedValueLeavesTheCounterAlone) {
  Make({1, 0, 0, 2, false});
  manager.GetNextAutoincVal(0);
  manager.GetNextAutoincVal(0);
  EXPECT_EQ(native_error_of([&] { manager.GetNextAutoincVal(0); }), 20160);
  EXPECT_EQ(manager.FLastAutoIncValues[0], 2);
  EXPECT_EQ(native_error_of([&] { manager.GetNextAutoincVal(2); }), 30402);
}

// The same manager given new definitions numbers the fields those name as
// autoincrement, not the ones it had before.
TEST_F(FieldManager, NewDefinitionsDecideWhichFieldIsNumbered) {
  // The integer step carries the same counter settings as the others, so the type alone decides.
  // The third step expects 1 again, since Make restarts the counter.
  const struct {
    TVDRAdvancedFieldType type;
    bool numbered;
  } steps[] = {{aftAutoInc, true}, {aftInteger, false}, {aftAutoInc, true}};
  for (const auto& s : steps) {
    Make({}, s.type);
    NewRecord();
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_EQ(!CheckNullFlag(0, record.data()), s.numbered) << "type " << static_cast<int>(s.type);
    if (s.numbered) {
      EXPECT_EQ(Stored(), 1);
    }
    EXPECT_TRUE(CheckNullFlag(1, record.data()));
  }
}

// An explicit 100 is kept in the record and lifts the counter, so the next null field gets 101.
// The lower 50 and -5 are kept too but do not pull the counter back, which goes on to 102 and 103.
TEST_F(FieldManager, ExplicitValuesRaiseTheCounterOnlyUpwards) {
  Make({});
  NewRecord();
  manager.ApplyAutoincsToRecordBuffer(&session, record.data());
  EXPECT_EQ(Stored(), 1);
  EXPECT_FALSE(CheckNullFlag(0, record.data()));

  struct Step {
    int32_t given;  // 0: left null
    int64_t next;
  } steps[] = {{100, 101}, {50, 102}, {-5, 103}};
  for (const Step& s : steps) {
    NewRecord();
    // A field still flagged null would be numbered, and the given value overwritten.
    SetNullFlag(false, 0, record.data());
    std::memcpy(record.data() + manager.FFieldDefs.GetFieldDef(0)->FMemoryOffset, &s.given, 4);
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_EQ(Stored(), s.given);
    NewRecord();
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_EQ(Stored(), s.next) << "after " << s.given;
  }
}

// The first session took 1 and the other 2, and each is told its own number although the counter
// stands at 2.
TEST_F(FieldManager, SessionRemembersTheLastValueItSaw) {
  Make({});
  test_engine::Session other;
  manager.GetNextAutoinc(&session, 0);
  manager.GetNextAutoinc(&other, 0);
  EXPECT_EQ(manager.GetLastAutoinc(&session, 0), 1);
  EXPECT_EQ(manager.GetLastAutoinc(&other, 0), 2);
  EXPECT_EQ(session.NamedObjectCount(), 1);

  // A session that has taken no number gets the manager's last value in single-user mode; in
  // multi-user mode the same question is refused.
  test_engine::Session fresh;
  EXPECT_EQ(manager.GetLastAutoinc(&fresh, 0), 2);
  fresh.FMultiUser = true;
  EXPECT_EQ(native_error_of([&] { manager.GetLastAutoinc(&fresh, 0); }), 30012);
}

// The saved form takes 4 bytes plus 8 for each field, the text field included, so the offset moves
// from 3 to 23.
TEST_F(FieldManager, MostUpdatedCountersRoundTripAndRefuseShortBuffers) {
  Make({1, 40});
  manager.GetNextAutoincVal(0);
  std::vector<uint8_t> buf(3, 0xEE);
  int32_t offset = 3;
  manager.SaveMostUpdated(buf, offset);
  EXPECT_EQ(offset, 3 + 4 + 2 * 8);

  // Puts the counters back to 0, so that the 41 found below can only come from the buffer.
  Make({});
  offset = 3;
  manager.LoadMostUpdated(buf, offset);
  EXPECT_EQ(offset, 3 + 4 + 2 * 8);
  EXPECT_EQ(manager.FLastAutoIncValues, (std::vector<int64_t>{41, 0}));

  offset = 3;
  // One byte short of the 23 needed is enough for a refusal, and the counters still read 41 and 0
  // afterwards.
  std::vector<uint8_t> cut(buf.begin(), buf.end() - 1);
  EXPECT_NE(native_error_of([&] { manager.LoadMostUpdated(cut, offset); }), 0);
  EXPECT_EQ(manager.FLastAutoIncValues, (std::vector<int64_t>{41, 0}));
}

// The autoincrement field has no default and stays null: filling defaults does not number it.
TEST_F(FieldManager, DefaultsFillOnlyFieldsThatHaveOne) {
  Make({});
  manager.FFieldDefs.GetFieldDef(1)->FDefaultValue.SetAsAnsiString("Neu");
  NewRecord();
  manager.ApplyDefaultValuesToRecordBuffer(&session, record.data());
  EXPECT_TRUE(CheckNullFlag(0, record.data()));
  EXPECT_FALSE(CheckNullFlag(1, record.data()));
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + manager.FFieldDefs.GetFieldDef(1)->FMemoryOffset), "Neu");
}

// The bytes 0 and 5 would look equal to 0 and 0 if the comparison stopped at the first zero as for
// text. They count even though both records flag the field null.
TEST_F(FieldManager, RecordComparisonSeesBytesAfterAZeroInsideANumber) {
  Make({});
  NewRecord();
  std::vector<uint8_t> other = record;
  EXPECT_TRUE(manager.CompareRecordBuffers(record.data(), other.data()));
  const int32_t offset = manager.FFieldDefs.GetFieldDef(0)->FMemoryOffset;
  record[offset] = 0;
  record[offset + 1] = 5;
  EXPECT_FALSE(manager.CompareRecordBuffers(record.data(), other.data()));
  other[offset + 1] = 5;
  // The data bytes match again by now, so only the null flag of the text field tells the records
  // apart.
  SetNullFlag(false, 1, other.data());
  EXPECT_FALSE(manager.CompareRecordBuffers(record.data(), other.data()));
}

// On disk the fields follow the flag byte without gaps: 4 bytes for the integer, 6 for the BLOB
// reference and 2 for the small integer, 13 in all. The memory offsets are asked from the
// definitions instead.
TEST(FieldManagerLayout, DiskAndMemoryFormsMoveFieldsBetweenTheirOffsets) {
  TVDRBaseFieldManager manager(nullptr);
  storage_test::field_defs(manager.FFieldDefs).add("Nr", aftInteger).add("Memo", aftMemo).add("Kurz", aftSmallint);
  manager.FFieldDefs.GetFieldDef(1)->FBLOBBlockSize = 0;
  manager.RecalcFieldOffsets();
  const TVDRFieldDefs& defs = manager.FFieldDefs;
  std::vector<uint8_t> memory(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0xAA);
  memory[0] = 0x02;
  const int32_t a = 0x11223344;
  const int16_t c = 0x5566;
  std::memcpy(memory.data() + defs.GetFieldDef(0)->FMemoryOffset, &a, 4);
  std::memcpy(memory.data() + defs.GetFieldDef(2)->FMemoryOffset, &c, 2);
  // Buffers start with filler bytes, so a byte the conversion leaves out shows up as a mismatch.
  std::vector<uint8_t> disk(static_cast<size_t>(defs.GetDiskRecordBufferSize()), 0xFF);
  manager.MemRecordBufferToDiskRecordBuffer(memory.data(), disk.data());
  EXPECT_EQ(disk.size(), 1u + 4 + 6 + 2);
  EXPECT_EQ(disk[0], 0x02);
  EXPECT_EQ(std::memcmp(disk.data() + 1, &a, 4), 0);
  EXPECT_EQ(std::memcmp(disk.data() + 1 + 4 + 6, &c, 2), 0);

  std::vector<uint8_t> back(memory.size(), 0xFF);
  manager.DiskRecordBufferToMemRecordBuffer(disk.data(), back.data());
  EXPECT_EQ(std::memcmp(back.data() + defs.GetFieldDef(2)->FMemoryOffset, &c, 2), 0);
  // The BLOB reference comes back; the rest of the memory form is zero.
  EXPECT_EQ(back[defs.GetFieldDef(1)->FMemoryOffset + 6], 0);
  // With a BLOB field whose block size is 0 the call throws instead of answering; a size of 10
  // makes it answer true.
  EXPECT_EQ(native_error_of([&] { manager.BlobFieldsPresent(); }), 10421);
  manager.FFieldDefs.GetFieldDef(1)->FBLOBBlockSize = 10;
  EXPECT_TRUE(manager.BlobFieldsPresent());
}

// Each new set of definitions names its own BLOB fields, none left over from
// the set before: a record buffer of the new set is cleared by these numbers.
TEST(FieldManagerBlobFields, FollowEachNewSetOfDefinitions) {
  struct Case {
    std::vector<TVDRAdvancedFieldType> types;
    std::vector<int32_t> blobs;
  };
  // The order matters: a set without BLOB fields follows one with two, and a single one follows a
  // pair, so numbers left from the set before would show.
  const Case cases[] = {
      {{aftInteger, aftBlob, aftString, aftMemo}, {1, 3}},
      {{aftInteger, aftString}, {}},
      {{aftGraphic, aftWideMemo}, {0, 1}},
      {{aftMemo}, {0}},
  };
  TVDRBaseFieldManager manager{nullptr};
  for (const Case& c : cases) {
    manager.FFieldDefs.Clear();
    storage_test::field_defs fields(manager.FFieldDefs);
    for (size_t k = 0; k < c.types.size(); ++k) fields.add("F" + std::to_string(k), c.types[k], 10);
    manager.RecalcFieldOffsets();
    manager.InitLastAutoIncValues();
    EXPECT_EQ(manager.BlobFieldNos(), c.blobs) << c.types.size() << " fields";
  }
}

}  // namespace
