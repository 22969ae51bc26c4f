/*
 * Calls on a Cursor go down to its TableData, which changes the RowStore first and then has the
 * indexes sort their entries again from the stored rows. A record id is the slot number in
 * RowStore::rows, and an Index holds nothing but such ids, so each change to the rows must be
 * followed by a rebuild. A test creates the table through a cursor, opens it, and then inserts and
 * reads; opening is what allocates the record buffers. Comparison supplies the search with a
 * filter and, if wanted, with index conditions. Counters in several classes let a test see which
 * path was taken.
 */
#pragma once
// A small table engine for the tests: records in a vector, indexes as sorted
// lists of record ids, a cursor that forwards to the table data, and a
// condition that can hand index conditions to the record search. It stands
// in for the engines and the access components above the storage core.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRValueConvert.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/pages/VDRPageTransactions.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"

namespace test_engine {

// Being noreturn, it lets overrides with a return value consist of this call alone.
[[noreturn]] inline void unused() { throw std::logic_error("not used by the storage tests"); }

// A transaction is only a flag here: Commit and Rollback both clear it, and rows written in
// between stay as they are.
class Session : public TVDRBaseSession {
 public:
  bool GetConnected() override { return true; }
  void SetConnected(bool) override {}
  bool GetSuppressDBHeaderErrors() override { return false; }
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase(bool) override {}
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  void GetTablesList(TStrings&) override {}
  bool TableExists(const std::string&) override { return false; }
  void StartTransaction() override { FInTransaction = true; }
  void Commit(bool) override { FInTransaction = false; }
  void Rollback() override { FInTransaction = false; }
  void FlushBuffers() override {}
};

// Record ids are slot numbers; a deleted slot stays empty.
class RowStore : public TVDRBaseRecordManager {
 public:
  // Drops the slots themselves, so the next record gets id 0 again; DeleteRecord keeps its slot.
  void Empty(int32_t) override {
    rows.clear();
    FRecordCount = 0;
    ++FTableState;
  }
  // Appends without reusing an emptied slot, so ids rise in the order of insertion: after three
  // adds and a delete of slot 1, the next record gets 3. FRecordBufferSize bytes are read from the
  // buffer, so the size must be set beforehand, as TableData::CreateRecordManager does.
  bool AddRecord(int32_t, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) override {
    rows.emplace_back(std::vector<uint8_t>(RecordBuffer, RecordBuffer + FRecordBufferSize));
    RecordID = {static_cast<int32_t>(rows.size() - 1), 0};
    ++FRecordCount;
    ++FTableState;
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) override {
    if (!present(RecordID.PageNo)) return false;
    rows[RecordID.PageNo]->assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
    ++FTableState;
    return true;
  }
  bool DeleteRecord(int32_t, const TVDRPageItemID& RecordID) override {
    if (!present(RecordID.PageNo)) return false;
    // Only the content goes; erasing the element would shift the later records and change their
    // ids.
    rows[RecordID.PageNo].reset();
    --FRecordCount;
    ++FTableState;
    return true;
  }
  // grmCurrent reads the slot named by Nav.RecordID; the other modes walk from there to the
  // nearest filled slot in their direction. On success Nav holds the id found, and both position
  // flags are cleared.
  void GetRecordBuffer(int32_t, TVDRNavigationInfo& Nav) override {
    int64_t slot = Nav.RecordID.PageNo;
    if (Nav.GetRecordMode != grmCurrent) {
      const int step = Nav.GetRecordMode == grmNext ? 1 : -1;
      // The end positions lie one step outside the rows, so the first step lands on an end slot:
      // from -1 forward to 0, from size 3 back to 2.
      if (Nav.FirstPosition) slot = -1;
      if (Nav.LastPosition) slot = static_cast<int64_t>(rows.size());
      // Passes over emptied slots: with slots 0 and 2 filled, next from 0 gives 2. The range is
      // tested before rows[slot] is touched.
      do slot += step;
      while (slot >= 0 && slot < static_cast<int64_t>(rows.size()) && !rows[slot]);
      if (slot < 0 || slot >= static_cast<int64_t>(rows.size())) {
        // Running off an end sets the flag for that end, so a step the other way returns to the
        // outermost record: after grrEOF, a prior starts at rows.size().
        Nav.GetRecordResult = step > 0 ? grrEOF : grrBOF;
        Nav.FirstPosition = step < 0;
        Nav.LastPosition = step > 0;
        return;
      }
    }
    // Reached with an unfilled slot only in grmCurrent, when the id was deleted or lies out of
    // range; a walk that gets this far has stopped on a filled one.
    if (!present(slot)) {
      Nav.GetRecordResult = grrError;
      return;
    }
    ++reads;
    std::memcpy(Nav.RecordBuffer, rows[slot]->data(), rows[slot]->size());
    Nav.RecordID = {static_cast<int32_t>(slot), 0};
    Nav.FirstPosition = Nav.LastPosition = false;
    Nav.GetRecordResult = grrOK;
  }
  int CompareRecordID(const TVDRPageItemID& A, const TVDRPageItemID& B) override {
    return A.PageNo < B.PageNo ? -1 : (A.PageNo > B.PageNo ? 1 : 0);
  }
  // Emptied slots count too, which makes the number approximate: slot 4 gives 5 even if slot 1 was
  // deleted.
  int64_t GetApproximateRecNo(int32_t, const TVDRPageItemID& RecordID) override { return RecordID.PageNo + 1; }

  bool present(int64_t slot) const { return slot >= 0 && slot < static_cast<int64_t>(rows.size()) && rows[slot]; }

  std::vector<std::optional<std::vector<uint8_t>>> rows;
  int reads = 0;
};

// An index into Index::entries, -1 for a record not found. It holds only until the next Rebuild,
// which may move each entry.
struct Position : TVDRIndexPosition {
  int64_t pos = -1;
};
// started tells whether pos already marks a place in the scan; FindRecord sets it on the first
// call.
struct SearchInfo : TVDRIndexSearchInfo {
  int64_t pos = -1;
  bool started = false;
};

// Entries are record ids sorted by the key columns, then by id.
class Index : public TVDRIndex {
 public:
  using TVDRIndex::TVDRIndex;

  void CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& Def) override {
    // Rebuild sorts by the columns of FIndexDef, so the definition must be in place before it
    // runs.
    TVDRIndex::CreateIndex(Cursor, Def);
    Rebuild();
  }
  void OpenIndex(const TVDRIndexDef& Def) override {
    TVDRIndex::OpenIndex(Def);
    Rebuild();
  }
  void DropIndex(int32_t) override { entries.clear(); }
  void EmptyIndex(int32_t) override { entries.clear(); }
  void RebuildTemporaryIndex(TVDRCursor*) override {
    Rebuild();
    // Counts this route alone; the sorting on create, open and record changes leaves it untouched.
    ++rebuilds;
  }
  void GetRecordBuffer(int32_t Session, TVDRNavigationInfo& Nav, TVDRIndexPositionCache*, int32_t) override {
    // An id that is not in the index gives -1, the same as the position before the first entry:
    // next then returns the first record, current and prior report grrBOF.
    int64_t pos = Nav.FirstPosition ? -1 : (Nav.LastPosition ? Count() : Locate(Nav.RecordID));
    if (Nav.GetRecordMode != grmCurrent) pos += Nav.GetRecordMode == grmNext ? 1 : -1;
    if (pos < 0 || pos >= Count()) {
      Nav.GetRecordResult = pos < 0 ? grrBOF : grrEOF;
      Nav.FirstPosition = pos < 0;
      Nav.LastPosition = pos >= Count();
      return;
    }
    Nav.RecordID = entries[pos];
    // The step was already made in index order, so the row store must fetch exactly this id; with
    // grmNext still set it would go on to the following slot. Nav keeps grmCurrent after the call.
    Nav.GetRecordMode = grmCurrent;
    Records().GetRecordBuffer(Session, Nav);
  }
  // Goes to an end of the index whatever Nav.RecordID holds: grmNext yields the first record in
  // index order, grmPrior the last.
  void GetClosestRecordBuffer(int32_t Session, TVDRNavigationInfo& Nav, TVDRIndexPositionCache* Cache,
                              int32_t State) override {
    Nav.FirstPosition = Nav.GetRecordMode == grmNext;
    Nav.LastPosition = Nav.GetRecordMode == grmPrior;
    GetRecordBuffer(Session, Nav, Cache, State);
  }
  std::unique_ptr<TVDRIndexPosition> CreateIndexPosition() override { return std::make_unique<Position>(); }
  bool GetIndexPosition(int32_t, const TVDRPageItemID& RecordID, const uint8_t*, TVDRIndexPosition& P) override {
    static_cast<Position&>(P).pos = Locate(RecordID);
    return static_cast<Position&>(P).pos >= 0;
  }
  int CompareRecordPositionsInIndex(const TVDRIndexPosition& A, const TVDRIndexPosition& B) override {
    const int64_t a = static_cast<const Position&>(A).pos, b = static_cast<const Position&>(B).pos;
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  // Record numbers start at 1, so an id that is not in the index gives 0.
  int64_t GetRecNoByRecordID(int32_t, const TVDRPageItemID& RecordID, const uint8_t*) override {
    return Locate(RecordID) + 1;
  }
  // at() throws for 0 and for numbers past the last entry.
  TVDRPageItemID GetRecordIDByRecNo(int32_t, int64_t RecNo) override { return entries.at(RecNo - 1); }
  // Bit i stands for entries[i]. Equal keys are neighbours in index order, so comparing with the
  // last row kept is enough: keys 5, 5, 7 with all bits set become 1, 0, 1. Rows whose bit is
  // already off are skipped and never serve as the row to compare with.
  void ApplyDistinctToRecordBitmap(int32_t, TVDRRecordBitmap& Bitmap, int32_t Fields) override {
    const uint8_t* previous = nullptr;
    for (int64_t i = 0; i < Count(); ++i) {
      if (!Bitmap.GetBit(i)) continue;
      const uint8_t* row = Row(entries[i]);
      if (previous != nullptr && Compare(previous, row, Fields) == 0)
        Bitmap.SetBit(i, false);
      else
        previous = row;
    }
  }
  std::unique_ptr<TVDRIndexSearchInfo> CreateSearchInfo() override { return std::make_unique<SearchInfo>(); }
  // Walks the entries one by one and returns the next that meets both conditions; a miss does not
  // end the walk, so the conditions need not bound one connected range. Repeated calls with the
  // same Info continue after the last hit.
  bool FindRecord(int32_t, bool Restart, bool GoForward, const TVDRScanSearchCondition* Start,
                  const TVDRScanSearchCondition* End, uint8_t* RecordBuffer, TVDRPageItemID& RecordID,
                  TVDRIndexSearchInfo& Info) override {
    auto& info = static_cast<SearchInfo&>(Info);
    // Restart begins outside the end that the direction starts from. Without it, a fresh Info
    // begins beside the entry of RecordID, and a used one keeps its own pos and ignores RecordID.
    if (Restart)
      info.pos = GoForward ? -1 : Count();
    else if (!info.started)
      info.pos = Locate(RecordID);
    info.started = true;
    // Steps before it tests, so the entry of the last hit is not returned twice: pos 2 going
    // forward tries 3 first.
    for (info.pos += GoForward ? 1 : -1; info.pos >= 0 && info.pos < Count(); info.pos += GoForward ? 1 : -1) {
      const uint8_t* row = Row(entries[info.pos]);
      // A null condition leaves its side open; with both null, each entry is a hit.
      if ((Start == nullptr || Holds(*Start, row)) && (End == nullptr || Holds(*End, row))) {
        RecordID = entries[info.pos];
        // A caller that wants only the id passes a null buffer.
        if (RecordBuffer != nullptr) std::memcpy(RecordBuffer, row, static_cast<size_t>(Records().FRecordBufferSize));
        ++index_hits;
        return true;
      }
    }
    // pos now lies one step outside the list, so reversing the direction with the same Info begins
    // at the outermost entry.
    return false;
  }
  int CompareRecordBuffersByIndex(const uint8_t* A, const uint8_t* B, int32_t Fields) override {
    return Compare(A, B, Fields);
  }
  // Only the columns present in both keys count: a key of two columns and a key of one are equal
  // when their first columns are.
  int CompareConditions(const TVDRScanSearchCondition& A, const TVDRScanSearchCondition& B) override {
    return Compare(A.KeyRecordBuffer, B.KeyRecordBuffer, std::min(A.KeyFieldCount, B.KeyFieldCount));
  }
  // Exact here, as it tests each entry; a null condition excludes nothing.
  int64_t GetApproxRangeRecordCount(int32_t, int64_t, const TVDRScanSearchCondition* A,
                                    const TVDRScanSearchCondition* B) override {
    return std::count_if(entries.begin(), entries.end(), [&](const TVDRPageItemID& id) {
      return (A == nullptr || Holds(*A, Row(id))) && (B == nullptr || Holds(*B, Row(id)));
    });
  }
  bool CanInsertRecord(int32_t, const uint8_t* Record) override {
    // Without a unique or primary definition duplicates are allowed. Otherwise the record is
    // refused when an entry equals it in all index columns.
    if (!FIndexDef->FUnique && !FIndexDef->FPrimary) return true;
    return std::none_of(entries.begin(), entries.end(), [&](const TVDRPageItemID& id) {
      return Compare(Row(id), Record, FIndexDef->GetColumnCount()) == 0;
    });
  }
  bool CanUpdateRecord(int32_t Session, const uint8_t* Old, const uint8_t* New) override {
    // An unchanged key must pass before the duplicate test, which would otherwise find the
    // record's own entry and refuse the update.
    return Compare(Old, New, FIndexDef->GetColumnCount()) == 0 || CanInsertRecord(Session, New);
  }
  // Rebuild reads the stored rows and not the cursor, so the row store must have been changed
  // before any of these three calls.
  void InsertRecord(TVDRCursor*) override { Rebuild(); }
  void DeleteRecord(TVDRCursor*) override { Rebuild(); }
  void UpdateRecord(TVDRCursor*, bool) override { Rebuild(); }
  int32_t GetMaxEntriesPerPage() override { return 100; }
  void GetRecordIDByIndexPosition(int32_t, const TVDRIndexPosition& P, TVDRPageItemID& RecordID) override {
    RecordID = entries.at(static_cast<const Position&>(P).pos);
  }
  // Bits here are places in the index, while the table's bitmap uses slot numbers: with slot 1 of
  // three deleted and keys ascending, the record in slot 2 is bit 1 here and bit 2 there.
  int64_t GetBitNoByIndexPosition(const TVDRIndexPosition& P) override { return static_cast<const Position&>(P).pos; }
  void GetIndexPositionByBitNo(int64_t BitNo, TVDRIndexPosition& P) override { static_cast<Position&>(P).pos = BitNo; }
  int32_t GetEntrySize() override { return 20; }

  // Collects the filled slots and sorts them by key. Any Position or SearchInfo taken earlier may
  // point at another record afterwards.
  void Rebuild() {
    entries.clear();
    for (size_t i = 0; i < Records().rows.size(); ++i)
      if (Records().rows[i]) entries.push_back({static_cast<int32_t>(i), 0});
    // The ids were gathered in ascending order and the sort is stable, so records with equal keys
    // stay ordered by id without comparing it.
    std::stable_sort(entries.begin(), entries.end(), [this](const TVDRPageItemID& a, const TVDRPageItemID& b) {
      return Compare(Row(a), Row(b), FIndexDef->GetColumnCount()) < 0;
    });
  }
  // Compares at most Fields leading index columns and stops at the first that differs. Both
  // buffers must be laid out like the table's records, since values and null flags are read at the
  // places its field definitions give.
  int Compare(const uint8_t* A, const uint8_t* B, int32_t Fields) const {
    const TVDRFieldDefs& defs = FIndexManager->FTableData->FFieldManager->FFieldDefs;
    for (int32_t i = 0; i < Fields && i < FIndexDef->GetColumnCount(); ++i) {
      const TVDRIndexColumn& column = FIndexDef->FIndexColumns[i];
      const int32_t no = defs.GetDefNumberByName(column.FFieldName);
      const TVDRFieldDef& def = *defs.GetFieldDef(no);
      int c = CompareValueBuffersForOrder(A + def.FMemoryOffset, B + def.FMemoryOffset, def.FBaseFieldType,
                                          def.FBaseFieldType, CheckNullFlag(no, A), CheckNullFlag(no, B), -1,
                                          column.FCaseInsensitive);
      // Turning the sign puts larger values first: 7 sorts before 3 in a descending column.
      if (column.FDescending) c = -c;
      if (c != 0) return c;
    }
    return 0;
  }
  // The row stands on the left, so scLower means that the row comes before the key. Only the first
  // KeyFieldCount columns take part, and a condition not listed here holds for no row.
  bool Holds(const TVDRScanSearchCondition& C, const uint8_t* Row) const {
    const int c = Compare(Row, C.KeyRecordBuffer, C.KeyFieldCount);
    switch (C.Condition) {
      case scEqual: return c == 0;
      case scLower: return c < 0;
      case scGreater: return c > 0;
      case scLowerEqual: return c <= 0;
      case scGreaterEqual: return c >= 0;
      default: return false;
    }
  }
  int64_t Count() const { return static_cast<int64_t>(entries.size()); }
  int64_t Locate(const TVDRPageItemID& RecordID) const {
    const auto it = std::find(entries.begin(), entries.end(), RecordID);
    return it == entries.end() ? -1 : it - entries.begin();
  }
  // The cast relies on TableData::CreateRecordManager, which makes the record manager a RowStore.
  RowStore& Records() const { return static_cast<RowStore&>(*FIndexManager->FTableData->FRecordManager); }
  // The slot must be filled. That is true of the ids in entries as long as a Rebuild follows each
  // change of the rows.
  const uint8_t* Row(const TVDRPageItemID& id) const { return Records().rows.at(id.PageNo)->data(); }

  std::vector<TVDRPageItemID> entries;
  int index_hits = 0;
  int rebuilds = 0;
};

// Page geometry for the cost model; the test tables keep no pages.
class Pages : public vdr::page_transactions {
 public:
  // Nothing is written or undone; the counts show a test how often each call was made.
  void ApplyChanges(int32_t) override { ++applied; }
  void CancelChanges(int32_t) override { ++cancelled; }
  int32_t GetPageDataSize() const override { return 4096; }
  int applied = 0, cancelled = 0;
};

class TableData : public TVDRTableData {
 public:
  TableData(TVDRDatabaseData* Database, const std::string& Name) : TVDRTableData(Database, Name) {
    // The base class gets only the address of a member, which this object owns.
    FPageManager = &pages;
  }

  void CreateRecordManager() override {
    auto records = std::make_unique<RowStore>();
    // Takes the record size from the field definitions, so the field manager must exist first.
    records->FRecordBufferSize = FFieldManager->FFieldDefs.GetMemoryRecordBufferSize();
    FRecordManager = std::move(records);
  }
  // The order matters: the record size comes from the fields, and an index sorts rows as soon as
  // it is created, so fields and record store come before the indexes.
  void CreateTable(TVDRCursor& Cursor, const TVDRFieldDefs& F, const TVDRIndexDefs& I,
                   const TVDRConstraintDefs& C) override {
    CreateFieldManager(F);
    CreateRecordManager();
    CreateIndexManager(I);
    FIndexManager->CreateIndexesByIndexDefs(&Cursor);
    CreateConstraintManager(C);
    InitCursor(Cursor);
  }
  // Counts slots, emptied ones included, because bit numbers are slot numbers: three rows with one
  // deleted still need three bits.
  int64_t GetBitmapRecordCount(int32_t) override { return static_cast<int64_t>(Records().rows.size()); }
  int64_t GetBitmapRecNoByRecordID(const TVDRPageItemID& RecordID) override { return RecordID.PageNo; }
  TVDRPageItemID GetRecordIDByBitmapRecNo(int64_t BitNo) override { return {static_cast<int32_t>(BitNo), 0}; }
  void WriteBLOBFieldToRecordBuffer(TVDRCursor&, int32_t, TVDRStream&) override { unused(); }
  std::unique_ptr<TVDRStream> InternalCreateBlobStream(TVDRCursor&, bool, int32_t, TVDRBLOBOpenMode) override {
    unused();
  }
  void GetDirectBlobData(TVDRCursor&, int32_t, uint8_t*, TVDRPartialTemporaryBLOBDescriptor&, void*&) override {
    unused();
  }
  void SetDirectBlobData(TVDRCursor&, int32_t, uint8_t*, TVDRPartialTemporaryBLOBDescriptor&, void*&) override {
    unused();
  }
  void FreeDirectBlobData(TVDRCursor&, int32_t, uint8_t*, TVDRPartialTemporaryBLOBDescriptor&, void*&) override {
    unused();
  }
  bool InsertRecord(TVDRCursor& Cursor) override {
    TVDRPageItemID id;
    // The row is stored and its id handed to the cursor before the indexes are told, since they
    // sort what the store holds.
    Records().AddRecord(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, id);
    Cursor.CurrentRecordID = id;
    FIndexManager->InsertRecord(Cursor);
    return true;
  }
  bool DeleteRecord(TVDRCursor& Cursor) override {
    const bool done = Records().DeleteRecord(Cursor.GetSessionID(), Cursor.CurrentRecordID);
    // Without this the entries would still name the emptied slot, and Row would follow an id
    // without a record.
    RebuildIndexes();
    return done;
  }
  bool UpdateRecord(TVDRCursor& Cursor) override {
    const bool done = Records().UpdateRecord(Cursor.GetSessionID(), Cursor.FCurrentRecordBuffer, Cursor.CurrentRecordID);
    // The new values may have changed a key, and with it the record's place in an index.
    RebuildIndexes();
    return done;
  }
  // Counts RecNo down over the filled slots, and the one that brings it to 0 becomes current: with
  // slots 0 and 2 filled, number 2 is slot 2. Zero, or a number above the record count, leaves the
  // cursor where it was.
  void InternalSetRecNo(TVDRCursor& Cursor, int64_t RecNo) override {
    for (size_t i = 0; i < Records().rows.size(); ++i)
      if (Records().rows[i] && --RecNo == 0) Cursor.CurrentRecordID = {static_cast<int32_t>(i), 0};
  }
  // Counts the filled slots up to and including the current one, the reverse of InternalSetRecNo:
  // with slots 0 and 2 filled, slot 2 gives 2.
  int64_t InternalGetRecNo(TVDRCursor& Cursor) override {
    int64_t n = 0;
    for (int32_t i = 0; i <= Cursor.CurrentRecordID.PageNo && i < static_cast<int32_t>(Records().rows.size()); ++i)
      n += Records().rows[i] ? 1 : 0;
    return n;
  }
  int64_t InternalGetRecordCount(TVDRCursor&) override { return Records().FRecordCount; }
  std::unique_ptr<TVDRIndex> NewIndex(TVDRBaseIndexManager& Manager) override {
    return std::make_unique<Index>(&Manager);
  }

  RowStore& Records() const { return static_cast<RowStore&>(*FRecordManager); }
  Pages pages;
  Index& IndexNamed(const std::string& Name) {
    return static_cast<Index&>(IndexByID(FIndexManager->FIndexDefs.GetIndexDefByName(Name)->FObjectID));
  }
  void RebuildIndexes() {
    for (int32_t i = 0; i < FIndexManager->FIndexDefs.GetCount(); ++i)
      static_cast<Index&>(IndexByID(FIndexManager->FIndexDefs.GetIndexDef(i)->FObjectID)).Rebuild();
  }
};

class DatabaseData : public TVDRDatabaseData {
 public:
  std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor& Cursor) override {
    return std::make_unique<TableData>(this, Cursor.FTableName);
  }
  // The first id is 1, and all objects of this database draw from the same counter.
  int32_t GetNewObjectId() override { return ++last_id; }
  int32_t last_id = 0;
};

// Forwards to the table data the way the local cursor does; operations the
// storage tests do not reach refuse.
class Cursor : public TVDRCursor {
 public:
  // Database and Session are only referred to, so both must outlive the cursor.
  Cursor(DatabaseData& Database, TVDRBaseSession& Session, const std::string& TableName) : db_(Database) {
    FSession = &Session;
    FTableName = TableName;
  }
  ~Cursor() override {
    if (FIsOpen) CloseTable();
  }

  // The cursor is not ready for records after this: its buffers are allocated in
  // OpenTableByFieldDefs, so Open has to follow.
  void CreateTable(const TVDRFieldDefs& F, const TVDRIndexDefs& I, const TVDRConstraintDefs& C) override {
    db_.FindOrCreateTableData(*this)->CreateTable(*this, F, I, C);
  }
  // Ignores the definitions passed in and copies those of the table data, so only a table already
  // known to the database can be opened.
  void OpenTableByFieldDefs(const TVDRFieldDefs&, const TVDRIndexDefs&, const TVDRConstraintDefs&) override {
    TVDRTableData* table = db_.FindTableData(*this);
    if (table == nullptr) throw EVDRException(10028, "Table not found, table name = %s", FTableName);
    table->OpenTable(*this);
    FIsOpen = true;
    // Starts before the first record, so the first grmNext reads it.
    FirstPosition = true;
    LastPosition = false;
    FIndexDefs.Assign(table->FIndexManager->FIndexDefs);
    FRecordBitmap = std::make_unique<TVDRRecordBitmap>(table);
    // Sets the record sizes and offsets, so it runs before the buffers are allocated.
    InternalInitFieldDefs();
    buffer_.reset(AllocateRecordBuffer());
    // buffer_ owns the memory; FCurrentRecordBuffer merely points at it and becomes invalid when
    // the table is opened again.
    FCurrentRecordBuffer = buffer_.get();
    FKeyBuffer.reset(AllocateRecordBuffer());
  }
  void InternalInitFieldDefs() override {
    FFieldDefs.Assign(FTableData->FFieldManager->FFieldDefs);
    FFieldDefs.RecalcFieldOffsets();
    // The fields fill the first s bytes, and the rest of the record follows them: with s = 20,
    // bookmark and key offset are 20, the key buffer has 26 bytes and the record buffer 27.
    const int32_t s = FFieldDefs.GetMemoryRecordBufferSize();
    FBookmarkOffset = FKeyOffset = s;
    FKeyBufferSize = s + 6;
    FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset = s + 7;
    FVisibleFieldDefs.Assign(FFieldDefs);
    // Each visible field refers to the field at the same position, as none is hidden or moved.
    for (int32_t i = 0; i < FVisibleFieldDefs.GetCount(); ++i) FVisibleFieldDefs.GetFieldDef(i)->FFieldNoReference = i;
    FConstraintDefs.Assign(FTableData->FConstraintManager->FConstraintDefs);
  }
  void CloseTable() override {
    FTableData->CloseTable(*this);
    FIsOpen = false;
  }
  void Open() { OpenTableByFieldDefs(FFieldDefs, FIndexDefs, FConstraintDefs); }
  TableData& Table() const { return static_cast<TableData&>(*FTableData); }

  void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override {
    const int32_t n = FFieldDefs.GetCount();
    // Clears the field part only, then marks each field null, and lastly applies defaults. The
    // order matters: clearing later would wipe the null flags, and marking null later would hide
    // the defaults.
    std::memset(RecordBuffer, 0, static_cast<size_t>(FFieldDefs.GetMemoryRecordBufferSize()));
    for (int32_t i = 0; i < n; ++i) SetNullFlag(true, i, RecordBuffer);
    if (InsertMode && !FTemporary) FTableData->FFieldManager->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer);
  }
  // A failed check or a refused change is reported in FErrorCode and not thrown, so a test has to
  // look there after Insert. The code is reset first, so that it speaks of this post alone.
  void InternalPost(bool ToInsert) override {
    FErrorCode = 0;
    try {
      // Runs before the constraints, so that they see the generated value.
      if (ToInsert) FTableData->FFieldManager->ApplyAutoincsToRecordBuffer(FSession, FCurrentRecordBuffer);
      if (!FTemporary)
        FTableData->FConstraintManager->CheckConstraints(GetSessionID(), FCurrentRecordBuffer, nullptr, ToInsert,
                                                         CurrentRecordID, true, true);
    } catch (const EVDRException& e) {
      FErrorCode = vdr::cursor_error::ConstraintFailed;
      FErrorMessage = e.what();
      return;
    }
    // Stands outside the try block: an exception thrown while storing reaches the caller and is
    // not reported as a failed constraint.
    if (!(ToInsert ? FTableData->InsertRecord(*this) : FTableData->UpdateRecord(*this)))
      FErrorCode = ToInsert ? vdr::cursor_error::CannotAdd : vdr::cursor_error::CannotUpdate;
  }
  TVDRGetRecordResult GetRecordBuffer(TVDRGetRecordMode Mode) override {
    return FTableData->GetRecordBuffer(*this, Mode);
  }
  int64_t GetRecordCount() override { return FTableData->GetRecordCount(*this); }
  void SetRecNo(int64_t Value) override { FTableData->SetRecNo(*this, Value); }
  int64_t GetRecNo() override { return FTableData->GetRecNo(*this); }
  // Only moves the position; the record buffer keeps its content until GetRecordBuffer is called.
  void InternalFirst() override {
    FirstPosition = true;
    LastPosition = false;
  }
  void InternalLast() override {
    FirstPosition = false;
    LastPosition = true;
  }
  bool FindKey(TVDRSearchCondition Condition) override { return FTableData->FindKey(*this, Condition); }
  void LockTableData() override { FTableData->Lock(); }
  void UnlockTableData() override { FTableData->Unlock(); }

  // Inserts one record from field values given as text (empty = null).
  void Insert(const std::vector<std::string>& Values) {
    InternalInitRecord(FCurrentRecordBuffer, true);
    for (size_t i = 0; i < Values.size(); ++i) {
      // Leaves the field as InternalInitRecord set it, so a default value survives an empty text.
      // The same goes for fields beyond the end of Values.
      if (Values[i].empty()) continue;
      TVDRVariant v(bftVarchar);
      v.SetAsAnsiString(Values[i]);
      SetFieldValue(v, static_cast<int32_t>(i), true);
    }
    InternalPost(true);
  }
  // Field FieldNo of the current record as text.
  std::string Text(int32_t FieldNo) {
    TVDRVariant v;
    GetFieldValue(v, FieldNo, true);
    // A null and an empty string both come back as an empty text, so a test cannot tell them apart
    // here.
    if (v.IsNull()) return "";
    v.Cast(bftVarchar);
    return v.AsAnsiString();
  }

  void DeleteTable() override { unused(); }
  void EmptyTable() override { unused(); }
  void RenameTable(const std::string&) override { unused(); }
  bool LockTable(TVDRLockType, int32_t, int32_t, bool) override { unused(); }
  bool UnlockTable(TVDRLockType, bool) override { unused(); }
  void AddIndex(const TVDRIndexDef&) override { unused(); }
  void DeleteIndex(const std::string&) override { unused(); }
  void DeleteAllIndexes() override { unused(); }
  std::string FindOrCreateIndex(const TStringList&, const TStringList&, const TStringList&, bool&) override {
    unused();
  }
  bool IndexExists(const TStringList&, const TStringList&, const TStringList&) override { unused(); }
  std::optional<std::string> ExistingIndex(const TStringList&, const TStringList&, const TStringList&) override {
    unused();
  }
  void CopyFieldValue(int32_t, bool, TVDRCursor&, int32_t) override { unused(); }
  void FreeRecordBuffer(uint8_t*&) override { unused(); }
  int CompareRecordsOrder(const TVDRPageItemID&, const TVDRPageItemID&) override { unused(); }
  // Does nothing, where InternalEdit and InternalCancel throw, so a caller may pass through it on
  // the way to an insert.
  void InternalInsert() override {}
  void InternalEdit() override { unused(); }
  void InternalCancel(bool) override { unused(); }
  void InternalDelete() override { unused(); }
  bool IsRecordLocked() override { return false; }
  void ApplyDistinct(const TStringList&, const TStringList&, const TStringList&) override { unused(); }
  void ActivateFilters(const std::string&, bool, bool) override { unused(); }
  void DeactivateFilters() override { unused(); }
  bool Locate(const std::string&, const TVariant&, bool, bool) override { unused(); }
  bool IsAnyRecordMatchCondition(const std::string&, TVDRDataOperator, const TVDRVariant&) override { unused(); }
  TVDRStream* InternalCreateBlobStream(bool, bool, int32_t, TVDRBLOBOpenMode, bool) override { unused(); }
  void InternalCloseBLOB(int32_t) override { unused(); }
  void ClearBLOBStreams(bool) override {}
  int64_t LastAutoincValue(int32_t) override { unused(); }
  void BeginBatchUpdate() override { unused(); }
  void EndBatchUpdate() override { unused(); }
  void CancelBatchUpdate() override { unused(); }
  bool CheckConstraints(bool) override { unused(); }

 private:
  DatabaseData& db_;
  TVDRRecordBuffer buffer_;
};

// "Field Op Value" on an integer field: evaluated on the bound record, and
// handing the search an index condition for every index that starts with
// the field, as the SQL layer's conditions do.
class Comparison : public vdr::search_expression {
 public:
  Comparison(TVDRCursor& Cursor, std::string Field, TVDRSearchCondition Op, int32_t Value)
      : cursor_(Cursor), field_(std::move(Field)), op_(Op), value_(Value) {}

  // Keeps only the address, so the buffer must be bound before Evaluate and stay alive until it
  // returns.
  void BindRecordBuffer(uint8_t* RecordBuffer) override { record_ = RecordBuffer; }
  bool Evaluate() override {
    ++evaluations;
    const int32_t no = cursor_.FFieldDefs.GetDefNumberByName(field_);
    // A null matches no comparison, not even scLower.
    if (CheckNullFlag(no, record_)) return false;
    int32_t v = 0;
    // Copies the bytes because the field's offset need not be aligned for an int32_t. The field
    // must hold a 4-byte integer.
    std::memcpy(&v, record_ + cursor_.FFieldDefs.GetFieldDef(no)->FMemoryOffset, 4);
    switch (op_) {
      case scEqual: return v == value_;
      case scLower: return v < value_;
      case scGreater: return v > value_;
      case scLowerEqual: return v <= value_;
      case scGreaterEqual: return v >= value_;
      default: return false;
    }
  }
  // Reports itself empty once an index condition has taken over the comparison, as nothing is left
  // to evaluate then.
  bool IsEmpty() const override { return extracted_; }
  void CreateIndexScanConditions(const TVDRIndexDefs& Defs, TVDRScanSearchConditionArray& Conditions,
                                 int32_t) override {
    // With derive off the search gets no index condition from here, which lets a test force
    // evaluation record by record.
    if (!derive) return;
    for (int32_t i = 0; i < Defs.GetCount(); ++i) {
      const TVDRIndexDef& def = *Defs.GetIndexDef(i);
      // Only the first index column counts: for the field Nr, an index on (Nr, Name) gets a
      // condition and one on (Name, Nr) gets none.
      if (def.GetColumnCount() == 0 || !vdr::same_name(def.FIndexColumns[0].FFieldName, field_)) continue;
      TVDRScanSearchCondition c;
      // The key is laid out like a whole record, because Index::Compare reads the value at the
      // field's own offset; hence the full record size for a single value.
      c.AllocateKeyRecordBuffer(cursor_.FRecordBufferSize);
      TVDRVariant v;
      v.SetAsInteger(value_);
      cursor_.SetFieldValue(v, cursor_.FFieldDefs.GetDefNumberByName(field_), true, c.KeyRecordBuffer);
      c.Condition = op_;
      c.KeyFieldCount = 1;
      c.IndexID = def.FObjectID;
      c.CreatedFromExpression = true;
      // Lets RemoveExtractedNodes recognise the conditions that came from this object.
      c.ParentExpressions = {this};
      c.ParentExpressionNodes = {nullptr};
      Conditions.AddCondition(c);
    }
  }
  bool ExtendMultiFieldIndexCondition(TVDRScanSearchCondition&, const TVDRIndexDef&) override { return false; }
  void RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t Start, int32_t End) override {
    // Start and End are places in Conditions; one that is negative or past the end names no
    // condition and is skipped. Conditions made by other expressions leave this one unchanged.
    for (const int32_t n : {Start, End})
      if (n >= 0 && n < Conditions.Count())
        for (vdr::search_expression* parent : Conditions[n].ParentExpressions)
          if (parent == this) extracted_ = true;
  }
  // Ignores the node itself and only makes the comparison count as not empty again.
  void AddNode(TVDRExprNode*) override { extracted_ = false; }

  bool derive = true;
  // Together with Index::index_hits it shows whether records were tested here or found through an
  // index.
  int evaluations = 0;

 private:
  TVDRCursor& cursor_;
  std::string field_;
  TVDRSearchCondition op_;
  int32_t value_;
  uint8_t* record_ = nullptr;
  bool extracted_ = false;
};

}  // namespace test_engine
