// Large BLOB values kept whole by the page manager of a database file: a
// value read or committed once is read again without touching the file,
// and a value replaced since, in this process or in another one, is read
// as it is stored now.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/records/VDRDiskBlobManager.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/testing/FaultEnv.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/PipedChild.h"
#include "engine/storage/tests/table_connection.h"
#include "platform/os/TempFolder.h"

namespace {

constexpr int32_t kInhalt = 1;

// Not compressible, different for every seed.
std::string content(size_t Size, unsigned Seed) {
  std::string bytes(Size, '\0');
  std::mt19937 random(Seed);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Values of hundreds of kilobytes: a mismatch names where, not the bytes.
::testing::AssertionResult same_bytes(const std::string& Read, const std::string& Stored) {
  if (Read == Stored) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < Read.size() && at < Stored.size() && Read[at] == Stored[at]) ++at;
  return ::testing::AssertionFailure() << Read.size() << " bytes read, " << Stored.size()
                                       << " stored, first difference at byte " << at;
}

// One process's view of the file: its own database data, session and
// cursor on "Dokument" (Nr, Inhalt).
struct connection : table_connection {
  connection(const std::string& Path, bool MultiUser) : table_connection(Path, "Dokument", MultiUser) {}
  TVDRPageManager& pages() const { return *db.PageManager(); }

  void Store(int32_t Nr, const std::string& Value) {
    if (session.FMultiUser) disk().LoadMostUpdated(session.FSessionID);
    cursor->InternalInitRecord(cursor->FCurrentRecordBuffer, true);
    TVDRVariant nr(bftVarchar);
    nr.SetAsAnsiString(std::to_string(Nr));
    cursor->SetFieldValue(nr, 0, true);
    std::unique_ptr<TVDRStream> stream = disk().InternalCreateBlobStream(*cursor, true, kInhalt, bomWrite);
    stream->Write(Value.data(), static_cast<int64_t>(Value.size()));
    stream->FModified = true;
    disk().WriteBLOBFieldToRecordBuffer(*cursor, kInhalt, *stream);
    cursor->InternalPost(true);
    if (cursor->FErrorCode != 0) throw std::runtime_error(cursor->FErrorMessage);
  }
  // Stands on record Nr; false when there is none.
  bool Find(int32_t Nr) {
    cursor->InternalFirst();
    while (cursor->GetRecordBuffer(grmNext) == grrOK)
      if (cursor->Text(0) == std::to_string(Nr)) return true;
    return false;
  }
  std::string Read(int32_t Nr) {
    if (!Find(Nr)) return "<missing>";
    std::unique_ptr<TVDRStream> stream = disk().InternalCreateBlobStream(*cursor, false, kInhalt, bomRead);
    std::string value(static_cast<size_t>(stream->Size()), '\0');
    if (!value.empty()) stream->Read(value.data(), stream->Size());
    disk().ClearBlobsCacheInRecordBuffer(cursor->FCurrentRecordBuffer);
    return value;
  }
  // The first page of record Nr's value.
  int32_t Address(int32_t Nr) {
    return Find(Nr) ? disk().Blobs().GetBlobAddress(cursor->FCurrentRecordBuffer, kInhalt).PageNo : -1;
  }
  // Deletes record Nr and stores it again with Value: the value's pages are
  // freed first, so the new one lands on them.
  void Replace(int32_t Nr, const std::string& Value) {
    if (session.FMultiUser) disk().LoadMostUpdated(session.FSessionID);
    if (!Find(Nr) || !disk().DeleteRecord(*cursor)) throw std::runtime_error("cannot delete");
    Store(Nr, Value);
  }
};

// A child process that replaces record 2 with the value of the seed it is
// sent and answers the first page of the new value (-1: it failed).
class replacing_process {
 public:
  replacing_process(const std::string& Path, size_t Size)
      : child_([Path, Size](int Orders, int Answers) { Serve(Path, Size, Orders, Answers); }) {}
  int32_t Replace(unsigned Seed) {
    int32_t address = -1;
    return child_.Send(&Seed, sizeof Seed) && child_.Receive(&address, sizeof address) ? address : -1;
  }

 private:
  [[noreturn]] static void Serve(const std::string& Path, size_t Size, int Orders, int Answers) {
    try {
      // Connected at the first order, while the test waits for the answer:
      // connecting while the test commits may outwait the lock retries on a
      // loaded machine.
      std::optional<connection> other;
      unsigned seed = 0;
      while (read(Orders, &seed, sizeof seed) == sizeof seed) {
        int32_t address = -1;
        try {
          if (!other) other.emplace(Path, true);
          other->Replace(2, content(Size, seed));
          address = other->Address(2);
        } catch (...) {
        }
        if (write(Answers, &address, sizeof address) != sizeof address) _exit(2);
      }
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }

  storage_test::piped_child child_;
};

class BlobValuesKept : public ::testing::Test {
 protected:
  static constexpr size_t kSize = 300 * 1024;

  void SetUp() override { Create("dokumente"); }
  // A new file with an empty "Dokument"; path names it.
  void Create(const std::string& Name) {
    path = folder.path() + "/" + Name + ".vdr";
    TVDRDiskDatabaseData creator;
    creator.FDatabaseName = path;
    creator.CreateDatabase();
    test_engine::Session session;
    creator.ConnectSession(session);
    {
      db_cursor cursor(creator, session, "Dokument");
      cursor.CreateTable(storage_test::field_defs().add("Nr", aftInteger).add("Inhalt", aftBlob), TVDRIndexDefs(),
                         TVDRConstraintDefs());
    }
    creator.DisconnectSession(session);
  }

  os::TempFolder folder;
  std::string path;
};

TEST_F(BlobValuesKept, AValueCommittedOrReadOnceIsReadAgainWithoutTheFile) {
  {
    connection writer(path, false);
    writer.Store(1, "klein");
    writer.Store(2, content(kSize, 2));
    EXPECT_EQ(writer.pages().RunValues().Count(), 1u) << "the commit kept no value";
    const int64_t before = writer.env.reads();
    EXPECT_TRUE(same_bytes(writer.Read(2), content(kSize, 2)));
    EXPECT_EQ(writer.env.reads(), before) << "the value just committed was read from the file";
  }
  connection reader(path, false);
  int64_t before = reader.env.reads();
  EXPECT_TRUE(same_bytes(reader.Read(2), content(kSize, 2)));
  EXPECT_GT(reader.env.reads(), before) << "a new connection holds nothing yet";
  before = reader.env.reads();
  EXPECT_TRUE(same_bytes(reader.Read(2), content(kSize, 2)));
  EXPECT_EQ(reader.env.reads(), before) << "the value read before was read from the file again";
  EXPECT_EQ(reader.Read(1), "klein");
}

// A committed value that is kept holds its bytes once: its data pages leave
// the page cache. One too large to keep leaves its pages in the cache, so
// that neither is read from the file again.
TEST_F(BlobValuesKept, ACommittedValueIsHeldOnceAndReadWithoutTheFile) {
  connection writer(path, false);
  const int64_t tooLarge = writer.pages().RunValues().Capacity() / 4 + 4096;
  const int32_t pageData = writer.pages().FPageDataSize;
  struct row {
    int32_t nr;
    size_t size;
    bool kept;
  };
  for (const row r : {row{2, kSize, true}, row{3, static_cast<size_t>(tooLarge), false}}) {
    SCOPED_TRACE(r.nr);
    const int32_t cachedBefore = writer.pages().FSharedPages.ItemCount();
    const size_t keptBefore = writer.pages().RunValues().Count();
    writer.Store(r.nr, content(r.size, r.nr));
    const int32_t valuePages = static_cast<int32_t>(r.size) / pageData;
    const int32_t cachedNow = writer.pages().FSharedPages.ItemCount() - cachedBefore;
    EXPECT_EQ(writer.pages().RunValues().Count(), keptBefore + (r.kept ? 1 : 0));
    if (r.kept)
      EXPECT_LT(cachedNow, 8) << "the kept value's pages stayed in the cache as well";
    else
      EXPECT_GE(cachedNow, valuePages) << "the pages of a value not kept left the cache";
    const int64_t reads = writer.env.reads();
    EXPECT_TRUE(same_bytes(writer.Read(r.nr), content(r.size, r.nr)));
    EXPECT_EQ(writer.env.reads(), reads) << "the value just committed was read from the file";
  }
  writer.Replace(2, content(kSize, 7));
  EXPECT_TRUE(same_bytes(writer.Read(2), content(kSize, 7)));
  connection reader(path, false);
  EXPECT_TRUE(same_bytes(reader.Read(2), content(kSize, 7)));
  EXPECT_TRUE(same_bytes(reader.Read(3), content(static_cast<size_t>(tooLarge), 3)));
}

// Replaced in this process, the value is found under the same first page:
// what was kept for it must not be what is read.
TEST_F(BlobValuesKept, AValueReplacedInThisProcessIsReadAsStoredNow) {
  enum class how { same_session, rolled_back_then_replaced, other_session };
  for (const how h : {how::same_session, how::rolled_back_then_replaced, how::other_session}) {
    SCOPED_TRACE(static_cast<int>(h));
    Create("fall" + std::to_string(static_cast<int>(h)));
    connection mine(path, false);
    mine.Store(1, "klein");
    mine.Store(2, content(kSize, 2));
    ASSERT_TRUE(same_bytes(mine.Read(2), content(kSize, 2)));
    const int32_t address = mine.Address(2);
    switch (h) {
      case how::same_session: mine.Replace(2, content(kSize, 3)); break;
      case how::rolled_back_then_replaced: {
        mine.session.FInTransaction = true;
        mine.Replace(2, content(kSize, 4));
        mine.db.Rollback(mine.session.FSessionID);
        mine.session.FInTransaction = false;
        ASSERT_TRUE(same_bytes(mine.Read(2), content(kSize, 2)));
        mine.Replace(2, content(kSize, 3));
        break;
      }
      case how::other_session: {
        test_engine::Session second;
        mine.db.ConnectSession(second);
        {
          db_cursor other(mine.db, second, "Dokument");
          other.Open();
          other.InternalFirst();
          while (other.GetRecordBuffer(grmNext) == grrOK && other.Text(0) != "2") {
          }
          ASSERT_TRUE(mine.disk().DeleteRecord(other));
        }
        mine.db.DisconnectSession(second);
        mine.Store(2, content(kSize, 3));
        break;
      }
    }
    ASSERT_EQ(mine.Address(2), address) << "the new value did not take the old one's pages";
    EXPECT_TRUE(same_bytes(mine.Read(2), content(kSize, 3)));
  }
}

// Another process frees the value's pages and stores a new value on them:
// only the first page's state tells the kept value from the stored one.
TEST_F(BlobValuesKept, AValueAnotherProcessReplacedIsReadAsStoredNow) {
  replacing_process other(path, kSize);
  connection reader(path, true);
  reader.Store(1, "klein");
  reader.Store(2, content(kSize, 2));
  ASSERT_TRUE(same_bytes(reader.Read(2), content(kSize, 2)));
  const int32_t address = reader.Address(2);
  for (unsigned seed = 3; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(same_bytes(reader.Read(2), content(kSize, seed - 1)));
    ASSERT_EQ(other.Replace(seed), address) << "the new value did not take the old one's pages";
    ASSERT_EQ(reader.Address(2), address);
    EXPECT_TRUE(same_bytes(reader.Read(2), content(kSize, seed)));
  }
}

}  // namespace
