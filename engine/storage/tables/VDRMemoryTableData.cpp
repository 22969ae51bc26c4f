/*
 * Keeps a table's records, indexes and BLOBs in memory: records sit in numbered slots of the
 * record manager, index pages in one page manager owned by the table, and BLOBs in heap blocks
 * listed in FBlobs. A record buffer does not hold BLOB bytes, only a 32-bit handle into that list,
 * so the code must settle which buffer still names a block before freeing it. A record change
 * passes through the slots, the indexes, the blocks and the cursor's bitmap in an order that lets
 * each step still see the values it needs, and is applied at the end unless a transaction is open.
 * CreateTable has to build the managers before records can be touched.
 */
#include "engine/storage/tables/VDRMemoryTableData.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/records/VDROwnedBLOBStream.h"
#include "engine/storage/records/VDRRecordBitmap.h"
#include "engine/storage/tables/VDRCursor.h"

namespace {
// The sizes kept in FBlobs include this header, so 100 compressed bytes are recorded as 112.
constexpr int64_t kBlobHeaderSize = 12;  // NumBlocks (32) then UncompressedSize (64)

// Without a cursor the work runs under session -2, the same number EmptyTable and DeleteTable pass
// for changes that belong to no cursor.
int32_t SessionOf(const TVDRCursor* Cursor) { return Cursor != nullptr ? Cursor->GetSessionID() : -2; }
}  // namespace

TVDRMemoryTableData::TVDRMemoryTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName,
                                         int32_t AllocRecordsBy)
    : TVDRTableData(DatabaseData, TableName), FAllocRecordsBy(AllocRecordsBy) {
  FPageManager = &FMemoryPageManager;
  FDisableTempFiles = true;
}

TVDRMemoryTableData::~TVDRMemoryTableData() = default;

// Code is the error number to raise, which tells apart the operations that found no record
// manager. The cast relies on CreateRecordManager, which puts a TVDRMemoryRecordManager in place.
TVDRMemoryRecordManager& TVDRMemoryTableData::Records(int32_t Code) const {
  if (!FRecordManager) throw EVDRException(Code, "Nil pointer occured");
  return static_cast<TVDRMemoryRecordManager&>(*FRecordManager);
}

// The slot size comes from the field definitions, so the field manager has to exist first;
// CreateTable keeps that order.
void TVDRMemoryTableData::CreateRecordManager() {
  const int32_t size = FFieldManager->FFieldDefs.GetMemoryRecordBufferSize();
  if (size == 0) throw EVDRException(10011, "Invalid record size = 0");
  FRecordManager = std::make_unique<TVDRMemoryRecordManager>(size, FAllocRecordsBy);
}

// The page managers can be set only once the base class has made the index manager. Ordinary and
// temporary index pages then share the same in-memory page manager.
void TVDRMemoryTableData::CreateIndexManager(const TVDRIndexDefs& IndexDefs) {
  TVDRTableData::CreateIndexManager(IndexDefs);
  FIndexManager->FPageManager = &FMemoryPageManager;
  FIndexManager->FTemporaryPageManager = &FMemoryPageManager;
}

std::unique_ptr<TVDRIndex> TVDRMemoryTableData::NewIndex(TVDRBaseIndexManager& IndexManager) {
  return std::make_unique<TVDRBTreeRecordIndex>(&IndexManager);
}

void TVDRMemoryTableData::CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs,
                                      const TVDRIndexDefs& IndexDefs, const TVDRConstraintDefs& ConstraintDefs) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // A table without fields is accepted only from a cursor in design mode.
  if (FieldDefs.GetCount() == 0 && !Cursor.FIsDesignMode)
    throw EVDRException(10025, "Error creating table - no fields were specified");
  // Constraint types are checked before anything is built, so a refused definition leaves the
  // table name and the managers as they were.
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintType type = ConstraintDefs.GetConstraintDef(i)->FConstraintType;
    if (type == ctFK || type > ctCheck) throw EVDRException(30040, "Not implemented yet");
  }
  FTableName = Cursor.FTableName;
  // The record manager takes its slot size from the fields, and building the index trees needs
  // both managers and an initialised cursor, so these calls cannot be reordered freely.
  CreateFieldManager(FieldDefs);
  CreateIndexManager(IndexDefs);
  CreateRecordManager();
  InitCursor(Cursor);
  // Creating the trees gives the indexes their final ids, which the
  // constraints then refer to.
  FIndexManager->CreateIndexesByIndexDefs(&Cursor);
  CreateConstraintManager(ConstraintDefs);
  ApplyUnlessInTransaction(&Cursor);
}

void TVDRMemoryTableData::DeleteTable(TVDRCursor* Cursor, bool DesignMode) {
  TVDRTableData::DeleteTable(Cursor, DesignMode);
  // In design mode the table data stays alive as long as a cursor is still connected to it.
  if (DesignMode && !FCursorList.empty()) return;
  {
    // The inner block releases the lock before FreeTableData destroys this object; a guard that
    // lived longer would unlock a table that is gone. EmptyTable takes the same lock again inside
    // it, so the lock has to be re-entrant.
    vdr::lock_scope<TVDRTableData> guard(*this);
    EmptyTable(nullptr);
    FIndexManager->DropAllIndexes(-2);
    FMemoryPageManager.ApplyChanges(-2);
  }
  FDatabaseData->FreeTableData(this);  // frees this object: nothing may follow
}

void TVDRMemoryTableData::EmptyTable(TVDRCursor* Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  TVDRTableData::EmptyTable(Cursor);
  FBlobs.clear();
  // The free list has to be emptied together with FBlobs: a handle left in it would make
  // StoreBlock write past the end of the cleared vector.
  FFreeBlobHandles.clear();
  Records(10010).Empty(-2);
  // Page changes are applied for the cursor's session and for -2, under which the records were
  // emptied. With a null cursor both calls name session -2.
  FMemoryPageManager.ApplyChanges(SessionOf(Cursor));
  FMemoryPageManager.ApplyChanges(-2);
}

// Bit numbers are slot numbers; the bitmap grows to the highest one on
// demand.
int64_t TVDRMemoryTableData::GetBitmapRecordCount(int32_t) { return Records(10009).FRecordCount; }

// ------------------------------------------------------------------ records

bool TVDRMemoryTableData::InsertRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  ContentChanged();
  TVDRMemoryRecordManager& records = Records(10010);
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(10018, "Nil pointer occured");
  TVDRPageItemID id;
  // The record goes in first because its slot gives the address that the bitmap and the index
  // entries refer to.
  if (!records.AddRecord(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, id)) return false;
  Cursor.CurrentRecordID = id;
  ShowOrHideInBitmap(Cursor);
  FIndexManager->InsertRecord(Cursor);
  Cursor.FirstPosition = Cursor.LastPosition = false;
  ApplyUnlessInTransaction(&Cursor);
  return true;
}

bool TVDRMemoryTableData::UpdateRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  ContentChanged();
  TVDRMemoryRecordManager& records = Records(10014);
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(10017, "Nil pointer occured");
  // A record that is gone must not lose its index entries on the way.
  if (!records.IsLive(Cursor.CurrentRecordID.PageNo)) return false;
  const uint8_t* slot = records.Slot(Cursor.CurrentRecordID.PageNo);
  // A copy of the old record is taken because the slot is about to be overwritten, while its BLOB
  // handles are still needed afterwards to find the blocks to free.
  const std::vector<uint8_t> before(slot, slot + records.FRecordBufferSize);
  // The two index calls stand on either side of the record write: the first runs while the slot
  // still holds the old values, the second when it holds the new ones.
  FIndexManager->UpdateRecord(Cursor, true);
  records.UpdateRecord(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, Cursor.CurrentRecordID);
  FIndexManager->UpdateRecord(Cursor, false);
  // Blocks the stored record no longer names are free now.
  const TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (!fields.GetFieldDef(i)->IsBLOB() || CheckNullFlag(i, before.data())) continue;
    const uint32_t old = BlobHandle(before.data(), i);
    // With handle 3 in the old record, block 3 is freed if the new record is null there or names,
    // say, handle 5. If it still names 3, the field was not rewritten and the block stays.
    if (CheckNullFlag(i, Cursor.FCurrentRecordBuffer) || BlobHandle(Cursor.FCurrentRecordBuffer, i) != old)
      FreeBlock(old);
  }
  ShowOrHideInBitmap(Cursor);
  ApplyUnlessInTransaction(&Cursor);
  return true;
}

// Visibility is judged for the cursor's current record, so its address and buffer must already be
// those of the changed record. Without an active bitmap there is nothing to do.
void TVDRMemoryTableData::ShowOrHideInBitmap(TVDRCursor& Cursor) {
  TVDRRecordBitmap* bitmap = Cursor.FRecordBitmap.get();
  if (bitmap == nullptr || !bitmap->Active()) return;
  if (IsRecordVisible(Cursor))
    bitmap->ShowRecord(Cursor.CurrentRecordID);
  else
    bitmap->HideRecord(Cursor.CurrentRecordID);
}

// Where the cursor goes when its record is deleted: the next record of its
// view, else the prior one; false when there is neither. The cursor itself
// is left as it was.
bool TVDRMemoryTableData::FindNeighbour(TVDRCursor& Cursor, TVDRPageItemID& Neighbour,
                                        std::vector<uint8_t>& NeighbourRecord) {
  uint8_t* const own = Cursor.FCurrentRecordBuffer;
  const TVDRPageItemID address = Cursor.CurrentRecordID;
  const bool first = Cursor.FirstPosition, last = Cursor.LastPosition;
  // The buffer takes the larger of the two sizes because GetRecordBuffer fills it in place of the
  // cursor's own, though only the record manager's size is copied in.
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(Cursor.FRecordBufferSize, FRecordManager->FRecordBufferSize)));
  bool found = false;
  // Each attempt starts from the saved address, buffer and position flags, since a failed step
  // forward may have moved them before the step back is tried.
  for (const TVDRGetRecordMode mode : {grmNext, grmPrior}) {
    std::memcpy(scratch.data(), own, static_cast<size_t>(FRecordManager->FRecordBufferSize));
    Cursor.FCurrentRecordBuffer = scratch.data();
    Cursor.CurrentRecordID = address;
    Cursor.FirstPosition = first;
    Cursor.LastPosition = last;
    TVDRGetRecordResult result = grrError;
    try {
      result = GetRecordBuffer(Cursor, mode);
    } catch (...) {
      // The scratch buffer ends with this call, so the cursor must not be left pointing into it
      // when the exception passes on.
      Cursor.FCurrentRecordBuffer = own;
      throw;
    }
    if (result == grrOK) {
      found = true;
      Neighbour = Cursor.CurrentRecordID;
      NeighbourRecord = scratch;
      break;
    }
  }
  Cursor.FCurrentRecordBuffer = own;
  Cursor.CurrentRecordID = address;
  Cursor.FirstPosition = first;
  Cursor.LastPosition = last;
  return found;
}

bool TVDRMemoryTableData::DeleteRecord(TVDRCursor& Cursor) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  ContentChanged();
  TVDRMemoryRecordManager& records = Records(10013);
  if (!records.IsLive(Cursor.CurrentRecordID.PageNo)) return false;
  const TVDRPageItemID deleted = Cursor.CurrentRecordID;
  TVDRPageItemID neighbour;
  std::vector<uint8_t> neighbourRecord;
  // The neighbour is looked up while the record is still stored and indexed, because navigation
  // starts from it.
  const bool hasNeighbour = FindNeighbour(Cursor, neighbour, neighbourRecord);
  // The stored record's blocks go with it, and so does a block an edit of
  // the cursor put in their place.
  std::vector<uint8_t> stored(records.Slot(deleted.PageNo), records.Slot(deleted.PageNo) + records.FRecordBufferSize);
  ClearBLOBFieldsInRecordBuffer(stored.data());
  const TVDRFieldDefs& fields = FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (!fields.GetFieldDef(i)->IsBLOB() || CheckNullFlag(i, Cursor.FCurrentRecordBuffer)) continue;
    // If the buffer names the same handle as the stored record, that block is already gone and
    // FreeBlock ignores the second request. If an edit had put handle 7 in place of 3, this frees
    // 7.
    FreeBlock(BlobHandle(Cursor.FCurrentRecordBuffer, i));
    SetBlobHandle(Cursor.FCurrentRecordBuffer, i, 0);
    SetNullFlag(true, i, Cursor.FCurrentRecordBuffer);
  }
  FIndexManager->DeleteRecord(Cursor);
  // The state is noted before the deletion to tell whether the bitmap was in step with the table.
  // If the state goes from 7 to 8, a bitmap at 7 needs only this record hidden and is marked 8,
  // while one at 5 was already behind and is not marked current. The mark is also withheld when
  // distinct is applied.
  const int32_t stateBefore = records.FTableState;
  records.DeleteRecord(Cursor.GetSessionID(), deleted);
  ApplyUnlessInTransaction(&Cursor);
  if (TVDRRecordBitmap* bitmap = Cursor.FRecordBitmap.get(); bitmap != nullptr && bitmap->Active()) {
    const bool wasCurrent = bitmap->TableState() == stateBefore;
    bitmap->HideRecord(deleted);
    if (wasCurrent && bitmap->Active() && !Cursor.IsDistinctApplied()) bitmap->SetTableState(records.FTableState);
  }
  Cursor.FirstPosition = Cursor.LastPosition = false;
  // The neighbour's record was already read, so it is copied into the cursor's buffer instead of
  // being fetched again. With no neighbour the cursor keeps the deleted address and is flagged as
  // at the first position.
  if (hasNeighbour) {
    Cursor.CurrentRecordID = neighbour;
    std::memcpy(Cursor.FCurrentRecordBuffer, neighbourRecord.data(), static_cast<size_t>(records.FRecordBufferSize));
  } else {
    Cursor.FirstPosition = true;
  }
  return true;
}

int64_t TVDRMemoryTableData::InternalGetRecordCount(TVDRCursor&) { return Records(10009).FRecordCount; }

void TVDRMemoryTableData::InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) {
  // Record numbers start at 1 and FindRecord counts from 0, so RecNo 1 asks for position 0. The
  // result is a slot number, kept as PageNo with 0 as the second part. When nothing is found the
  // cursor stays where it was.
  const int64_t index = Records(10074).FindRecord(RecNo - 1);
  if (index != -1) Cursor.CurrentRecordID = {static_cast<int32_t>(index), 0};
}

int64_t TVDRMemoryTableData::InternalGetRecNo(TVDRCursor& Cursor) {
  return Records(10033).GetTablePositionByRecordID(Cursor.CurrentRecordID.PageNo);
}

int64_t TVDRMemoryTableData::LastAutoincValue(int32_t FieldNo, TVDRBaseSession* Session) {
  return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

// -------------------------------------------------------------------- BLOBs

uint32_t TVDRMemoryTableData::BlobHandle(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  uint32_t handle = 0;
  std::memcpy(&handle, RecordBuffer + field.FMemoryOffset, sizeof handle);
  return handle;
}

void TVDRMemoryTableData::SetBlobHandle(uint8_t* RecordBuffer, int32_t FieldNo, uint32_t Handle) const {
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  std::memcpy(RecordBuffer + field.FMemoryOffset, &Handle, sizeof Handle);
}

// Handles are one-based, so handle 1 is FBlobs[0] and 0 means no block. A handle past the end and
// one whose block was freed both give null.
vdr::engine_block* TVDRMemoryTableData::Block(uint32_t Handle) const {
  if (Handle == 0 || Handle > FBlobs.size()) return nullptr;
  return FBlobs[Handle - 1].Data.get();
}

// Takes ownership of the block and reuses the most recently freed handle before growing the list.
// With five entries and free handles 2 and 4 it returns 4; with none free it appends and returns
// 6. Size counts the header too.
uint32_t TVDRMemoryTableData::StoreBlock(std::unique_ptr<vdr::engine_block> Data, int64_t Size) {
  if (!FFreeBlobHandles.empty()) {
    const uint32_t handle = FFreeBlobHandles.back();
    FFreeBlobHandles.pop_back();
    FBlobs[handle - 1] = {std::move(Data), Size};
    return handle;
  }
  FBlobs.push_back({std::move(Data), Size});
  return static_cast<uint32_t>(FBlobs.size());
}

void TVDRMemoryTableData::FreeBlock(uint32_t Handle) {
  // Ignoring a handle without a block keeps it from entering the free list twice, which would
  // later give two fields the same handle.
  if (Block(Handle) == nullptr) return;
  FBlobs[Handle - 1] = {};
  FFreeBlobHandles.push_back(Handle);
}

// Frees the block without asking whether the stored record still names it, unlike DropFieldBlock,
// so it suits only a buffer whose blocks are to go for good. A field that is not null but has no
// block is an error.
void TVDRMemoryTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
  if (!FFieldManager->BlobFieldsPresent() || CheckNullFlag(FieldNo, RecordBuffer)) return;
  const uint32_t handle = BlobHandle(RecordBuffer, FieldNo);
  if (Block(handle) == nullptr) throw EVDRException(10118, "Nil pointer occured");
  FreeBlock(handle);
  SetBlobHandle(RecordBuffer, FieldNo, 0);
  SetNullFlag(true, FieldNo, RecordBuffer);
}

void TVDRMemoryTableData::GetDirectBlobData(TVDRCursor&, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  // The results are cleared first, so a null field gives an empty descriptor and a null pointer.
  BLOBDescriptor = {};
  BlobData = nullptr;
  if (CheckNullFlag(FieldNo, RecordBuffer)) return;
  const uint32_t handle = BlobHandle(RecordBuffer, FieldNo);
  const vdr::engine_block* block = Block(handle);
  if (block == nullptr) throw EVDRException(10511, "Nil pointer occured");
  const int64_t size = FBlobs[handle - 1].Size;
  std::memcpy(&BLOBDescriptor.BlockCount, block->data(), 4);
  std::memcpy(&BLOBDescriptor.UncompressedSize, block->data() + 4, 8);
  BLOBDescriptor.CompressedSize = size - kBlobHeaderSize;
  // The caller gets its own copy of the bytes after the header, so later changes to the table's
  // block do not reach it. At least one byte is requested even when there are no compressed bytes.
  // Ownership passes out with release, and FreeDirectBlobData gives the memory back.
  vdr::engine_block copy(std::max<int64_t>(BLOBDescriptor.CompressedSize, 1));
  std::memcpy(copy.data(), block->data() + kBlobHeaderSize, static_cast<size_t>(BLOBDescriptor.CompressedSize));
  BlobData = copy.release();
}

// Tells whether the slot at the cursor's address names this very block. A slot that is not live
// owns nothing, so the answer is then false.
bool TVDRMemoryTableData::StoredRecordHolds(const TVDRCursor& Cursor, int32_t FieldNo, uint32_t Handle) const {
  const auto& records = static_cast<const TVDRMemoryRecordManager&>(*FRecordManager);
  const int32_t index = Cursor.CurrentRecordID.PageNo;
  if (!records.IsLive(index)) return false;
  // The slot is found by offset, for example byte 600 for index 3 with 200-byte records; the
  // product is formed in 64 bits so that a large table does not overflow it.
  const uint8_t* stored = records.FRecordBuffer.data() + static_cast<int64_t>(index) * records.FRecordBufferSize;
  return !CheckNullFlag(FieldNo, stored) && BlobHandle(stored, FieldNo) == Handle;
}

// The stored record keeps its block until the update replaces it.
void TVDRMemoryTableData::DropFieldBlock(const TVDRCursor& Cursor, uint8_t* RecordBuffer, int32_t FieldNo) {
  const uint32_t old = CheckNullFlag(FieldNo, RecordBuffer) ? 0 : BlobHandle(RecordBuffer, FieldNo);
  // Suppose the stored record names block 3 and an edit puts block 5 in the buffer. A second edit
  // frees 5 at once, since only the buffer named it, while 3 survives until UpdateRecord compares
  // the old and new handles.
  if (old != 0 && !StoredRecordHolds(Cursor, FieldNo, old)) FreeBlock(old);
  SetBlobHandle(RecordBuffer, FieldNo, 0);
  SetNullFlag(true, FieldNo, RecordBuffer);
}

// Fills in only the header, the block count in bytes 0 to 3 and the uncompressed size in bytes 4
// to 11. The caller has to write the compressed bytes from offset 12 on.
std::unique_ptr<vdr::engine_block> TVDRMemoryTableData::NewBlock(int32_t NumBlocks, int64_t UncompressedSize,
                                                                 int64_t CompressedSize) {
  auto block = std::make_unique<vdr::engine_block>(CompressedSize + kBlobHeaderSize);
  std::memcpy(block->data(), &NumBlocks, 4);
  std::memcpy(block->data() + 4, &UncompressedSize, 8);
  return block;
}

// Hands the block to FBlobs and makes the field non-null. The field's former block must have been
// dropped before, because its handle is overwritten here.
void TVDRMemoryTableData::AttachBlock(uint8_t* RecordBuffer, int32_t FieldNo, std::unique_ptr<vdr::engine_block> Data,
                                      int64_t CompressedSize) {
  SetBlobHandle(RecordBuffer, FieldNo, StoreBlock(std::move(Data), CompressedSize + kBlobHeaderSize));
  SetNullFlag(false, FieldNo, RecordBuffer);
}

void TVDRMemoryTableData::SetDirectBlobData(TVDRCursor& Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  DropFieldBlock(Cursor, RecordBuffer, FieldNo);
  // With no compressed bytes the field stays null, as DropFieldBlock left it. Otherwise the bytes
  // are copied and the caller keeps its own memory.
  if (BLOBDescriptor.CompressedSize <= 0) return;
  auto block = NewBlock(BLOBDescriptor.BlockCount, BLOBDescriptor.UncompressedSize, BLOBDescriptor.CompressedSize);
  std::memcpy(block->data() + kBlobHeaderSize, BlobData, static_cast<size_t>(BLOBDescriptor.CompressedSize));
  AttachBlock(RecordBuffer, FieldNo, std::move(block), BLOBDescriptor.CompressedSize);
}

void TVDRMemoryTableData::FreeDirectBlobData(TVDRCursor&, int32_t, uint8_t*, TVDRPartialTemporaryBLOBDescriptor&,
                                             void*& BlobData) {
  // The memory is the copy made by GetDirectBlobData, so giving it back does not affect the block
  // in FBlobs.
  if (BlobData != nullptr) MemoryManager.FreeAndNillMem(BlobData);
}

// The access components hand in the compressed BLOB stream that
// InternalCreateBlobStream made.
void TVDRMemoryTableData::WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo, TVDRStream& BLOBStream) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // An unmodified stream leaves the field with the handle it has, so opening a BLOB only to read
  // it costs no new block.
  if (!BLOBStream.FModified) return;
  auto* stream = dynamic_cast<TVDRCompressedBLOBStream*>(&BLOBStream);
  if (stream == nullptr || Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(20161, "Pointer is nil");
  uint8_t* record = Cursor.FCurrentRecordBuffer;
  DropFieldBlock(Cursor, record, FieldNo);
  // An emptied stream stores no block; the field is already null at this point.
  if (stream->Size() == 0) return;
  TStream& bytes = stream->CompressedStream();
  const int64_t size = bytes.Size();
  auto block = NewBlock(static_cast<int32_t>(stream->BLOBDescriptor().NumBlocks),
                        stream->BLOBDescriptor().UncompressedSize, size);
  bytes.Seek(0, soBeginning);
  const int64_t read = bytes.Read(block->data() + kBlobHeaderSize, size);
  // A short read throws before the block is attached, so the field stays null and the half-filled
  // block is released with its pointer.
  if (read != size)
    throw EVDRException(10117,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        int64_t{0}, size, size, read);
  AttachBlock(record, FieldNo, std::move(block), size);
}

// The stream works on a copy of the compressed bytes, so writing to it does not change the table
// until WriteBLOBFieldToRecordBuffer stores the result as a new block.
std::unique_ptr<TVDRStream> TVDRMemoryTableData::InternalCreateBlobStream(TVDRCursor& Cursor, bool, int32_t FieldNo,
                                                                          TVDRBLOBOpenMode OpenMode) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  if (field.FBLOBBlockSize == 0) throw EVDRException(10420, "Stream block size = 0 is not allowed");
  TVDRBLOBDescriptor descriptor{};
  descriptor.BlockSize = field.FBLOBBlockSize;
  descriptor.CompressionAlgorithm = field.FBLOBCompressionAlgorithm;
  descriptor.CompressionMode = field.FBLOBCompressionMode;
  auto bytes = std::make_unique<vdr::sealed_temp_stream>(TVDRTemporaryStream::MemoryLimit, FDisableTempFiles);
  const uint8_t* record = Cursor.FCurrentRecordBuffer;
  // Write mode starts from an empty stream even when the field has a value, and so does a null
  // field or a cursor without a buffer.
  if (OpenMode == bomWrite || record == nullptr || CheckNullFlag(FieldNo, record))
    return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, true);
  const uint32_t handle = BlobHandle(record, FieldNo);
  const vdr::engine_block* block = Block(handle);
  if (block == nullptr) throw EVDRException(10112, "Nil pointer occured");
  // The header holds the count in 32 bits, so it is read through a variable of that width before
  // it goes into the descriptor.
  int32_t num_blocks = 0;
  std::memcpy(&num_blocks, block->data(), 4);
  std::memcpy(&descriptor.UncompressedSize, block->data() + 4, 8);
  descriptor.NumBlocks = num_blocks;
  bytes->Write(block->data() + kBlobHeaderSize, FBlobs[handle - 1].Size - kBlobHeaderSize);
  // Writing leaves the position at the end, so the stream is rewound for its reader to start at
  // the first byte.
  bytes->Seek(0, soBeginning);
  return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, false);
}
