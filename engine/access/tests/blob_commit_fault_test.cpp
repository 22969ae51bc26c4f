// A commit of a large BLOB writes its pages to the file before the journal:
// a write or a sync failing anywhere in it leaves the table as the commit
// reported it, before or after, when the file is opened again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/fault_engine.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/testing/FaultEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAlias[] = "Archiv";

// Not compressible, so that the stored BLOB is as large as its bytes.
std::string blob_of(int32_t nr, size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2654435761u * static_cast<uint32_t>(nr + 1);
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// The committed row's BLOB and the one of the commit that may fail.
const std::map<int32_t, std::string>& blobs() {
  static const std::map<int32_t, std::string> all{{1, blob_of(1, 300000)}, {2, blob_of(2, 600000)}};
  return all;
}

class BlobCommitFault : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_blob_commit_fault_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "archiv.vdr").string();
    {
      TVDRDatabase creator;
      creator.SetDatabaseName("Anlage");
      creator.SetDatabaseFileName(path_);
      creator.CreateDatabase();
    }
    database_.SetDatabaseName(kAlias);
    database_.SetDatabaseFileName(path_);
    database_.Open();
    const std::unique_ptr<TVDRTable> table = dokument();
    table->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    table->AdvFieldDefs().Add("Inhalt", aftBlob, 0, false);
    table->AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixPrimary});
    table->CreateTable();
    table->Open();
    insert(*table, 1);
    table->Close();
    database_.Close();
    fs::copy_file(path_, path_ + ".before");
  }
  void TearDown() override {
    database_.Close();
    fs::remove_all(folder_);
  }

  static std::unique_ptr<TVDRTable> dokument() {
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName(kAlias);
    table->SetTableName("Dokument");
    return table;
  }
  static void insert(TVDRTable& Table, int32_t Nr) {
    Table.Append();
    Table.FieldByName("Nr").SetAsInteger(Nr);
    Table.FieldByName("Inhalt").SetAsString(blobs().at(Nr));
    Table.Post();
  }

  // Opens the file on env, counts its changes up to the transaction, then
  // inserts row 2 in a transaction. Answers whether the commit returned,
  // and the changes before the transaction.
  bool commit_row_2(storage_test::fault_env& Env, int64_t& Before) {
    fault_engine_scope scope(Env);
    bool committed = false;
    try {
      database_.Open();
      const std::unique_ptr<TVDRTable> table = dokument();
      table->Open();
      Before = Env.events();
      database_.StartTransaction();
      insert(*table, 2);
      database_.Commit();
      committed = true;
    } catch (const EVDRException&) {
      try {
        if (database_.InTransaction()) database_.Rollback();
      } catch (const EVDRException&) {
      }
    }
    try {
      database_.Close();
    } catch (const EVDRException&) {
    }
    return committed;
  }

  // The rows of the file opened afresh, with their BLOBs.
  std::map<int32_t, std::string> rows() {
    database_.Open();
    const std::unique_ptr<TVDRTable> table = dokument();
    table->Open();
    std::map<int32_t, std::string> found;
    for (table->First(); !table->Eof(); table->Next())
      found[table->FieldByName("Nr").AsInteger()] = table->FieldByName("Inhalt").AsString();
    table->Close();
    database_.Close();
    return found;
  }

  fs::path folder_;
  std::string path_;
  TVDRDatabase database_;
};

TEST_F(BlobCommitFault, AFailedWriteOrSyncLeavesTheTableAsTheCommitReported) {
  storage_test::fault_env counter;
  int64_t before = 0;
  ASSERT_TRUE(commit_row_2(counter, before));
  const int64_t total = counter.events();
  ASSERT_EQ(rows(), blobs());
  int refused = 0, done = 0;
  for (int64_t n = before + 1; n <= total; ++n) {
    SCOPED_TRACE("change " + std::to_string(n - before) + " of " + std::to_string(total - before));
    fs::copy_file(path_ + ".before", path_, fs::copy_options::overwrite_existing);
    fs::remove(path_ + "-journal");
    storage_test::fault_plan plan;
    plan.kind = storage_test::fault_kind::io_error;
    plan.at = n;
    storage_test::fault_env env(plan);
    int64_t ignored = 0;
    const bool committed = commit_row_2(env, ignored);
    std::map<int32_t, std::string> expected = blobs();
    if (!committed) expected.erase(2);
    EXPECT_EQ(rows(), expected) << (committed ? "a commit was lost" : "a refused commit landed");
    ++(committed ? done : refused);
    if (HasFailure()) return;
  }
  // Both sides of the journal's sync are reached.
  EXPECT_GT(refused, 0);
  EXPECT_GT(done, 0);
}

}  // namespace
