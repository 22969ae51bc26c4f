#pragma once
// The engine's dataset: binds the platform dataset to a database component
// through its session and turns its buffer, navigation, bookmark and editing
// requests into calls on an engine cursor that a descendant supplies.
//
// Record buffer: the cursor's record (field data, then at FBookmarkOffset
// the 6-byte record id and one bookmark-flag byte), then the calculated
// fields. A key buffer keeps at FKeyOffset Modified, Exclusive (bytes) and
// FieldCount (32-bit).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRProgress.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/sql/statements/VDRAdvDefs.h"
#include "platform/db/DB.h"
#include "platform/db/IndexDefs.h"

class TVDRConstraintDefs;
class TVDRCursor;
class TVDRFieldDefs;
class TVDRIndexDefs;
class TVDRSession;
class TVDRStream;
class TVDRVariant;
class TVDRExpression;
class TStringList;
class TVDRDataSet;
namespace vdr {
class column_source;
class cursor_rows;
class sql_search_expression;

// Told of each record a dataset of this thread writes while it is
// installed: the "MEMORY" database undoes nothing on a rollback, so a caller
// that needs its writes undone on failure keeps its own record of them.
class record_change_observer {
 public:
  enum class change { inserted, updated, deleted };
  virtual ~record_change_observer() = default;
  // Before the stored record Bookmark names is overwritten or deleted,
  // while it still holds its old values.
  virtual void before_change(TVDRDataSet& DataSet, const TBookmark& Bookmark) = 0;
  // After the write succeeded; a failed one is not reported.
  virtual void after_change(TVDRDataSet& DataSet, const TBookmark& Bookmark, change What) = 0;
};

// The observer of this thread's record changes; nullptr uninstalls.
void set_record_change_observer(record_change_observer* Observer);
record_change_observer* current_record_change_observer();
}  // namespace vdr

// The six key buffers of a dataset.
enum TVDRKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

class TVDRDataSet : public TDataSet, public vdr::database_client {
 public:
  TVDRDataSet();
  ~TVDRDataSet() override;

  static std::string CurrentVersion() { return "7.92 "; }
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  TVDRCursor* Handle() const { return FHandle; }
  TVDRDatabase* Database() const { return FDatabase; }
  TVDRSession& DBSession() const;
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  TVDRAdvFieldDefs& AdvFieldDefs() {
    TakeRestructureFieldDefs();
    return FAdvFieldDefs;
  }
  TVDRAdvIndexDefs& AdvIndexDefs() { return FAdvIndexDefs; }
  // A copy of AdvFieldDefs as the dataset opened, for the caller to change.
  TVDRAdvFieldDefs& RestructureFieldDefs() {
    TakeRestructureFieldDefs();
    FRestructureFieldDefsIntact = false;
    return FRestructureFieldDefs;
  }
  TVDRAdvIndexDefs& RestructureIndexDefs() { return FRestructureIndexDefs; }
  int32_t KeySize() const { return FKeySize; }
  int32_t IndexFieldCount() const { return FIndexFieldCount; }

  // Field access.
  bool GetFieldData(TField& Field, void* Buffer) override;
  void SetFieldData(TField& Field, const void* Buffer) override;
  // FieldNo counts the stored fields with DirectAccess, else the visible ones.
  void GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool DirectAccess);
  void SetFieldValue(const TVDRVariant& Value, int32_t FieldNo, bool DirectAccess);
  // Field SrcFieldNo of the active record (a stored field number with
  // UseDirectFieldAccess) into visible field DestFieldNo of the record
  // DestDataset edits, buffer to buffer.
  void CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, int32_t DestFieldNo, TVDRDataSet* DestDataset);
  // 10107 when Mode writes and the dataset is read-only.
  std::unique_ptr<TStream> CreateBlobStream(TField& Field, TBlobStreamMode Mode) override;
  // The cursor's stream of Field for the active record, or nullptr.
  TVDRStream* InternalCreateBlobStream(TField& Field, TBlobStreamMode Mode);
  void CloseBlob(TField& Field) override;

  // Records and bookmarks.
  bool GetCurrentRecord(TRecordBuffer Buffer) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  void SetRecNo(int64_t Value) override;
  // Final: every field read asks for it, and a direct call costs less.
  TRecordBuffer GetActiveRecordBuffer() const final;

  // Searching.
  void SetFilterText(const std::string& Text) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(TFilterRecordEvent Value) override;
  bool Locate(const std::string& KeyFields, const TVariant& KeyValues, TLocateOptions Options) override;
  TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues, const std::string& ResultFields) override;

  // Copies every record of Source into Dest, appending to Log a line per
  // field or record it could not copy; false when anything failed or
  // OnProgress cleared Continue. Without IgnoreErrors the first failure
  // passes on after its log line. MapByObjectID matches the fields of two
  // tables through Source's restructure definitions.
  bool InternalCopyRecords(TDataSet& Source, TDataSet& Dest, std::string& Log, bool& Continue, bool IgnoreErrors,
                           bool MapByObjectID, const TVDRProgressEvent& OnProgress, int32_t MinProgress,
                           int32_t MaxProgress);

  bool IsIndexApplied() const;
  bool IsDistinctApplied() const;

  // SQL engine services. The condition runs in the cursor (index scans and
  // record filter); its field references are bound to the cursor's records
  // and outer ones to ParentQueryAO. It must outlive its use; nil removes it.
  void SetSQLFilter(TVDRExpression* FilterExpr, vdr::column_source* ParentQueryAO, TVDRCursor* ParentCursor);
  // Only the listed fields stay visible, in list order, each under its
  // alias when that is not empty; the dataset reopens on the same cursor.
  void ApplyProjection(const TStringList& FieldNamesList, const TStringList& AliasList);

  // vdr::database_client
  void release_database() override { Disconnect(); }
  bool is_query() const override { return false; }

 protected:
  virtual void Disconnect() { Close(); }
  // For destructors: a component that goes away cannot refuse, so what the
  // storage answers to Step is dropped (an explicit Close still reports).
  template <class F>
  static void Quietly(F&& Step) noexcept {
    try {
      Step();
    } catch (...) {
    }
  }
  virtual void SetDBFlag(int Flag, bool Value);
  bool DBFlag(int Flag) const { return (FDBFlags & (1u << Flag)) != 0; }
  uint16_t DBFlags() const { return FDBFlags; }
  // Between two statements of the SQL engine an open dataset may be kept
  // with its fields, definitions and buffers while it holds nothing of its
  // table or database: the statement's filter and range go, the cursor
  // leaves its table and the database use ends. MayPark is false when the
  // dataset is in a state it cannot be kept in; ParkCursor only after it
  // said yes.
  bool MayPark() const;
  void ParkCursor();
  // Takes Database and the table again, before its first record but
  // without reading it: the statement's own first step (a filter, an
  // order, a bookmark, an append) reads what it needs, and a first read
  // here would only be thrown away. Until something reads a record the
  // dataset shows no record and PositionPending() is true. False when
  // they cannot be had as they were (another database, a table gone,
  // other definitions): the dataset must then be closed.
  bool ResumeCursor(TVDRDatabase& Database);
  bool PositionPending() const { return FPositionPending; }
  // The descendant's cursor; nullptr when it cannot make one.
  virtual std::unique_ptr<TVDRCursor> CreateHandle();
  virtual void DestroyHandle();
  virtual void PrepareCursor() {}
  TVDRDatabase& OpenDatabase();
  void FetchDatabaseOfSession() const;
  void CloseDatabase(TVDRDatabase* Database);
  // Cursor supplied from outside (not freed by the dataset).
  TVDRCursor* FExternalHandle = nullptr;

  // TDataSet hooks.
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  int GetRecordSize() const override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalRefresh() override;
  int64_t GetRecordCount() override;
  int64_t GetRecNo() override;
  bool GetCanModify() const override;
  bool GetIsIndexField(const TField& Field) const override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  void SetActive(bool Value) override;

  // Index information and key buffers.
  void GetIndexInfo();
  void SwitchToIndex(const std::string& IndexName);
  // Made and cleared when first asked for while the cursor is open.
  uint8_t* KeyBuffer(TVDRKeyIndex Index);
  void InitKeyBuffer(uint8_t* Buffer);
  bool& KeyModified(uint8_t* Buffer) const;
  bool& KeyExclusiveFlag(uint8_t* Buffer) const;
  // The count stands unaligned behind the two flags: copied, never referenced.
  int32_t KeyFieldCountOf(const uint8_t* Buffer) const;
  void SetKeyFieldCountOf(uint8_t* Buffer, int32_t Count) const;
  bool ResetCursorRange();
  // Bytes the engine moves for a visible field. It may be more than the
  // platform field holds (a bytes field keeps one byte less): such values
  // pass through a buffer of the engine's size.
  static int32_t EngineDataSize(const TVDRCursor& Cursor, int32_t FieldNo);
  // The buffer the key-setting state edits (nullptr outside it).
  uint8_t* FKeyBuffer = nullptr;
  std::vector<int16_t> FIndexFieldMap;
  int32_t FIndexFieldCount = 0;

  // Every GUID field definition gets its fixed size.
  static constexpr int kGuidFieldSize = 38;
  void AutoCorrectFieldDefs();
  // The cursor's error after a change as an engine error.
  void CheckCursorError() const;
  TVDRCursor& Cursor(int32_t NativeError) const {
    if (FHandle == nullptr) NoCursor(NativeError);
    return *FHandle;
  }
  [[noreturn]] static void NoCursor(int32_t NativeError);

  TIndexDefs FIndexDefs;
  // The open table's definitions in the storage engine's own form. Held by
  // pointer so that users of the dataset need no storage header.
  const std::unique_ptr<TVDRFieldDefs> FVDRFieldDefs;
  const std::unique_ptr<TVDRIndexDefs> FVDRIndexDefs;
  const std::unique_ptr<TVDRConstraintDefs> FVDRConstraintDefs;
  TVDRAdvFieldDefs FAdvFieldDefs;
  TVDRAdvIndexDefs FAdvIndexDefs;
  TVDRAdvFieldDefs FRestructureFieldDefs;
  TVDRAdvIndexDefs FRestructureIndexDefs;
  TVDRDatabase* FDatabase = nullptr;
  // Opening leaves the restructure copy of the field definitions to be
  // taken when someone asks for it (or the definitions could be changed);
  // closing hands the definitions over instead of copying them.
  bool FRestructureFieldDefsPending = false;
  // What closing handed over are the definitions as opening made them from
  // the cursor's shared ones, and nobody has asked for them since: opening
  // again on the very same shared definitions takes them back.
  bool FRestructureFieldDefsIntact = false;
  void TakeRestructureFieldDefs() {
    if (!FRestructureFieldDefsPending) return;
    FRestructureFieldDefs.Assign(FAdvFieldDefs);
    FRestructureFieldDefsPending = false;
  }

 private:
  friend class TVDRBLOBStream;
  // A BLOB stream that changed the field was closed.
  void BlobChanged(TField& Field) { NotifyFieldChange(Field); }
  // Moves Source on after record Counter - 1; false when no further record
  // can be reached.
  static bool NextReadableRecord(TDataSet& Source, int64_t& Counter, std::string& Log);
  void ActivateFilters();
  void DeactivateFilters();
  void SetFilterData(const std::string& Text, TFilterOptions Options);
  bool LocateRecord(const std::string& KeyFields, const TVariant& KeyValues, TLocateOptions Options);
  bool InternalFilterRecord(TRecordBuffer Buffer);
  void FreeEditCopy();
  // The record id of the active record, as a bookmark names it.
  TBookmark ActiveBookmark();
  uint8_t* CalcArea(TRecordBuffer Buffer) const;
  // The platform field of an engine field number (stored with DirectAccess).
  TField& PlatformField(int32_t FieldNo, bool DirectAccess);

  std::unique_ptr<TVDRCursor> FOwnHandle;
  TVDRCursor* FHandle = nullptr;
  std::unique_ptr<vdr::cursor_rows> FSQLFilterRows;
  std::unique_ptr<vdr::sql_search_expression> FSQLFilter;
  std::string FSessionName;
  std::string FDatabaseName;
  // The component the names led to at the last look-up, and the names
  // stamp it was found under (vdr::database_names_stamp): while the stamp
  // stands, the names lead there again.
  TVDRDatabase* FFoundDatabase = nullptr;
  uint64_t FFoundStamp = 0;
  uint16_t FDBFlags = 0;
  bool FInMemory = false;
  bool FReadOnly = false;
  bool FIsRefreshing = false;
  bool FPositionPending = false;
  uint8_t* FEditRecordBuffer = nullptr;
  int32_t FKeySize = 0;
  // The buffers of the six keys, allocated by the cursor as they are first
  // used: most datasets never set a key.
  struct key_buffers;
  const std::unique_ptr<key_buffers> FKeyBuffers;
  // The cursor definitions FieldDefs were last made from: a cursor that
  // shares the very same ones gives the same FieldDefs again.
  struct shown_definitions;
  std::unique_ptr<shown_definitions> FShown;
  // A query's last few other shapes with their definitions and fields, the
  // most recent last: statements that take turns show each its own again.
  struct kept_layout;
  std::vector<std::unique_ptr<kept_layout>> FKeptLayouts;
  void TakeLayoutFor(const TVDRCursor& Cursor);
  // Where each visible field's value stands in the cursor's records, worked
  // out on the first read after the dataset took its definitions: every
  // value a program reads passes here, and the definitions stay as they are
  // until the dataset takes them again.
  struct field_place {
    int32_t Stored = 0;  // the place of its null flag
    int32_t Offset = 0;
    int32_t Size = 0;
    TVDRAdvancedFieldType Type = aftUnknown;
    bool BLOB = false;
    // The field that read it last and whether its buffer takes the value,
    // not a BLOB, whole: a field's size stays while the dataset is open,
    // so its virtual size is asked once, not on every read.
    bool ReadsWhole = false;
    const TField* Reader = nullptr;
  };
  std::vector<field_place> FFieldPlaces;
  // nullptr when the cursor shows no visible field No.
  field_place* FieldPlace(const TVDRCursor& Cursor, int32_t No) {
    if (FFieldPlaces.empty()) MakeFieldPlaces(Cursor);
    return static_cast<uint32_t>(No) < FFieldPlaces.size() ? &FFieldPlaces[static_cast<size_t>(No)] : nullptr;
  }
  // Any field read the browsing shortcut of GetFieldData does not answer.
  [[gnu::noinline]] bool ReadFieldData(TField& Field, void* Buffer);
  void MakeFieldPlaces(const TVDRCursor& Cursor);
  // The engine holds the column wider than the field reads it: the value
  // is read whole and its first Size bytes go to Buffer.
  [[gnu::noinline]] static void ReadStagedFieldValue(const field_place& Place, const uint8_t* Data, void* Buffer,
                                                     int32_t Size);
};
