#pragma once
// The index of every table in every engine: one B+-tree of record keys and
// record ids, with navigation in key order, record numbers, range scans,
// DISTINCT on record bitmaps, range estimates and uniqueness.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/btree/VDRBTreePage.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/tables/VDRScanCondition.h"

// Where the last record a reader took through an index sits in the tree.
// Where a cursor's last two records stand in its index. Two, not one: a
// reader that looks back at the record before (a group's last row, shown
// after the next row was read) steps on from there without a search.
class TVDRIndexPositionCache {
 public:
  // The cached position of the record, or nullptr.
  const TVDRKeyPath* Find(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState) const;
  void Keep(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState, const TVDRKeyPath& Position);
  const TVDRPageItemID& NewestRecordID() const { return FEntries[FNewest].RecordID; }
  // Forgets every position, as a new cache would, keeping its room.
  void Clear();

 private:
  struct entry {
    TVDRKeyPath Position;
    int32_t IndexID = -1;
    TVDRPageItemID RecordID;
    int32_t TableState = -1;
  };
  entry FEntries[2];
  int FNewest = 0;
};

class TVDRBTreeSearchInfo final : public TVDRIndexSearchInfo {
 public:
  bool GoForward = true;
  bool Started = false;
  std::unique_ptr<TVDRKeyPath> EndPosition;
  // An equality without an end condition ends at the first entry whose key
  // differs, where a second descent looked for the far end of its run.
  bool EndsWithEqualKeys = false;
  // The start condition's key as the leaves hold keys, made at the first
  // entry compared with it: a search keeps its conditions.
  TVDRKeyBuffer StartKey;
  TVDRKeyPath CurrentPosition;
  // The leaf the last hit stood on: the next step mostly stays on it. The
  // search runs under the table's lock, which nothing changes the tree
  // without, and the info goes with the search.
  TVDRBTreePagePtr Leaf;
};

// Where a batch of key look-ups stands: the path of the last key found and
// the view of its leaf, held for the next key (mostly on the same leaf when
// the keys come in order). The batch runs under the table's lock.
class TVDRBTreeLookUpPosition final : public TVDRKeyPath {
 public:
  TVDRBTreePagePtr Leaf;
};

class TVDRBTreeRecordIndex : public TVDRIndex {
 public:
  using TVDRIndex::TVDRIndex;

  void CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& aIndexDef) override;
  void DropIndex(int32_t SessionID) override;
  void EmptyIndex(int32_t SessionID) override;
  void OpenIndex(const TVDRIndexDef& aIndexDef) override;
  void RebuildTemporaryIndex(TVDRCursor* Cursor) override;
  void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                       TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) override;
  void GetClosestRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                              TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) override;
  std::unique_ptr<TVDRIndexPosition> CreateIndexPosition() override { return std::make_unique<TVDRKeyPath>(); }
  bool GetIndexPosition(int32_t SessionID, const TVDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                        TVDRIndexPosition& IndexPosition) override;
  int CompareRecordPositionsInIndex(const TVDRIndexPosition& RecordPosition1,
                                    const TVDRIndexPosition& RecordPosition2) override;
  int64_t GetRecNoByRecordID(int32_t SessionID, const TVDRPageItemID& RecordID, const uint8_t* RecordBuffer) override;
  TVDRPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) override;
  void ApplyDistinctToRecordBitmap(int32_t SessionID, TVDRRecordBitmap& Bitmap, int32_t DistinctFieldCount) override;
  std::unique_ptr<TVDRIndexSearchInfo> CreateSearchInfo() override { return std::make_unique<TVDRBTreeSearchInfo>(); }
  bool FindRecord(int32_t SessionID, bool Restart, bool GoForward, const TVDRScanSearchCondition* StartCondition,
                  const TVDRScanSearchCondition* EndCondition, uint8_t* RecordBuffer, TVDRPageItemID& RecordID,
                  TVDRIndexSearchInfo& SearchInfo) override;
  // One descent per key at most, then the run is read off the leaves; a key
  // that falls inside the leaf of Near (the leaf's first key below it, its
  // last key not), or inside the leaf after it, starts its run there.
  void AppendEqualKeys(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                       std::vector<TVDRPageItemID>& Found, TVDRIndexPosition& Near) override;
  std::unique_ptr<TVDRIndexPosition> CreateLookUpPosition() override {
    return std::make_unique<TVDRBTreeLookUpPosition>();
  }
  // A path of its own on the stack: one key has no batch to hold a leaf for.
  void AppendKeyRun(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                    std::vector<TVDRPageItemID>& Found) override {
    TVDRKeyPath near;
    AppendEqualKeys(SessionID, Key, Single, Found, near);
  }
  enum class key_look_up { found, missing, undecided };
  // A look-up of a whole key of a unique index, as AppendEqualKeys finds
  // it (Path: the hit's). The session's position from its last look-up or
  // insert is taken where it provably is the key's leaf, else the tree is
  // descended as an insert of the key would be; a miss keeps where the key
  // would go, so that the unique check and the insert of that key need no
  // descent of their own while nothing changed the tree. Undecided (the
  // caller searches as before): a key cut short or partly compared, an
  // index that allows equal keys, a separator equal to the key.
  key_look_up LookUpWholeKey(int32_t SessionID, const TVDRScanSearchCondition& Key, TVDRPageItemID& Found,
                             TVDRKeyPath& Path);
  const TVDRIndexPosition* FoundPosition(const TVDRIndexSearchInfo& SearchInfo) const override;
  // Read off the leaf the search holds: a key cut short holds its first bytes.
  bool FoundKeyStartsWith(const TVDRIndexSearchInfo& SearchInfo, int32_t FieldNo, const uint8_t* Bytes,
                          size_t Size) const override;
  // The record ids of all entries in index order, read off the leaves along
  // their links: a scan of the whole table in index order then keeps and
  // steps no path per record. No record is read.
  void AppendAllReferences(int32_t SessionID, std::vector<TVDRPageItemID>& Records);
  int CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2, int32_t IndexFieldCount) override;
  // Entries of equal keys stand in the order of their record ids, but where
  // a key is cut short: there the full keys decide.
  bool OrdersByKey() const override { return FKeyRef && !FKeyRef->HasCutParts(); }
  void OrderKey(const uint8_t* RecordBuffer, std::vector<uint8_t>& Key) override;
  void OrderRecords(std::vector<TVDROrderedRecord>& Records) override;
  int CompareConditions(const TVDRScanSearchCondition& Condition1,
                        const TVDRScanSearchCondition& Condition2) override;
  int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                    const TVDRScanSearchCondition* RangeCondition1,
                                    const TVDRScanSearchCondition* RangeCondition2) override;
  bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) override;
  bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer) override;
  void InsertRecord(TVDRCursor* Cursor) override;
  void DeleteRecord(TVDRCursor* Cursor) override;
  void UpdateRecord(TVDRCursor* Cursor, bool BeforeNewRecordIsStored) override;
  int32_t GetMaxEntriesPerPage() override;
  void GetRecordIDByIndexPosition(int32_t SessionID, const TVDRIndexPosition& IndexPos,
                                  TVDRPageItemID& RecordID) override;
  int64_t GetBitNoByIndexPosition(const TVDRIndexPosition& IndexPos) override;
  void GetIndexPositionByBitNo(int64_t BitNo, TVDRIndexPosition& IndexPos) override;
  int32_t GetEntrySize() override { return FKeyRef ? FKeyRef->FShortKeySize + 6 : 0; }
  void KeepDescents(bool Keep) override;

  // Walks the whole tree and raises the first broken invariant.
  void CheckIntegrity(int32_t SessionID);
  // Leaf, when given, takes the view of the leaf a descent from the root
  // (First) ends on.
  bool GetPosition(int32_t SessionID, bool First, TVDRKeyPath& KeyPath, bool GoForward,
                   TVDRBTreePagePtr* Leaf = nullptr);

  std::unique_ptr<TVDRRecordKeyRef> FKeyRef;

 private:
  // The record's position: from the search's position cache when kept
  // there, else by a descent.
  bool PositionOf(int32_t SessionID, const TVDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                  const TVDRIndexSearchInfo& SearchInfo, TVDRKeyPath& Path);
  TVDRPageManager& Pages() const;
  // Each record of the table in physical order, read into one buffer.
  void VisitEveryRecord(int32_t SessionID,
                        const std::function<void(const uint8_t*, const TVDRPageItemID&)>& Visit) const;
  // The tree of all records' keys, built bottom-up.
  void BuildFromRecords(int32_t SessionID);
  [[noreturn]] void RefuseDuplicateKeys() const;
  TVDRBTreePagePtr Root(int32_t SessionID, int32_t Code) const;
  // Raises Code when the index has no root page.
  void CheckHasRoot(int32_t Code) const;
  TVDRKeyBuffer ShortKey(const uint8_t* RecordBuffer);
  void BuildKeyRef();
  // Raises 20174 for keys too large for the tree's pages.
  void CheckKeyFitsPage() const;
  void InsertEntry(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID);
  bool DeleteEntry(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID);
  void ReplaceEntryOfStoredRecord(TVDRCursor& Cursor, bool BeforeNewRecordIsStored);
  // The leaf a path ends on, held; 20069 when the path's entry is not on it.
  // Held, a view a descent just ended on, serves when it is that page.
  TVDRBTreePagePtr LeafOf(int32_t SessionID, const TVDRKeyPath& Path, TVDRBTreePagePtr Held = nullptr) const;
  static TVDRPageItemID ReferenceIn(const TVDRBTreePage& Leaf, const TVDRKeyPath& Path);
  void ReadRecord(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) const;
  void Deliver(int32_t SessionID, const TVDRKeyPath& Path, TVDRNavigationInfo& NavigationInfo,
               TVDRIndexPositionCache* Cache, int32_t TableState, TVDRBTreePagePtr Leaf) const;
  // Near, when given, is a position whose leaf likely holds the answer (a
  // range's other bound): the answer is taken there when the leaf shows it
  // is the whole tree's, else by a descent from the root.
  bool FindByCondition(int32_t SessionID, bool First, const TVDRScanSearchCondition& Condition, TVDRKeyPath& Path,
                       TVDRBTreePagePtr* Leaf = nullptr, const TVDRKeyPath* Near = nullptr);
  // The first (or last) entry of the tree that meets Operator, found on the
  // leaf of Near alone when an entry of that leaf stands before (after) it
  // and does not meet Operator: the conditions of a range bound are met by
  // a run at one end of the index's order, an equality by one run.
  bool FindOnLeafOf(int32_t SessionID, bool First, const TVDRKeyPath& Near, const uint8_t* Key,
                    TVDRSearchCondition Operator, TVDRKeyPath& Path, TVDRBTreePagePtr* Leaf);
  bool EntryMatches(int32_t SessionID, const TVDRScanSearchCondition& Condition, const TVDRBTreePage& Leaf,
                    const TVDRKeyPath& Path, TVDRKeyBuffer& ConditionKey);
  int32_t IndexID() const { return FIndexDef ? FIndexDef->FObjectID : -1; }

  // The key of a condition, made again at every descent into one buffer.
  TVDRKeyBuffer FConditionKey;

  // A descent to a condition while descents are kept: everything it
  // depended on (the condition's whole key buffer, the session and the
  // table's state) and where it ended.
  struct kept_descent {
    bool First = true;
    TVDRSearchCondition Condition = scNone;
    int32_t KeyFieldCount = 0;
    bool PartialCompare = false;
    int32_t SessionID = 0;
    int32_t TableState = 0;
    std::vector<uint8_t> Key;
    bool Found = false;
    TVDRKeyPath Path;
  };
  const kept_descent* KeptDescent(int32_t SessionID, bool First, const TVDRScanSearchCondition& Condition) const;
  int32_t TableState() const;
  bool FKeepDescents = false;
  // The first FKeptCount hold descents of the search under way; the others
  // keep their room for the next ones.
  std::vector<kept_descent> FKeptDescents;
  size_t FKeptCount = 0;

  // Where a session's last look-up of a whole key or insert ended: the path
  // to the leaf, at the key's entry or where a missing key would go. It
  // holds while the tree that session sees is provably the same: no change
  // of this index (FTreeChanges), no commit or cancel of any session (the
  // page cache's SessionEnds), and the table's state unchanged (another
  // process's change moves it when the table is read again).
  struct kept_position {
    bool Valid = false;
    int32_t SessionID = 0;
    uint64_t TreeChanges = 0;
    uint64_t SessionEnds = 0;
    int32_t TableState = 0;
    TVDRKeyPath Path;
    // A look-up that missed Key; Checked once the unique check of that key
    // took the miss as its answer.
    bool Missed = false;
    bool Checked = false;
    TVDRKeyBuffer Key;
  };
  bool KeptPositionHolds(int32_t SessionID) const;
  void KeepPosition(int32_t SessionID, const TVDRKeyPath& Path, bool Missed, const uint8_t* Key);
  void TreeChanging() {
    ++FTreeChanges;
    FKept.Valid = false;
  }
  // Both give Path to the leaf, at its first entry not below Key, with
  // PositionType kppOnKey when that entry is Key's.
  // The kept position's leaf when Key provably belongs on it.
  bool KeptLeafOf(int32_t SessionID, const uint8_t* Key, TVDRKeyPath& Path, TVDRBTreePagePtr& Leaf);
  // The leaf an insert of Key descends to, as InsertLeafEntry chooses it;
  // false where a separator on the way equals Key (the insert then compares
  // record ids).
  bool DescendAsInsert(int32_t SessionID, const uint8_t* Key, TVDRKeyPath& Path, TVDRBTreePagePtr& Leaf);
  int CompareWithEntry(const uint8_t* Key, const TVDRBTreePage& Page, int32_t Entry, int32_t SessionID) const;
  uint64_t FTreeChanges = 0;
  kept_position FKept;
};
