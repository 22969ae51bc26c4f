/*
 * Keeps a temporary table in separate stores: records in a record manager, index pages in a
 * temporary page manager, and BLOB values in a sealed stream or a list of shared references.
 * CreateTable builds the stores, and methods that find the one they need absent throw. A BLOB
 * field's slot in the record buffer links them: zero or more is the offset of a descriptor in the
 * stream, a negative number selects an entry of FSharedBlobs, and neither counts while the null
 * flag is set. BLOB slots must be filled before InsertRecord appends the buffer, since stored
 * records are not updated afterwards.
 */
#include "engine/storage/tables/VDRTemporaryTableData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/records/VDROwnedBLOBStream.h"
#include "engine/storage/tables/VDRCursor.h"

namespace {

// The two sizes sit at offsets 4 and 12, and the stored bytes follow at 20. A descriptor at 100
// with 50 stored bytes therefore ends at 170, where the next one goes.
constexpr int32_t kDescriptorSize = 20;  // NumBlocks (32), UncompressedSize (64), CompressedSize (64)
// Passed as the session where the table acts without a cursor, in the destructor and EmptyTable.
constexpr int32_t kEngineSession = -2;

}  // namespace

TVDRTemporaryTableData::TVDRTemporaryTableData(TVDRDatabaseData* DatabaseData, const std::string& TableName,
                                               int32_t AllocRecordsBy, int32_t RecordsPerPage, int64_t MemoryShare)
    : TVDRTableData(DatabaseData, TableName),
      FRecordsPerPage(RecordsPerPage),
      FAllocRecordsBy(AllocRecordsBy),
      FMemoryShare(MemoryShare) {}

// The indexes live in the page store, so they go before it.
TVDRTemporaryTableData::~TVDRTemporaryTableData() {
  // An exception leaving a destructor would end the program, so failures are swallowed and the
  // resets below still run. Each pointer is tested because a table whose creation never ran or
  // stopped halfway has only some of them.
  try {
    if (FRecordManager) FRecordManager->Empty(kEngineSession);
    if (FIndexManager) FIndexManager->DropAllIndexes(kEngineSession);
    if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(kEngineSession);
  } catch (...) {
    // The page store goes with the table whatever its state.
  }
  // Reset by hand because base members outlive those of this class: the index manager would
  // otherwise still point to a page store already destroyed.
  FIndexManager.reset();
  FRecordManager.reset();
  FPageManager = nullptr;
}

// The cast holds because CreateRecordManager makes this very type. Callers pass their own code, so
// the exception tells which operation found no record manager.
TVDRTemporaryRecordManager& TVDRTemporaryTableData::Records(int32_t ErrorCode) const {
  if (!FRecordManager) throw EVDRException(ErrorCode, "Nil pointer occured");
  return static_cast<TVDRTemporaryRecordManager&>(*FRecordManager);
}

std::unique_ptr<TVDRIndex> TVDRTemporaryTableData::NewIndex(TVDRBaseIndexManager& IndexManager) {
  return std::make_unique<TVDRBTreeRecordIndex>(&IndexManager);
}

// The field manager must exist first, as it supplies the size of a record in memory.
void TVDRTemporaryTableData::CreateRecordManager() {
  FRecordManager = std::make_unique<TVDRTemporaryRecordManager>(FFieldManager->FFieldDefs.GetMemoryRecordBufferSize(),
                                                                FRecordsPerPage, FAllocRecordsBy, FDisableTempFiles,
                                                                FMemoryShare);
}

// The base call makes the manager, which is then pointed at the temporary page store. That store
// must already exist, and no index may be created before both pointers are set.
void TVDRTemporaryTableData::CreateIndexManager(const TVDRIndexDefs& IndexDefs) {
  TVDRTableData::CreateIndexManager(IndexDefs);
  FIndexManager->FPageManager = FTemporaryPageManager.get();
  FIndexManager->FTemporaryPageManager = FTemporaryPageManager.get();
}

// Stream and list are replaced together, because a slot left in a record buffer means nothing
// afterwards, whether it is an offset or a reference.
void TVDRTemporaryTableData::CreateBLOBFile() {
  FBLOBFile = std::make_unique<vdr::sealed_temp_stream>(TVDRTemporaryStream::MemoryLimit, FDisableTempFiles);
  FSharedBlobs.clear();
}

void TVDRTemporaryTableData::CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& FieldDefs,
                                         const TVDRIndexDefs& IndexDefs, const TVDRConstraintDefs& ConstraintDefs) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // Tested before anything is replaced, so an empty definition leaves an existing table as it was.
  if (FieldDefs.GetCount() == 0) throw EVDRException(10132, "Error creating table - no fields were specified");
  FTableName = Cursor.FTableName;
  FDisableTempFiles = Cursor.FDisableTempFiles;
  // The old index manager points into the page store replaced on the next line, so it goes first.
  FIndexManager.reset();
  FTemporaryPageManager = std::make_unique<TVDRTemporaryPageManager>(FDisableTempFiles, FMemoryShare);
  FPageManager = FTemporaryPageManager.get();
  CreateFieldManager(FieldDefs);
  CreateIndexManager(IndexDefs);
  CreateConstraintManager(ConstraintDefs);
  CreateRecordManager();
  InitCursor(Cursor);
  if (FFieldManager->BlobFieldsPresent()) CreateBLOBFile();
  FIndexManager->CreateIndexesByIndexDefs(&Cursor);
  ApplyUnlessInTransaction(&Cursor);
}

void TVDRTemporaryTableData::DeleteTable(TVDRCursor* Cursor, bool DesignMode) {
  TVDRTableData::DeleteTable(Cursor, DesignMode);
  // In design mode the object stays while cursors are still open on it.
  if (DesignMode && !FCursorList.empty()) return;
  FDatabaseData->FreeTableData(this);  // frees this object: nothing may follow
}

void TVDRTemporaryTableData::EmptyTable(TVDRCursor*) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  // An existing stream is the sign that the table stores BLOBs. A new one drops the old values and
  // lets go of the shared owners.
  if (FBLOBFile) CreateBLOBFile();
  TVDRTableData::EmptyTable(nullptr);
  Records(10133).Empty(kEngineSession);
  ApplyChanges(kEngineSession, false);
}

int64_t TVDRTemporaryTableData::GetBitmapRecordCount(int32_t) { return Records(10133).FRecordCount; }

// Bitmap positions are one less than the record numbers a cursor reports, as InternalGetRecNo adds
// one to the same ToRecNo result.
int64_t TVDRTemporaryTableData::GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) {
  return TVDRTemporaryRecordManager::ToRecNo(RecordID);
}

TVDRPageItemID TVDRTemporaryTableData::GetRecordIDByBitmapRecNo(int64_t BitNo) {
  return TVDRTemporaryRecordManager::ToRecordID(BitNo);
}

// Results are written by one operator at a time: no table-data lock here.
bool TVDRTemporaryTableData::InsertRecord(TVDRCursor& Cursor) {
  TVDRTemporaryRecordManager& records = Records(10134);
  if (Cursor.FCurrentRecordBuffer == nullptr) throw EVDRException(10135, "Nil pointer occured");
  TVDRPageItemID id;
  // A refused record leaves the cursor, the bitmap and the indexes untouched.
  if (!records.AddRecord(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, id)) return false;
  // The visibility test and the index insert are handed only the cursor, so it must name the new
  // record before they run.
  Cursor.CurrentRecordID = id;
  if (Cursor.FRecordBitmap && Cursor.FRecordBitmap->Active()) {
    if (IsRecordVisible(Cursor))
      Cursor.FRecordBitmap->ShowRecord(id);
    else
      Cursor.FRecordBitmap->HideRecord(id);
  }
  FIndexManager->InsertRecord(Cursor);
  Cursor.FirstPosition = Cursor.LastPosition = false;
  // The records are kept apart from the pages, which only the indexes use: a
  // table without an index, such as most statements' results, has no page
  // change to apply after each row.
  if (FIndexManager->FIndexDefs.GetCount() != 0) ApplyUnlessInTransaction(&Cursor);
  return true;
}

// Refuses without throwing; false tells the caller that nothing was deleted.
bool TVDRTemporaryTableData::DeleteRecord(TVDRCursor&) { return false; }

bool TVDRTemporaryTableData::UpdateRecord(TVDRCursor&) { return false; }

int64_t TVDRTemporaryTableData::InternalGetRecordCount(TVDRCursor&) { return Records(10133).FRecordCount; }

// Record numbers start at 1 and ids are made from 0: RecNo 5 becomes 4, while 1, 0 and negative
// numbers all select the first record.
void TVDRTemporaryTableData::InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) {
  // Called only for its check, which throws when there is no record manager.
  Records(10136);
  Cursor.CurrentRecordID = TVDRTemporaryRecordManager::ToRecordID(RecNo < 2 ? 0 : RecNo - 1);
}

int64_t TVDRTemporaryTableData::InternalGetRecNo(TVDRCursor& Cursor) {
  Records(10137);
  return TVDRTemporaryRecordManager::ToRecNo(Cursor.CurrentRecordID) + 1;
}

// -------------------------------------------------------------------- BLOBs

int64_t TVDRTemporaryTableData::BlobOffset(const uint8_t* RecordBuffer, int32_t FieldNo) const {
  // Returns the raw slot, which can be a negative reference in spite of the name. Callers test the
  // null flag first and then ask SharedBlob before using it as an offset.
  return vdr::get_le<int64_t>(RecordBuffer + FFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset);
}

void TVDRTemporaryTableData::AppendBlob(uint8_t* RecordBuffer, int32_t FieldNo,
                                        const TVDRPartialTemporaryBLOBDescriptor& Descriptor, TStream* Bytes,
                                        const void* Data, int32_t PositionCode, int32_t WriteCode) {
  // Reads move the stream position, so each append seeks to the end again. With 1000 bytes in the
  // stream, the descriptor fills 1000 to 1019, the value starts at 1020 and the slot receives
  // 1000.
  const int64_t offset = FBLOBFile->Size();
  if (FBLOBFile->Seek(offset, soBeginning) != offset)
    throw EVDRException(PositionCode, "Cannot set stream position to %d. Position = %d, Size = %d", offset,
                        FBLOBFile->Position(), FBLOBFile->Size());
  uint8_t header[kDescriptorSize];
  vdr::put_le<int32_t>(header, Descriptor.BlockCount);
  vdr::put_le<int64_t>(header + 4, Descriptor.UncompressedSize);
  vdr::put_le<int64_t>(header + 12, Descriptor.CompressedSize);
  const int64_t written = FBLOBFile->Write(header, kDescriptorSize);
  if (written != kDescriptorSize)
    throw EVDRException(WriteCode,
                        "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        offset, FBLOBFile->Size(), kDescriptorSize, written);
  if (Bytes != nullptr) {
    Bytes->Seek(0, soBeginning);
    FBLOBFile->CopyFrom(*Bytes, Descriptor.CompressedSize);
  } else if (Descriptor.CompressedSize > 0) {
    SaveDataToStream(Data, Descriptor.CompressedSize, *FBLOBFile, WriteCode);
  }
  // The slot and null flag change last: if a write above throws, the record buffer still holds its
  // former value and the stream merely has unreferenced bytes at its end.
  vdr::put_le<int64_t>(RecordBuffer + FFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset, offset);
  SetNullFlag(false, FieldNo, RecordBuffer);
}

const TVDRTemporaryTableData::shared_blob* TVDRTemporaryTableData::SharedBlob(int64_t Slot, int32_t ErrorCode) const {
  if (Slot >= 0) return nullptr;
  // Slot -1 gives index 0 and -3 gives 2; zero is left out because it is the offset of the first
  // descriptor. Adding one before negating keeps even the lowest 64-bit value from overflowing.
  const uint64_t index = static_cast<uint64_t>(-(Slot + 1));
  if (index >= FSharedBlobs.size()) throw EVDRException(ErrorCode, "Invalid blob field reference %d", Slot);
  // Points into a vector, so it holds only until the next ShareBlobValue or until the list is
  // cleared.
  return &FSharedBlobs[index];
}

bool TVDRTemporaryTableData::ShareBlobValue(TVDRCursor& Cursor, int32_t FieldNo, std::shared_ptr<const void> Owner,
                                            const void* Data, int64_t Size) {
  if (!FBLOBFile) throw EVDRException(10506, "Nil pointer occured");
  // Shared bytes are handed out as they are, which suits only an uncompressed field. On false
  // nothing was taken, and the caller has to store the value another way.
  if (FFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FBLOBCompressionAlgorithm != acaNone) return false;
  uint8_t* record = Cursor.FCurrentRecordBuffer;
  if (Size <= 0) {
    SetNullFlag(true, FieldNo, record);
    return true;
  }
  // The bytes are not copied. Owner is kept beside the bare pointer so that they live as long as
  // the entry.
  FSharedBlobs.push_back({std::move(Owner), static_cast<const uint8_t*>(Data), Size});
  // After the push the size equals index + 1, so the third value has index 2 and slot -3.
  vdr::put_le<int64_t>(record + FFieldManager->FFieldDefs.GetFieldDef(FieldNo)->FMemoryOffset,
                       -static_cast<int64_t>(FSharedBlobs.size()));
  SetNullFlag(false, FieldNo, record);
  return true;
}

// Leaves the stream at the first stored byte, and callers copy or load from there without another
// seek.
TVDRPartialTemporaryBLOBDescriptor TVDRTemporaryTableData::ReadDescriptor(int64_t Offset, int32_t PositionCode,
                                                                          int32_t ReadCode) {
  if (Offset < 0 || FBLOBFile->Seek(Offset, soBeginning) != Offset)
    throw EVDRException(PositionCode, "Cannot set stream position to %d. Position = %d, Size = %d", Offset,
                        FBLOBFile->Position(), FBLOBFile->Size());
  uint8_t header[kDescriptorSize];
  const int64_t read = FBLOBFile->Read(header, kDescriptorSize);
  if (read != kDescriptorSize)
    throw EVDRException(ReadCode,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        Offset, FBLOBFile->Size(), kDescriptorSize, read);
  TVDRPartialTemporaryBLOBDescriptor d;
  d.BlockCount = vdr::get_le<int32_t>(header);
  d.UncompressedSize = vdr::get_le<int64_t>(header + 4);
  d.CompressedSize = vdr::get_le<int64_t>(header + 12);
  // Checked before a caller allocates or copies by this size: at offset 100 in a stream of 200
  // bytes, at most 80 can follow the descriptor. Subtracting from the stream size avoids the
  // overflow that adding a huge stored size could cause.
  if (d.CompressedSize < 0 || d.CompressedSize > FBLOBFile->Size() - Offset - kDescriptorSize)
    throw EVDRException(ReadCode,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        Offset, FBLOBFile->Size(), d.CompressedSize, int64_t{0});
  return d;
}

// The access components hand in the compressed BLOB stream that
// InternalCreateBlobStream made.
void TVDRTemporaryTableData::WriteBLOBFieldToRecordBuffer(TVDRCursor& Cursor, int32_t FieldNo,
                                                          TVDRStream& BLOBStream) {
  if (!FBLOBFile) throw EVDRException(10144, "Nil pointer occured");
  // An untouched stream keeps the slot and null flag, so the record still refers to its old value.
  if (!BLOBStream.FModified) return;
  auto* stream = dynamic_cast<TVDRCompressedBLOBStream*>(&BLOBStream);
  if (stream == nullptr) throw EVDRException(10144, "Nil pointer occured");
  if (stream->Size() == 0) {
    SetNullFlag(true, FieldNo, Cursor.FCurrentRecordBuffer);
    return;
  }
  TStream& bytes = stream->CompressedStream();
  TVDRPartialTemporaryBLOBDescriptor d{static_cast<int32_t>(stream->BLOBDescriptor().NumBlocks),
                                       stream->BLOBDescriptor().UncompressedSize, bytes.Size()};
  AppendBlob(Cursor.FCurrentRecordBuffer, FieldNo, d, &bytes, nullptr, 10422, 10145);
}

std::unique_ptr<TVDRStream> TVDRTemporaryTableData::InternalCreateBlobStream(TVDRCursor& Cursor, bool ToInsert,
                                                                             int32_t FieldNo,
                                                                             TVDRBLOBOpenMode OpenMode) {
  if (!FBLOBFile) throw EVDRException(10140, "Nil pointer occured");
  const TVDRFieldDef& field = *FFieldManager->FFieldDefs.GetFieldDef(FieldNo);
  TVDRBLOBDescriptor descriptor{};
  descriptor.BlockSize = field.FBLOBBlockSize;
  descriptor.CompressionAlgorithm = field.FBLOBCompressionAlgorithm;
  descriptor.CompressionMode = field.FBLOBCompressionMode;
  auto bytes = std::make_unique<vdr::sealed_temp_stream>(TVDRTemporaryStream::MemoryLimit, FDisableTempFiles);
  const uint8_t* record = Cursor.FCurrentRecordBuffer;
  // These cases have no old value to load, so the stream starts empty. The last argument is true
  // here and false wherever stored bytes are supplied.
  if (ToInsert || OpenMode == bomWrite || record == nullptr || CheckNullFlag(FieldNo, record))
    return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, true);
  const int64_t offset = BlobOffset(record, FieldNo);
  if (const shared_blob* shared = SharedBlob(offset, 10141)) {
    descriptor.UncompressedSize = shared->Size;
    // A reader works on the shared bytes themselves and receives their owner too. Other modes get
    // a copy, because a change must not reach the other holders of the value.
    if (OpenMode == bomRead)
      return std::make_unique<vdr::owned_blob_stream>(
          std::make_unique<TVDRSharedBlockStream>(shared->Owner, shared->Data, shared->Size), descriptor, false);
    SaveDataToStream(shared->Data, shared->Size, *bytes, 10142);
    bytes->Seek(0, soBeginning);
    return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, false);
  }
  const TVDRPartialTemporaryBLOBDescriptor stored = ReadDescriptor(offset, 10141, 10142);
  // Copying keeps later reads and edits off the table's own stream. An edited value comes back
  // through WriteBLOBFieldToRecordBuffer, which appends it as a new one.
  if (stored.CompressedSize > 0) bytes->CopyFrom(*FBLOBFile, stored.CompressedSize);
  bytes->Seek(0, soBeginning);
  descriptor.NumBlocks = stored.BlockCount;
  descriptor.UncompressedSize = stored.UncompressedSize;
  return std::make_unique<vdr::owned_blob_stream>(std::move(bytes), descriptor, false);
}

void TVDRTemporaryTableData::GetDirectBlobData(TVDRCursor&, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  // Cleared first, so a null field returns zero sizes and no block, which SetDirectBlobData turns
  // back into null and FreeDirectBlobData accepts.
  BLOBDescriptor = {};
  BlobData = nullptr;
  if (CheckNullFlag(FieldNo, RecordBuffer)) return;
  if (!FBLOBFile) throw EVDRException(10509, "Nil pointer occured");
  if (const shared_blob* shared = SharedBlob(BlobOffset(RecordBuffer, FieldNo), 10509)) {
    BLOBDescriptor.UncompressedSize = BLOBDescriptor.CompressedSize = shared->Size;
    // The caller will free what it gets, so it receives a copy and not the shared bytes.
    vdr::engine_block block(shared->Size);
    std::memcpy(block.data(), shared->Data, static_cast<size_t>(shared->Size));
    BlobData = block.release();
    return;
  }
  const int64_t position = FBLOBFile->Position();
  BLOBDescriptor = ReadDescriptor(BlobOffset(RecordBuffer, FieldNo), 10509, 10510);
  // Asks for at least one byte, so that a value with no stored bytes does not request an empty
  // block.
  vdr::engine_block block(std::max<int64_t>(BLOBDescriptor.CompressedSize, 1));
  LoadDataFromStream(block.data(), BLOBDescriptor.CompressedSize, *FBLOBFile, 10510);
  // Puts the position back where it stood before this read.
  FBLOBFile->Seek(position, soBeginning);
  BlobData = block.release();
}

void TVDRTemporaryTableData::SetDirectBlobData(TVDRCursor&, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TVDRPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& BlobData) {
  if (!FBLOBFile) throw EVDRException(10506, "Nil pointer occured");
  if (BLOBDescriptor.UncompressedSize == 0) {
    SetNullFlag(true, FieldNo, RecordBuffer);
    return;
  }
  // The bytes are copied into the stream; the block stays with the caller, who still has to free
  // it.
  AppendBlob(RecordBuffer, FieldNo, BLOBDescriptor, nullptr, BlobData, 10507, 10508);
}

void TVDRTemporaryTableData::FreeDirectBlobData(TVDRCursor&, int32_t, uint8_t*, TVDRPartialTemporaryBLOBDescriptor&,
                                                void*& BlobData) {
  if (BlobData != nullptr) MemoryManager.FreeAndNillMem(BlobData);
}
