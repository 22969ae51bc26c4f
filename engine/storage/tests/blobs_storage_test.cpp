// BLOB storage of disk tables over a page store with 40-byte page headers
// (4056 data bytes a page).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/records/VDRBlobPageFormat.h"
#include "engine/storage/records/VDRDiskBlobManager.h"
#include "engine/storage/records/VDRDiskRecordManager.h"
#include "engine/storage/testing/FieldDefs.h"

using engine_test::native_error_of;

namespace {

// Checks how BLOB values are laid out on pages, cached per record buffer, reopened, deleted and
// reported when damaged, all over an in-memory page store. A value enters a record buffer through
// a stream or directly, WriteBlobs then moves it to pages and leaves its address in the buffer,
// and reads go back through that address. The fixture shares one page store, field manager and
// record manager, while the BLOB manager can be rebuilt over them. Page counts are compared after
// ApplyChanges, so pending changes must be applied before a count is taken. The 40 header bytes
// and 4056 data bytes add up to 4096.
struct headed_pages : TVDRMemoryPageManager {
  headed_pages() {
    FPageHeaderSize = 40;
    FPageDataSize = 4056;
  }
};

// The generator is seeded with the size, so a second call with the same arguments gives the same
// bytes. Tests rely on this to rebuild the expected value instead of keeping it. Compressible
// content repeats the eight characters of one word and its space.
std::vector<uint8_t> content(size_t Size, bool Compressible) {
  std::vector<uint8_t> bytes(Size);
  std::minstd_rand random(static_cast<unsigned>(Size));
  for (size_t i = 0; i < Size; ++i)
    bytes[i] = Compressible ? static_cast<uint8_t>("storage "[i % 8]) : static_cast<uint8_t>(random());
  return bytes;
}

TVDRBLOBDescriptor descriptor(TVDRCompressionAlgorithm Algorithm) {
  TVDRBLOBDescriptor d{};
  // A value of 1 << 20 bytes spans 16 of these blocks, so the largest rows of the round trip
  // exercise more than one block.
  d.BlockSize = 65536;
  d.CompressionAlgorithm = Algorithm;
  d.CompressionMode = Algorithm == acaNone ? 0 : 6;
  return d;
}

// A table of an integer and a BLOB field whose manager is rebuilt over the
// same pages, as on reopening the table.
struct blobs : ::testing::Test {
  // Field offsets must be calculated before the two buffer sizes are asked for, and both page
  // indexes must exist before a test stores its first value.
  blobs() {
    storage_test::field_defs(fields.FFieldDefs).add("Nr", aftInteger).add("Daten", aftBlob);
    fields.RecalcFieldOffsets();
    records.FTableID = 3;
    records.Init(fields.FFieldDefs.GetMemoryRecordBufferSize(), fields.FFieldDefs.GetDiskRecordBufferSize(), 2);
    records.CreateRecordPageIndex();
    manager->CreateBlobPageIndex();
    pages.ApplyChanges(-2);
  }

  std::vector<uint8_t> new_record() const {
    std::vector<uint8_t> r(static_cast<size_t>(fields.FFieldDefs.GetMemoryRecordBufferSize()), 0);
    // The zeroed buffer alone would not say that the BLOB is null, so the flag of field 1 is set.
    // Storing a value that is not empty clears it again.
    SetNullFlag(true, 1, r.data());
    return r;
  }
  // Sets the value through a compressed BLOB stream and stores it.
  void store(std::vector<uint8_t>& Record, const std::vector<uint8_t>& Value, TVDRCompressionAlgorithm Algorithm) {
    TVDRMemoryStream stored;
    TVDRCompressedBLOBStream stream(stored, descriptor(Algorithm), true, false);
    if (!Value.empty()) {
      ASSERT_EQ(stream.Write(Value.data(), static_cast<int64_t>(Value.size())), static_cast<int64_t>(Value.size()));
    }
    // Set by hand because an empty value skips the Write call above, and it too has to count as
    // modified.
    stream.FModified = true;
    manager->CopyBlobFromStreamToRecordBuffer(Record.data(), 1, stream);
    // Until this call the value lives in the manager's cache, tied to the record buffer.
    // Afterwards the buffer holds the address of the stored value and the cache entry is gone.
    manager->WriteBlobs(0, Record.data());
  }
  std::vector<uint8_t> load(std::vector<uint8_t>& Record, TVDRCompressionAlgorithm Algorithm) {
    TVDRMemoryStream stored;
    TVDRBLOBDescriptor d = descriptor(Algorithm);
    manager->CopyBlobFromRecordBufferToStream(0, Record.data(), 1, d, stored);
    // The forced clear drops the entry that reading created, so a test can expect an empty cache
    // after loading. The bytes are already copied to the stream by then.
    manager->ClearBlobInRecordBuffer(Record.data(), 1, true);
    stored.Seek(0, soBeginning);
    TVDRCompressedBLOBStream stream(stored, d, false, false);
    std::vector<uint8_t> value(static_cast<size_t>(stream.Size()));
    if (!value.empty()) {
      // A fatal assertion returns without a value, which gtest allows only in void functions, so
      // this one merely records the mismatch.
      EXPECT_EQ(stream.Read(value.data(), stream.Size()), stream.Size());
    }
    return value;
  }
  // Needs an empty cache, because Destroy fails while entries remain. The metadata must be saved
  // before the old manager goes and the stream rewound before the new one loads it. Record buffers
  // filled earlier stay usable, since they hold page addresses.
  void reopen() {
    TVDRMemoryStream metadata;
    manager->SaveMetadata(metadata);
    manager->Destroy();
    manager = std::make_unique<TVDRDiskBlobManager>(&pages, &records, &fields);
    metadata.Seek(0, soBeginning);
    manager->LoadMetadata(metadata);
  }
  // Stores CompressedSize bytes directly, as a copy between cursors does.
  TVDRPageItemID store_direct(std::vector<uint8_t>& Record, int64_t CompressedSize) {
    const std::vector<uint8_t> bytes = content(static_cast<size_t>(CompressedSize), false);
    // Both sizes are equal because the bytes are stored as they are, without going through a
    // compressing stream.
    TVDRPartialTemporaryBLOBDescriptor d{1, CompressedSize, CompressedSize};
    manager->SetDirectBlobInfoFromRecordBuffer(0, Record.data(), 1, d, bytes.data());
    manager->WriteBlobs(0, Record.data());
    return manager->GetBlobAddress(Record.data(), 1);
  }

  // The order of these members matters: each manager is given pointers to those declared above it,
  // so they must be constructed first and destroyed last.
  headed_pages pages;
  TVDRBaseFieldManager fields{nullptr};
  TVDRDiskRecordManager records{&pages, &fields, nullptr};
  std::unique_ptr<TVDRDiskBlobManager> manager = std::make_unique<TVDRDiskBlobManager>(&pages, &records, &fields);
};

TEST_F(blobs, values_read_back_identically_after_reopen) {
  struct row {
    size_t size;
    TVDRCompressionAlgorithm algorithm;
    bool compressible;
  };
  // 4031 and 4032 lie on either side of the limit for shared pages. With a compressing algorithm
  // it is the stored size that counts, so 4032 bytes of repeated text end up far below it.
  const std::vector<row> rows = {{0, acaNone, false},       {4031, acaNone, false},      {4032, acaNone, false},
                                 {1 << 20, acaNone, false}, {0, acaZLIB, true},          {4031, acaZLIB, false},
                                 {4032, acaZLIB, true},     {1 << 20, acaZLIB, true},    {1 << 20, acaBZIP, false}};
  std::vector<std::vector<uint8_t>> stored;
  for (const row& r : rows) {
    stored.push_back(new_record());
    store(stored.back(), content(r.size, r.compressible), r.algorithm);
    EXPECT_EQ(CheckNullFlag(1, stored.back().data()), r.size == 0);
  }
  // Also what reopen needs: an entry left over here would make Destroy fail.
  EXPECT_EQ(manager->CacheEntryCount(), 0u);
  pages.ApplyChanges(0);
  reopen();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(load(stored[i], rows[i].algorithm), content(rows[i].size, rows[i].compressible));
  }
  EXPECT_EQ(manager->CacheEntryCount(), 0u);
}

TEST_F(blobs, stored_size_decides_between_shared_and_own_pages) {
  ASSERT_TRUE(manager->IsSmallBlob(4031));
  ASSERT_FALSE(manager->IsSmallBlob(4032));
  struct row {
    int64_t size;
    bool large;
  };
  // The last row takes several pages: of its 12168 bytes 4024 fit on the first page, 8112 fill two
  // more, and the remaining 32 go to a fourth.
  for (const row& r : {row{1, false}, row{4031, false}, row{4032, true}, row{4056 * 3, true}}) {
    SCOPED_TRACE(r.size);
    std::vector<uint8_t> record = new_record();
    const TVDRPageItemID address = store_direct(record, r.size);
    EXPECT_EQ(address.ItemNo == vdr::blob_page::kLargeItemNo, r.large);
    pages.ApplyChanges(0);
    TVDRPartialTemporaryBLOBDescriptor d{};
    void* data = nullptr;
    manager->GetDirectBlobInfoFromRecordBuffer(0, record.data(), 1, d, data);
    EXPECT_EQ(d.CompressedSize, r.size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + r.size),
              content(static_cast<size_t>(r.size), false));
    manager->ClearBlobInRecordBuffer(record.data(), 1, true);
  }
}

TEST_F(blobs, items_keep_their_numbers_when_an_earlier_one_goes) {
  std::vector<std::vector<uint8_t>> records_(3, new_record());
  std::vector<TVDRPageItemID> ids;
  for (auto& r : records_) ids.push_back(store_direct(r, 100));
  ASSERT_EQ(ids[0].PageNo, ids[2].PageNo);
  EXPECT_EQ(ids[0].ItemNo, 0);
  EXPECT_EQ(ids[2].ItemNo, 2);
  // Deleting overwrites the address it is given with the one for no value, so a copy is passed and
  // ids[0] still names the page below.
  TVDRPageItemID first = ids[0];
  manager->InternalDeleteBlob(0, first);
  EXPECT_EQ(first, (TVDRPageItemID{-1, vdr::blob_page::kLargeItemNo}));
  TVDRPage* page = pages.GetPage(0, ids[0].PageNo, vdr::blob_page::ptTableBlob, true);
  TVDRSmallBlobPage view(page);
  EXPECT_EQ(view.GetBlobCount(), 2);
  // The item now first on the page is number 1: the remaining items moved to the front, starting
  // at offset 2, but kept their numbers. Addresses held in other records therefore stay valid. The
  // next number is 3, and the freed 0 is not given out again.
  EXPECT_EQ(vdr::get_le<uint16_t>(page->GetPageData() + view.BlobHeader(0)), 1);
  EXPECT_EQ(view.BlobHeader(0), 2);
  EXPECT_EQ(view.GetNewBlobID(), 3);
  pages.PutPage(page);
  std::vector<uint8_t> fourth = new_record();
  EXPECT_EQ(store_direct(fourth, 100).ItemNo, 3);
  // Items 1 and 2 still read as themselves.
  for (int i : {1, 2}) {
    TVDRDiskBLOBCache cache;
    manager->InternalReadBlob(0, cache, ids[i]);
    EXPECT_EQ(cache.CompressedSize, 100);
  }
  // Items 1, 2 and 3 remain, and each takes 122 bytes, its 100 bytes of value and 22 more.
  EXPECT_EQ(manager->BlobPageIndex().GetBlobPageAllocatedSpace(0, ids[0].PageNo), 3 * 122);
}

TEST_F(blobs, deleting_the_last_item_releases_the_shared_page) {
  std::vector<uint8_t> record = new_record();
  const TVDRPageItemID id = store_direct(record, 500);
  pages.ApplyChanges(0);
  const int32_t before = pages.GetPageCount();
  manager->DeleteBlobs(0, record.data());
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.GetPageCount(), before - 1);
  // The index answers -1 for a page it no longer lists. The value was the only item there, so its
  // page went with it.
  EXPECT_EQ(manager->BlobPageIndex().GetBlobPageAllocatedSpace(0, id.PageNo), -1);
}

TEST_F(blobs, the_page_list_of_a_large_value_goes_where_there_is_room) {
  // Data of 4024 + k * 4056 bytes ends exactly at a page end: the list
  // then needs a page of its own.
  struct row {
    int64_t size;
    int32_t pages;  // data pages plus list pages
  };
  // The first page holds 4024 bytes of the value. For 4032 bytes, 8 go to the second page and the
  // list follows them. At 8072 bytes the second page has 8 bytes left, enough for the list of two
  // pages; at 8076 and 8077 only 4 and 3 are left, so a third page is needed.
  for (const row& r : {row{4032, 2}, row{4024 + 4056, 3}, row{4024 + 2 * 4056, 4}, row{5000, 2},
                       row{4024 + 4056 - 8, 2}, row{4024 + 4056 - 4, 3}, row{4024 + 4056 - 3, 3}}) {
    SCOPED_TRACE(r.size);
    pages.ApplyChanges(0);
    const int32_t before = pages.GetPageCount();
    std::vector<uint8_t> record = new_record();
    TVDRPartialTemporaryBLOBDescriptor d{1, r.size, r.size};
    const std::vector<uint8_t> bytes = content(static_cast<size_t>(r.size), false);
    manager->SetDirectBlobInfoFromRecordBuffer(0, record.data(), 1, d, bytes.data());
    TVDRDiskBLOBCache* entry = manager->FindBlobCache(record.data(), 1);
    ASSERT_NE(entry, nullptr);
    TVDRPageItemID id;
    // Writes the cache entry directly instead of through WriteBlobs, so the record buffer gets no
    // address and the entry has to be cleared by force below. A code of 0 means that no engine
    // error was raised.
    ASSERT_EQ(native_error_of([&] { id = manager->InternalWriteBlob(0, *entry); }), 0);
    EXPECT_EQ(id.ItemNo, vdr::blob_page::kLargeItemNo);
    manager->ClearBlobInRecordBuffer(record.data(), 1, true);
    pages.ApplyChanges(0);
    EXPECT_EQ(pages.GetPageCount() - before, r.pages);
    TVDRDiskBLOBCache cache;
    ASSERT_EQ(native_error_of([&] { manager->InternalReadBlob(0, cache, id); }), 0);
    EXPECT_EQ(std::vector<uint8_t>(cache.BlobData.get(), cache.BlobData.get() + r.size), bytes);
    TVDRPageItemID gone = id;
    ASSERT_EQ(native_error_of([&] { manager->InternalDeleteBlob(0, gone); }), 0);
    pages.ApplyChanges(0);
    // Deleting must give back the list page as well as the data pages, or the count would stay
    // higher.
    EXPECT_EQ(pages.GetPageCount(), before);
  }
}

TEST_F(blobs, an_emptied_value_stores_nothing_and_drops_the_old_one) {
  std::vector<uint8_t> record = new_record();
  store_direct(record, 3000);
  pages.ApplyChanges(0);
  const int32_t before = pages.GetPageCount();
  TVDRPartialTemporaryBLOBDescriptor none{};
  // Only the buffer changes here: the field turns null. The old value's page is freed by the
  // WriteBlobs call that follows.
  manager->SetDirectBlobInfoFromRecordBuffer(0, record.data(), 1, none, nullptr);
  EXPECT_TRUE(CheckNullFlag(1, record.data()));
  manager->WriteBlobs(0, record.data());
  pages.ApplyChanges(0);
  EXPECT_EQ(manager->GetBlobAddress(record.data(), 1), (TVDRPageItemID{-1, vdr::blob_page::kLargeItemNo}));
  EXPECT_EQ(pages.GetPageCount(), before - 1);
  EXPECT_EQ(manager->CacheEntryCount(), 0u);
}

TEST_F(blobs, cache_entries_belong_to_their_manager) {
  std::vector<uint8_t> record = new_record();
  const TVDRPageItemID id = store_direct(record, 50);
  pages.ApplyChanges(0);
  manager->ReadBlob(0, record.data(), 1);
  ASSERT_NE(manager->FindBlobCache(record.data(), 1), nullptr);
  // Destroy refuses while a value read into a buffer is still cached, and the manager stays usable
  // after the refusal, as the steps below show.
  EXPECT_EQ(native_error_of([&] { manager->Destroy(); }), 20150);

  // The same buffer seen by another table's manager names no entry there.
  TVDRDiskBlobManager other(&pages, &records, &fields);
  EXPECT_EQ(other.FindBlobCache(record.data(), 1), nullptr);
  other.ReadBlob(0, record.data(), 1);
  EXPECT_NE(other.FindBlobCache(record.data(), 1), nullptr);
  // Without force a clear drops an entry that was only read; a modified one survives it, as the
  // next steps check.
  other.ClearBlobInRecordBuffer(record.data(), 1, false);
  EXPECT_EQ(other.CacheEntryCount(), 0u);

  // A modified value stays until it is forced out.
  TVDRPartialTemporaryBLOBDescriptor d{1, 4, 4};
  const uint8_t four[4] = {1, 2, 3, 4};
  manager->SetDirectBlobInfoFromRecordBuffer(0, record.data(), 1, d, four);
  manager->ClearBlobInRecordBuffer(record.data(), 1, false);
  EXPECT_NE(manager->FindBlobCache(record.data(), 1), nullptr);
  // The buffer names one entry at a time. Reading through the other manager made it lose this
  // manager's first entry, so the direct value became a second one, and only that one is forced
  // out.
  manager->ClearBlobInRecordBuffer(record.data(), 1, true);
  EXPECT_EQ(manager->CacheEntryCount(), 1u);  // the entry read above
  EXPECT_EQ(id.ItemNo, 0);
}

// The new value is built whole before it replaces the record's one: a
// failed allocation is an engine error, and posting afterwards stores the
// old value (it used to keep a size without bytes and post from nowhere).
TEST_F(blobs, a_failed_allocation_leaves_the_record_as_it_was) {
  const std::vector<uint8_t> old_value = content(3000, false);
  const std::vector<uint8_t> big = content(300000, false);
  const std::function<void(std::vector<uint8_t>&)> ways[] = {
      [&](std::vector<uint8_t>& record) {
        TVDRMemoryStream stored;
        TVDRCompressedBLOBStream stream(stored, descriptor(acaNone), true, false);
        stream.Write(big.data(), static_cast<int64_t>(big.size()));
        stream.FModified = true;
        // The limit is set after the stream has taken its 300000 bytes, so the allocation that
        // fails is the one made while copying into the record.
        MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + 1000);
        manager->CopyBlobFromStreamToRecordBuffer(record.data(), 1, stream);
      },
      [&](std::vector<uint8_t>& record) {
        TVDRPartialTemporaryBLOBDescriptor d{1, static_cast<int64_t>(big.size()), static_cast<int64_t>(big.size())};
        MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + 1000);
        manager->SetDirectBlobInfoFromRecordBuffer(0, record.data(), 1, d, big.data());
      }};
  for (size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE(way == 0 ? "through a stream" : "directly");
    std::vector<uint8_t> record = new_record();
    store(record, old_value, acaNone);
    const int32_t code = native_error_of([&] { ways[way](record); });
    // Zero lifts the limit. The manager is global, so this must happen before the old value is
    // written and read back, and before other tests run.
    MemoryManager.SetMaxMemorySize(0);
    EXPECT_EQ(code, 30004);
    EXPECT_FALSE(CheckNullFlag(1, record.data()));
    manager->WriteBlobs(0, record.data());
    EXPECT_EQ(load(record, acaNone), old_value);
  }
}

TEST_F(blobs, damaged_stored_sizes_are_engine_errors) {
  std::vector<uint8_t> small = new_record(), large = new_record();
  const TVDRPageItemID smallID = store_direct(small, 100);
  const TVDRPageItemID largeID = store_direct(large, 9000);
  pages.ApplyChanges(0);
  struct row {
    TVDRPageItemID id;
    int32_t offset;
    int64_t value;
    int32_t width;
  };
  // Offsets for the small value start at 2, where the first item of a shared page begins; the
  // large value's header starts at 0. The start offset 4056 lies just past the last data byte,
  // 4055, and 5000 exceeds a whole page.
  for (const row& r : {row{smallID, 2 + vdr::blob_page::kCompressedSize, 5000, 8},
                       row{smallID, 2 + vdr::blob_page::kCompressedSize, -1, 8},
                       row{largeID, vdr::blob_page::kLinkOffset + vdr::blob_page::kLinkPageCount, 1000000, 4},
                       row{largeID, vdr::blob_page::kCompressedSize, int64_t{1} << 40, 8},
                       row{largeID, vdr::blob_page::kLinkOffset + vdr::blob_page::kLinkStartOffset, 4056, 2}}) {
    SCOPED_TRACE(r.offset);
    TVDRPage* page = pages.GetPage(0, r.id.PageNo, vdr::blob_page::ptTableBlob, true);
    std::vector<uint8_t> saved(page->GetPageData(), page->GetPageData() + 4056);
    // Copies the first bytes of a 64-bit value, which are its low ones on a little-endian machine,
    // so one field type serves widths 2, 4 and 8.
    std::memcpy(page->GetPageData() + r.offset, &r.value, static_cast<size_t>(r.width));
    TVDRDiskBLOBCache cache;
    EXPECT_EQ(native_error_of([&] { manager->InternalReadBlob(0, cache, r.id); }), 20171);
    // Restores the whole page, so that the next row meets its own damage only.
    std::memcpy(page->GetPageData(), saved.data(), saved.size());
    pages.PutPage(page);
  }
}

TEST_F(blobs, emptying_the_table_frees_every_stored_value) {
  pages.ApplyChanges(0);
  const int32_t before = pages.GetPageCount();
  // Three values small enough for shared pages and one, of 9000 bytes, with pages of its own, so
  // that both kinds of storage are emptied.
  for (int64_t size : {10, 2000, 9000, 40}) {
    std::vector<uint8_t> record = new_record();
    store_direct(record, size);
    TVDRPageItemID id;
    ASSERT_TRUE(records.AddRecord(0, record.data(), id));
  }
  pages.ApplyChanges(0);
  // The values go first, while the records holding their addresses are still stored. The record
  // pages must go too, because the count was taken before the records were added.
  manager->Empty(0);
  records.Empty(0);
  pages.ApplyChanges(0);
  EXPECT_EQ(pages.GetPageCount(), before);
}

}  // namespace
