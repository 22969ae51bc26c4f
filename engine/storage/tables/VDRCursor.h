#pragma once
// The engine's view of one open table for one dataset. The access
// components implement the virtual operations in their local cursor; the
// concrete part is what the table data, the indexes and the SQL engine call.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRCrypto.h"
#include "engine/storage/records/VDRRecordBitmap.h"
#include "engine/storage/records/VDRRecordManager.h"
#include "engine/storage/tables/VDRScanCondition.h"
#include "engine/storage/tables/VDRSchema.h"
#include "platform/db/Variant.h"

class TStringList;
class TVDRStream;
class TVDRBaseSession;
class TVDRTableData;
class TVDRIndexPosition;
class TVDRIndexPositionCache;
class TVDRAO;
namespace vdr {
class search_expression;
}

// Table lock kinds and comparison operators belong to the lock manager and
// the SQL layer; the cursor only passes them on.
enum TVDRLockType : uint8_t;
enum TVDRDataOperator : uint8_t;
enum TVDRBLOBOpenMode : uint8_t { bomWrite, bomRead, bomReadWrite };

// Outcome of the last change, kept in FErrorCode.
namespace vdr::cursor_error {
constexpr int32_t Success = 0;
constexpr int32_t CannotAdd = -1;
constexpr int32_t CannotUpdate = -2;
constexpr int32_t CannotDelete = -3;
constexpr int32_t UpdateModified = -4;
constexpr int32_t DeleteModified = -5;
constexpr int32_t UpdateDeleted = -6;
constexpr int32_t DeleteDeleted = -7;
constexpr int32_t ConstraintFailed = -8;
constexpr int32_t UpdateInTemporary = -9;
constexpr int32_t DeleteInTemporary = -10;
constexpr int32_t CancelInTemporary = -11;
constexpr int32_t RecordLocked = -12;
constexpr int32_t TableLocked = -13;
}  // namespace vdr::cursor_error

// The dataset's record filter: a record is visible only when it answers true.
using TVDRFilterRecordEvent = std::function<bool(void* Dataset, const uint8_t* RecordBuffer)>;

// An engine memory block used as a record or key buffer.
struct vdr_buffer_deleter {
  void operator()(uint8_t* Buffer) const;
};
using TVDRRecordBuffer = std::unique_ptr<uint8_t, vdr_buffer_deleter>;

class TVDRCursor {
 public:
  TVDRCursor();
  TVDRCursor(const TVDRCursor&) = delete;
  TVDRCursor& operator=(const TVDRCursor&) = delete;
  virtual ~TVDRCursor();

  virtual void CreateTable(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                           const TVDRConstraintDefs& ConstraintDefs) = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& NewTableName) = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void OpenTableByFieldDefs(const TVDRFieldDefs& FieldDefs, const TVDRIndexDefs& IndexDefs,
                                    const TVDRConstraintDefs& ConstraintDefs) = 0;
  virtual void CloseTable() = 0;
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  virtual bool LockTable(TVDRLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) = 0;
  virtual bool UnlockTable(TVDRLockType LockType, bool IgnoreIfNoLock) = 0;
  // Base: renames the field in the cursor's own definitions.
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  virtual TVDRIndexDefs& GetIndexDefs() { return FIndexDefs; }
  virtual void AddIndex(const TVDRIndexDef& IndexDef) = 0;
  virtual void DeleteIndex(const std::string& Name) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual std::string FindOrCreateIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                        const TStringList& CaseSensitivityList, bool& IsCreated) = 0;
  virtual bool IndexExists(const TStringList& FieldNamesList, const TStringList& AscDescList,
                           const TStringList& CaseSensitivityList) = 0;
  // The name FindOrCreateIndex gives when the index exists; none, and no
  // index made, when it does not.
  virtual std::optional<std::string> ExistingIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                                   const TStringList& CaseSensitivityList) = 0;
  virtual void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, TVDRCursor& DestCursor, int32_t DestFieldNo) = 0;
  virtual void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) = 0;
  virtual void FreeRecordBuffer(uint8_t*& Buffer) = 0;
  virtual int64_t GetRecordCount() = 0;
  virtual TVDRGetRecordResult GetRecordBuffer(TVDRGetRecordMode GetRecordMode) = 0;
  // Where the cursor's recent records stand in its index, for a step
  // through the index to start from; null: no such cache.
  virtual TVDRIndexPositionCache* IndexPositionCache() { return nullptr; }
  virtual void SetRecNo(int64_t Value) = 0;
  virtual int64_t GetRecNo() = 0;
  virtual int CompareRecordsOrder(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInsert() = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalCancel(bool ToInsert) = 0;
  virtual void InternalPost(bool ToInsert) = 0;
  virtual void InternalDelete() = 0;
  virtual bool IsRecordLocked() = 0;
  virtual void ApplyDistinct(const TStringList& FieldNamesList, const TStringList& AscDescList,
                             const TStringList& CaseSensitivityList) = 0;
  virtual void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) = 0;
  virtual void DeactivateFilters() = 0;
  virtual bool Locate(const std::string& KeyFields, const TVariant& KeyValues, bool CaseInsensitive,
                      bool PartialKey) = 0;
  virtual bool FindKey(TVDRSearchCondition SearchCondition) = 0;
  virtual bool IsAnyRecordMatchCondition(const std::string& FieldName, TVDRDataOperator Operator,
                                         const TVDRVariant& Value) = 0;
  virtual TVDRStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TVDRBLOBOpenMode OpenMode,
                                               bool CanDoGetRecordBuffer) = 0;
  virtual void InternalCloseBLOB(int32_t FieldNo) = 0;
  virtual void ClearBLOBStreams(bool WriteOnly) = 0;
  virtual int64_t LastAutoincValue(int32_t FieldNo) = 0;
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  virtual bool CheckConstraints(bool ToInsert) = 0;

  // ---- concrete operations ----
  void SetIndexName(const std::string& Value);
  // Visible field FieldNo into the dataset's buffer; false when null.
  bool GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) const;
  void SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer) const;
  void ClearStringFieldsGarbage(uint8_t* RecordBuffer) const;
  void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool DirectAccess) const;
  void SetFieldValue(const TVDRVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer = nullptr);
  uint8_t* AllocateRecordBuffer() const;
  uint8_t* AllocateKeyRecordBuffer() const;
  void InternalInitKeyBuffer(uint8_t* RecordBuffer);
  // 8 bytes: the two position flags and the record id.
  std::array<uint8_t, 8> SavePosition() const;
  void RestorePosition(const std::array<uint8_t, 8>& Pos);
  void DisableRecordBitmap();
  void ApplyProjection(const TStringList& FieldNamesList, const TStringList& AliasList);
  bool IsIndexApplied() const { return FIndexID != -1; }
  bool IsDistinctApplied() const { return FDistinctFieldCount > 0; }
  bool IsFilterApplied() const;
  bool IsRangeApplied() const { return FRangeStartBuffer != nullptr || FRangeEndBuffer != nullptr; }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }
  // Takes copies of the bounds (FKeyBufferSize bytes each); nullptr = open.
  void ApplyRange(const uint8_t* StartBuffer, const uint8_t* EndBuffer, int32_t StartKeyFieldCount,
                  int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive);
  void ResetRange();
  // The SQL engine binds the expression to this cursor and its parents
  // itself; the cursor only keeps it.
  void SetSQLFilter(vdr::search_expression* FilterExpr, TVDRAO* ParentQueryAO, TVDRCursor* ParentCursor);
  int32_t GetSessionID() const;
  // Record id stored in a cursor record buffer.
  TVDRPageItemID GetBookmark(const uint8_t* RecordBuffer) const;
  void SetBookmark(uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) const;

  bool FSettingProjection = false;
  std::string FTableName;
  std::string FIndexName;
  int32_t FIndexID = -1;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  bool FTemporary = false;
  TVDRBaseSession* FSession = nullptr;
  TVDRTableData* FTableData = nullptr;
  bool FIsOpen = false;
  std::unique_ptr<TVDRIndexPosition> FCurrentRecordPositionInIndex;
  uint8_t* FCurrentRecordBuffer = nullptr;
  uint8_t* FDistinctRecordBuffer = nullptr;
  uint8_t* FEditRecordBuffer = nullptr;
  TVDRPassword FPassword;
  TVDRConstraintDefs FConstraintDefs;
  TVDRCompression FBLOBCompression{};
  TVDRFieldDefs FFieldDefs;
  TVDRFieldDefs FVisibleFieldDefs;
  TVDRIndexDefs FIndexDefs;
  std::vector<std::unique_ptr<TVDRStream>> FBLOBStreams;
  std::unique_ptr<TVDRRecordBitmap> FRecordBitmap;
  bool FTableLockedByCursor = false;
  bool FBatchUpdate = false;
  bool FDisableTempFiles = false;
  bool FIsRepairing = false;
  int32_t FErrorCode = 0;
  std::string FErrorMessage;
  bool FIsDesignMode = false;
  int32_t FRecordBufferSize = 0;
  int32_t FRecordSize = 0;
  int32_t FKeyBufferSize = 0;
  int32_t FKeyOffset = 0;
  int32_t FKeyFieldCount = 0;
  int32_t FFieldValuesOffset = 0;
  int32_t FCalculatedFieldsOffset = 0;
  int32_t FBookmarkOffset = 0;
  std::unique_ptr<vdr::search_expression> FFilterExpression;
  vdr::search_expression* FSQLFilterExpression = nullptr;
  TVDRAO* FSQLFilterParentQueryAO = nullptr;
  TVDRCursor* FSQLFilterParentCursor = nullptr;
  TVDRRecordBuffer FKeyBuffer;
  TVDRRecordBuffer FRangeStartBuffer;
  TVDRRecordBuffer FRangeEndBuffer;
  bool FRangeStartExclusive = false;
  bool FRangeEndExclusive = false;
  int32_t FRangeStartKeyFieldCount = 0;
  int32_t FRangeEndKeyFieldCount = 0;
  int32_t FDistinctFieldCount = 0;
  TVDRPageItemID CurrentRecordID;
  bool FirstPosition = false;
  bool LastPosition = false;
  TVDRFilterRecordEvent FilterRecord;
  void* Dataset = nullptr;
};

namespace vdr {

// Makes a buffer the cursor's current record buffer for a scope and puts
// back the one it had: the table data reads and writes through that buffer.
class lent_record_buffer {
 public:
  lent_record_buffer(TVDRCursor& Cursor, uint8_t* Buffer) : cursor_(Cursor), saved_(Cursor.FCurrentRecordBuffer) {
    Cursor.FCurrentRecordBuffer = Buffer;
  }
  ~lent_record_buffer() { cursor_.FCurrentRecordBuffer = saved_; }
  lent_record_buffer(const lent_record_buffer&) = delete;
  lent_record_buffer& operator=(const lent_record_buffer&) = delete;

 private:
  TVDRCursor& cursor_;
  uint8_t* saved_;
};

}  // namespace vdr

// Field data exchange on physical field numbers.
bool GetFieldData(int32_t FieldNo, const TVDRFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer);
// A present value of a type the dataset reads in a wider form, widened.
void ReadWidenedFieldValue(TVDRAdvancedFieldType Type, const uint8_t* Data, void* Buffer);
// A present, non-BLOB value of type Type and memory size Size at Data into
// the buffer of a dataset's field, in the form the dataset reads it. Inline:
// nearly every value a program reads is a plain copy.
inline void ReadFieldValue(TVDRAdvancedFieldType Type, int32_t Size, const uint8_t* Data, void* Buffer) {
  switch (Type) {
    case aftShortint:
    case aftCardinal:
    case aftSingle:
    case aftExtended: ReadWidenedFieldValue(Type, Data, Buffer); return;
    default: break;
  }
  // Integers, dates and floats are most of them: a copy of a size known
  // here is one move, not a call of the library's copy.
  switch (Size) {
    case 4: std::memcpy(Buffer, Data, 4); return;
    case 8: std::memcpy(Buffer, Data, 8); return;
    default: std::memcpy(Buffer, Data, static_cast<size_t>(Size));
  }
}
void SetFieldData(int32_t FieldNo, const TVDRFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer);
bool CompareRecordBuffers(const uint8_t* Buffer1, const uint8_t* Buffer2, int32_t Size);
