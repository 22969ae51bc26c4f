// Memo values of memory tables written and read through BLOB streams: the
// stored record owns its block until an update or delete drops it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/tests/memory_fixture.h"

namespace {

// Table "Notizen": Nr (integer), Memo (memo).
class memory_blob : public memory_test::memory_fixture {
 protected:
  memory_blob() : memory_fixture("Notizen") { create_with_blob("Memo", aftMemo); }

  void write_memo(const std::string& Text) {
    std::unique_ptr<TVDRStream> stream = table().InternalCreateBlobStream(cursor, false, 1, bomWrite);
    EXPECT_EQ(stream->Size(), 0);
    if (!Text.empty()) stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
    stream->FModified = true;
    table().WriteBLOBFieldToRecordBuffer(cursor, 1, *stream);
  }
  std::string read_memo() {
    std::unique_ptr<TVDRStream> stream = table().InternalCreateBlobStream(cursor, false, 1, bomRead);
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    if (!text.empty()) {
      EXPECT_EQ(stream->Read(text.data(), stream->Size()), stream->Size());
    }
    return text;
  }
  // The block handle the cursor's buffer names for the memo.
  uint32_t handle() const {
    uint32_t h = 0;
    std::memcpy(&h, cursor.FCurrentRecordBuffer + cursor.FFieldDefs.GetFieldDef(1)->FMemoryOffset, sizeof h);
    return h;
  }
  void insert(int32_t Nr, const std::string& Memo) {
    cursor.InternalInitRecord(cursor.FCurrentRecordBuffer, true);
    TVDRVariant nr(bftVarchar);
    nr.SetAsAnsiString(std::to_string(Nr));
    cursor.SetFieldValue(nr, 0, true);
    write_memo(Memo);
    cursor.InternalPost(true);
    ASSERT_EQ(cursor.FErrorCode, 0) << cursor.FErrorMessage;
  }
};

TEST_F(memory_blob, written_posted_read_back_updated_and_deleted) {
  const std::string big(3 << 20, 'x');  // several compression blocks
  insert(1, "Lieferung frei Haus");
  insert(2, big);
  insert(3, "");
  go_to(0);
  EXPECT_EQ(read_memo(), "Lieferung frei Haus");
  go_to(1);
  EXPECT_EQ(read_memo(), big);
  go_to(2);
  EXPECT_TRUE(CheckNullFlag(1, cursor.FCurrentRecordBuffer)) << "an empty stream leaves the field null";
  EXPECT_EQ(read_memo(), "");

  // Rewritten twice in one edit: only the posted value stays, the stored
  // value is untouched until the update.
  go_to(0);
  const uint32_t first = handle();
  write_memo("Entwurf");
  go_to(0);
  EXPECT_EQ(read_memo(), "Lieferung frei Haus") << "an unposted write must not touch the stored value";
  write_memo("Entwurf");
  write_memo("Abholung");
  cursor.InternalPost(false);
  ASSERT_EQ(cursor.FErrorCode, 0);
  go_to(0);
  EXPECT_EQ(read_memo(), "Abholung");
  EXPECT_NE(handle(), first);
  go_to(1);
  EXPECT_EQ(read_memo(), big);

  // The dropped block is free again: the next write reuses its handle.
  go_to(2);
  write_memo("neu");
  EXPECT_EQ(handle(), first);
  cursor.InternalPost(false);

  // Deleting frees the record's block.
  go_to(1);
  const uint32_t deleted = handle();
  ASSERT_TRUE(table().DeleteRecord(cursor));
  insert(4, "nach dem Loeschen");
  EXPECT_EQ(handle(), deleted);
  go_to(0);
  EXPECT_EQ(read_memo(), "Abholung");
  go_to(2);
  EXPECT_EQ(read_memo(), "neu");

  // Writing an empty stream clears the value.
  go_to(0);
  write_memo("");
  cursor.InternalPost(false);
  go_to(0);
  EXPECT_TRUE(CheckNullFlag(1, cursor.FCurrentRecordBuffer));
  EXPECT_EQ(read_memo(), "");
}

TEST_F(memory_blob, unmodified_stream_keeps_the_value_and_zero_block_size_is_refused) {
  insert(1, "bleibt");
  go_to(0);
  {
    std::unique_ptr<TVDRStream> stream = table().InternalCreateBlobStream(cursor, false, 1, bomWrite);
    table().WriteBLOBFieldToRecordBuffer(cursor, 1, *stream);
  }
  EXPECT_EQ(read_memo(), "bleibt");
  table().FFieldManager->FFieldDefs.GetFieldDef(1)->FBLOBBlockSize = 0;
  try {
    table().InternalCreateBlobStream(cursor, false, 1, bomRead);
    FAIL() << "zero block size";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 10420);
  }
}

}  // namespace
