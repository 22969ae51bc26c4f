// BLOB values of the sizes that matter to their storage (empty, one byte,
// the edges of a shared page, of a large BLOB's first page, of whole pages
// and of compressed blocks, one MiB) written and read through SQL
// parameters and through the dataset's BLOB streams, on a database file
// and in the in-memory database, plain and compressed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/db/DB.h"
#include "platform/rtl/Stream.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Data area of a page of the default size; a stored BLOB is small while it
// and its 24 bytes of bookkeeping fit below it, and a large one starts 32
// bytes into its first page.
constexpr int64_t kPageData = 4056;
// Block size of the compressed variant, so that blocks end inside pages.
constexpr int64_t kBlock = 1000;

const std::vector<int64_t>& sizes() {
  static const std::vector<int64_t> all{0,
                                        1,
                                        kBlock - 1,
                                        kBlock,
                                        kBlock + 1,
                                        kPageData - 33,
                                        kPageData - 32,
                                        kPageData - 25,
                                        kPageData - 24,
                                        kPageData - 1,
                                        kPageData,
                                        kPageData + 1,
                                        2 * kPageData - 32,
                                        2 * kPageData - 31,
                                        5 * kPageData + 17,
                                        1 << 20};
  return all;
}

// Half random, half repeated, so that compression has something to do and
// something it cannot do.
bytes content(int64_t size) {
  bytes b(static_cast<size_t>(size));
  std::mt19937 random(static_cast<unsigned>(size));
  for (size_t i = 0; i < b.size(); ++i) b[i] = i % 512 < 256 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i);
  return b;
}

struct variant {
  bool on_file;
  const char* compression;  // the field's clause, empty for none
};

class BlobRoundTrip : public testing::TestWithParam<variant> {
 protected:
  void SetUp() override {
    if (GetParam().on_file) {
      folder_ = fs::temp_directory_path() / ("zr_access_blobs_" + std::to_string(::getpid()));
      fs::create_directories(folder_);
      open_database(true);
    }
    exec("CREATE TABLE Dokument (Nr INTEGER NOT NULL, Inhalt BLOB " + std::string(GetParam().compression) +
         ", PRIMARY KEY (Nr))");
  }
  void TearDown() override {
    MemoryManager.SetMaxMemorySize(0);
    table_.reset();
    query_.reset();
    if (GetParam().on_file) {
      database_.reset();
      fs::remove_all(folder_);
    } else {
      exec("DROP TABLE Dokument");
      query_.reset();
    }
  }

  void open_database(bool create) {
    query_.reset();
    table_.reset();
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Archiv");
    database_->SetDatabaseFileName((folder_ / "archiv.vdr").string());
    if (create) database_->CreateDatabase();
    database_->Open();
  }
  // Closes and opens the database file again, so that values come from disk.
  void reopen() {
    if (GetParam().on_file) open_database(false);
  }
  std::string database_name() const { return GetParam().on_file ? "Archiv" : "MEMORY"; }

  TVDRQuery& query() {
    if (!query_) {
      query_ = std::make_unique<TVDRQuery>();
      query_->SetDatabaseName(database_name());
    }
    query_->Close();
    return *query_;
  }
  void exec(const std::string& sql) {
    TVDRQuery& q = query();
    q.SQL().SetText(sql);
    q.ExecSQL();
  }
  // Runs a statement with the value bound to :Inhalt.
  void store(const std::string& sql, const bytes& value) {
    TVDRQuery& q = query();
    q.SQL().SetText(sql);
    q.ParamByName("Inhalt").SetAsBlob(value);
    q.ExecSQL();
  }
  void insert(int64_t nr, const bytes& value) {
    store("INSERT INTO Dokument (Nr, Inhalt) VALUES (" + std::to_string(nr) + ", :Inhalt)", value);
  }
  bytes select(int64_t nr) {
    TVDRQuery& q = query();
    q.SQL().SetText("SELECT Inhalt FROM Dokument WHERE Nr = " + std::to_string(nr));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1) << "Nr " << nr;
    const bytes value = q.Fields()[0].AsBytes();
    q.Close();
    return value;
  }
  int64_t count() {
    TVDRQuery& q = query();
    q.SQL().SetText("SELECT COUNT(*) FROM Dokument");
    q.Open();
    const int64_t n = q.Fields()[0].AsInteger();
    q.Close();
    return n;
  }
  TVDRTable& table() {
    if (!table_) {
      query_.reset();
      table_ = std::make_unique<TVDRTable>();
      table_->SetDatabaseName(database_name());
      table_->SetTableName("Dokument");
      table_->Open();
    }
    return *table_;
  }

  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::unique_ptr<TVDRQuery> query_;
  std::unique_ptr<TVDRTable> table_;
};

TEST_P(BlobRoundTrip, SqlParametersWriteAndReadEverySizeByteForByte) {
  for (const int64_t size : sizes()) insert(size, content(size));
  for (int pass = 0; pass < 2; ++pass) {
    for (const int64_t size : sizes()) EXPECT_EQ(select(size), content(size)) << "size " << size << ", pass " << pass;
    reopen();
  }
}

// Written in pieces that do not fit the pages or blocks, read back in
// other pieces and from the middle.
TEST_P(BlobRoundTrip, DatasetStreamsWriteAndReadEverySizeInPieces) {
  TVDRTable& t = table();
  for (const int64_t size : sizes()) {
    const bytes value = content(size);
    t.Append();
    t.FieldByName("Nr").SetAsInteger(static_cast<int32_t>(size));
    std::unique_ptr<TStream> out = t.CreateBlobStream(t.FieldByName("Inhalt"), bmWrite);
    for (int64_t done = 0; done < size; done += 4093)
      out->WriteBuffer(value.data() + done, std::min<int64_t>(4093, size - done));
    db::close_stream(*out);
    t.Post();
  }
  reopen();
  TVDRTable& back = table();
  for (const int64_t size : sizes()) {
    ASSERT_TRUE(back.Locate("Nr", TVariant(static_cast<int64_t>(size)), {})) << size;
    const bytes value = content(size);
    std::unique_ptr<TStream> in = back.CreateBlobStream(back.FieldByName("Inhalt"), bmRead);
    ASSERT_EQ(in->Size(), size);
    bytes read(static_cast<size_t>(size));
    for (int64_t done = 0; done < size; done += 777)
      in->ReadBuffer(read.data() + done, std::min<int64_t>(777, size - done));
    EXPECT_EQ(read, value) << "size " << size;
    if (size > 2) {
      const int64_t middle = size / 2 + 1;
      in->SetPosition(middle);
      bytes tail(static_cast<size_t>(size - middle));
      in->ReadBuffer(tail.data(), static_cast<int64_t>(tail.size()));
      EXPECT_TRUE(std::equal(tail.begin(), tail.end(), value.begin() + middle)) << "size " << size;
    }
    EXPECT_EQ(in->Read(read.data(), 1), 0) << "read past the end, size " << size;
    db::close_stream(*in);
    EXPECT_EQ(back.FieldByName("Inhalt").IsNull(), size == 0);
  }
}

// A record posted while its write stream is still open takes what was
// written so far; the stream closed afterwards changes nothing more.
TEST_P(BlobRoundTrip, PostTakesTheContentsOfAStreamLeftOpen) {
  insert(1, content(kPageData + 1));
  struct open_write {
    const char* name;
    int64_t nr;
    int64_t size;
    std::function<void(TVDRTable&)> start;
  };
  const open_write cases[] = {
      {"insert, small", 2, 100,
       [](TVDRTable& t) {
         t.Append();
         t.FieldByName("Nr").SetAsInteger(2);
       }},
      {"insert, over pages", 3, 3 * kPageData + 5,
       [](TVDRTable& t) {
         t.Append();
         t.FieldByName("Nr").SetAsInteger(3);
       }},
      {"edit", 1, 2 * kPageData,
       [](TVDRTable& t) {
         ASSERT_TRUE(t.Locate("Nr", TVariant(1), {}));
         t.Edit();
       }},
  };
  for (const open_write& c : cases) {
    SCOPED_TRACE(c.name);
    TVDRTable& t = table();
    c.start(t);
    const bytes value = content(c.size);
    std::unique_ptr<TStream> out = t.CreateBlobStream(t.FieldByName("Inhalt"), bmWrite);
    out->WriteBuffer(value.data(), c.size);
    t.Post();
    out.reset();
    table_.reset();
    reopen();
    EXPECT_EQ(select(c.nr), value);
  }
}

// An open result shows the values as they were when it was opened, while
// the rows change under it: replaced by values of the same size (whose
// memory and pages the old ones may leave behind) and deleted.
TEST_P(BlobRoundTrip, AnOpenResultKeepsTheValuesItReadWhileTheRowsChange) {
  const int64_t large = 1 << 20, small = kPageData - 25;
  const auto other = [](int64_t size) {
    bytes value = content(size);
    for (uint8_t& b : value) b ^= 0x5A;
    return value;
  };
  insert(1, content(large));
  insert(2, content(small));
  std::vector<std::unique_ptr<TVDRQuery>> results;
  for (const int nr : {1, 2}) {
    results.push_back(std::make_unique<TVDRQuery>());
    results.back()->SetDatabaseName(database_name());
    results.back()->SQL().SetText("SELECT Inhalt FROM Dokument WHERE Nr = " + std::to_string(nr));
    results.back()->Open();
  }
  store("UPDATE Dokument SET Inhalt = :Inhalt WHERE Nr = 1", other(large));
  exec("DELETE FROM Dokument WHERE Nr = 2");
  insert(3, other(small));
  EXPECT_EQ(results[0]->Fields()[0].AsBytes(), content(large));
  EXPECT_EQ(results[1]->Fields()[0].AsBytes(), content(small));
  EXPECT_EQ(select(1), other(large));
  EXPECT_EQ(select(3), other(small));
  EXPECT_EQ(results[0]->Fields()[0].AsBytes(), content(large)) << "read again";
  results.clear();
  EXPECT_EQ(select(1), other(large));
}

// A bound value goes into the row as the parameter holds it, and a value
// selected from another row as that row holds it, without copies: neither
// row may change when its source does, nor when the parameter is bound anew
// before the transaction ends.
TEST_P(BlobRoundTrip, TakenValuesStayAsTheyWereWhenTheirSourceChanges) {
  const auto other = [](int64_t size) {
    bytes value = content(size);
    for (uint8_t& b : value) b ^= 0xA5;
    return value;
  };
  const int64_t large = 3 * kPageData + 7, small = 100;
  exec("CREATE TABLE Kopie (Nr INTEGER NOT NULL, Inhalt BLOB " + std::string(GetParam().compression) +
       ", PRIMARY KEY (Nr))");
  if (database_) database_->StartTransaction();
  insert(1, content(large));
  insert(2, content(small));
  if (database_) database_->Commit(true);
  exec("INSERT INTO Kopie SELECT Nr, Inhalt FROM Dokument");
  store("UPDATE Dokument SET Inhalt = :Inhalt WHERE Nr = 1", other(large));
  exec("DELETE FROM Dokument WHERE Nr = 2");
  insert(2, other(small));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as written" : "read from the file");
    EXPECT_EQ(select(1), other(large));
    EXPECT_EQ(select(2), other(small));
    for (const auto& [nr, size] : {std::pair<int, int64_t>{1, large}, {2, small}}) {
      TVDRQuery& q = query();
      q.SQL().SetText("SELECT Inhalt FROM Kopie WHERE Nr = " + std::to_string(nr));
      q.Open();
      EXPECT_EQ(q.Fields()[0].AsBytes(), content(size)) << "Nr " << nr;
      q.Close();
    }
    reopen();
  }
  exec("DROP TABLE Kopie");
}

// Replacing a value frees what the old one took: a large value replaced by
// a small one and the other way round read back, and so does the rest.
TEST_P(BlobRoundTrip, ReplacedValuesReadBackAcrossSmallAndLarge) {
  const int64_t small = kPageData - 25, large = 3 * kPageData;
  insert(1, content(large));
  insert(2, content(small));
  insert(3, content(large + 1));
  store("UPDATE Dokument SET Inhalt = :Inhalt WHERE Nr = 1", content(small + 1));
  store("UPDATE Dokument SET Inhalt = :Inhalt WHERE Nr = 2", content(large + 2));
  reopen();
  EXPECT_EQ(select(1), content(small + 1));
  EXPECT_EQ(select(2), content(large + 2));
  EXPECT_EQ(select(3), content(large + 1));
}

// An allocation that fails while a value is written, or while its closed
// stream hands it to the record, is an error of that call, not a message on
// the side; the stored value stays.
TEST_P(BlobRoundTrip, AFailedWriteReachesTheCallerAndKeepsTheStoredValue) {
  const bytes before = content(kPageData + 1);
  const bytes big = content(300000);
  insert(1, before);
  const auto limit_memory = [] { MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + 1000); };
  struct failing_write {
    const char* name;
    bool post_refused;  // the record holds a value it could not take
    std::function<void(TField&)> write;
  };
  const failing_write cases[] = {
      {"while writing", false,
       [&](TField& field) {
         limit_memory();
         field.SetAsBytes(big);
       }},
      {"while closing", true,
       [&](TField& field) {
         std::unique_ptr<TStream> out = field.DataSet()->CreateBlobStream(field, bmWrite);
         out->WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
         limit_memory();
         db::close_stream(*out);
       }},
  };
  for (const failing_write& c : cases) {
    SCOPED_TRACE(c.name);
    TVDRTable& t = table();
    ASSERT_TRUE(t.Locate("Nr", TVariant(1), {}));
    t.Edit();
    testing::internal::CaptureStderr();
    int32_t code = 0;
    try {
      c.write(t.FieldByName("Inhalt"));
    } catch (const EVDRException& e) {
      code = e.NativeError();
    }
    MemoryManager.SetMaxMemorySize(0);
    EXPECT_NE(code, 0) << "the write reported success";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (c.post_refused) {
      EXPECT_THROW(t.Post(), EVDRException);
      t.Cancel();
    } else {
      t.Post();
    }
    table_.reset();
    EXPECT_EQ(select(1), before);
  }

  testing::internal::CaptureStderr();
  int32_t code = 0;
  try {
    TVDRQuery& q = query();
    q.SQL().SetText("INSERT INTO Dokument (Nr, Inhalt) VALUES (2, :Inhalt)");
    q.ParamByName("Inhalt").SetAsBlob(big);
    q.Prepare();
    limit_memory();
    q.ExecSQL();
  } catch (const EVDRException& e) {
    code = e.NativeError();
  }
  MemoryManager.SetMaxMemorySize(0);
  EXPECT_NE(code, 0) << "the INSERT reported success";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(count(), 1);
  reopen();
  EXPECT_EQ(select(1), before);
}

std::string variant_name(const testing::TestParamInfo<variant>& info) {
  return std::string(info.param.on_file ? "File" : "Memory") + (*info.param.compression ? "Zlib" : "Plain");
}

INSTANTIATE_TEST_SUITE_P(
    Engines, BlobRoundTrip,
    testing::Values(variant{true, ""}, variant{false, ""},
                    variant{true, "BLOBBlockSize 1000 BLOBCompressionAlgorithm ZLIB BLOBCompressionMode 6"},
                    variant{false, "BLOBBlockSize 1000 BLOBCompressionAlgorithm ZLIB BLOBCompressionMode 6"}),
    variant_name);

}  // namespace
