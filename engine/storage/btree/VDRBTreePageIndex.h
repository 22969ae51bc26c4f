#pragma once
// Maps of a disk table's own pages kept as small B-trees: record pages to
// their record counts, BLOB pages to their bytes in use.

#include <cstdint>
#include <functional>

#include "engine/storage/btree/VDRBTreePage.h"

class TVDRBTreePageIndex {
 public:
  explicit TVDRBTreePageIndex(TVDRPageManager* PageManager) : LPageManager(PageManager) {}
  TVDRBTreePageIndex(const TVDRBTreePageIndex&) = delete;
  TVDRBTreePageIndex& operator=(const TVDRBTreePageIndex&) = delete;
  virtual ~TVDRBTreePageIndex() = default;

  virtual bool CanAddNewItem(int32_t PageValue, int32_t ItemSize) const = 0;

  void CreateIndex(int32_t SessionID);
  void DropIndex(int32_t SessionID);
  void EmptyIndex(int32_t SessionID);
  void OpenIndex(int32_t RootPageNo) {
    FRootPageNo = RootPageNo;
    ++FChanges;
  }

  bool GetFirstPosition(int32_t SessionID, TVDRKeyPath& Position);
  bool GetLastPosition(int32_t SessionID, TVDRKeyPath& Position);
  bool GetNextPosition(int32_t SessionID, TVDRKeyPath& Position);
  bool GetPriorPosition(int32_t SessionID, TVDRKeyPath& Position);
  bool GetPosition(int32_t SessionID, int32_t PageNo, TVDRKeyPath& Position);
  int32_t GetPageNo(int32_t SessionID, const TVDRKeyPath& Position);
  int32_t GetPageValue(int32_t SessionID, const TVDRKeyPath& Position);
  void SetPageValue(int32_t SessionID, const TVDRKeyPath& Position, int32_t Value);

  // A page with room for an item of ItemSize: one of the last leaf, the
  // page an item last opened, or one of the first leaf. Position, when
  // given, is where its value stands until the map next changes; the place
  // AddPageItemAt last added to is asked first (see FKept).
  bool FindPageForNewItem(int32_t SessionID, int32_t ItemSize, int32_t& PageNo, TVDRKeyPath* Position = nullptr);
  void AddPageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo);
  // As AddPageItem for a page FindPageForNewItem found at Position, without
  // searching the map again.
  void AddPageItemAt(int32_t SessionID, int32_t ItemSize, int32_t PageNo, const TVDRKeyPath& Position);
  void DeletePageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo, int32_t NewValue);

  int32_t FRootPageNo = -1;
  TVDRPageKeyRef FKeyRef;
  TVDRPageManager* LPageManager;

 protected:
  // Every (page number, value) in page-number order until Visit answers false.
  void ForEachPage(int32_t SessionID, const std::function<bool(int32_t PageNo, int32_t Value)>& Visit);
  TVDRBTreePagePtr Root(int32_t SessionID, int32_t Code, const char* Message);

 private:
  TVDRBTreePagePtr Leaf(int32_t SessionID, const TVDRKeyPath& Position, int32_t Code);
  bool TryLeaf(int32_t SessionID, bool Last, int32_t ItemSize, int32_t& PageNo, TVDRKeyPath* Position);
  bool TryOpenedPage(int32_t SessionID, int32_t ItemSize, int32_t& PageNo, TVDRKeyPath* Position);
  bool TryKeptPlace(int32_t SessionID, int32_t ItemSize, int32_t& PageNo, TVDRKeyPath& Position) const;

  // The place AddPageItemAt last added to and the page's value after it:
  // a bulk insert fills one page after the other, and searching the map
  // for every item cost it a descent from the root and a pass over a leaf.
  // It holds while the map changed only there (FChanges counts every other
  // change), within the session's same uncommitted pages (SessionEnds),
  // and while no other process writes the file.
  struct kept_place {
    bool Valid = false;
    int32_t SessionID = -1;
    uint64_t SessionEnds = 0;
    uint64_t Changes = 0;
    int32_t PageNo = -1;
    int32_t Value = 0;
    TVDRKeyPath Position;
  };
  kept_place FKept;
  uint64_t FChanges = 0;

  // The page the last new entry of the map stands for. A page handed out
  // below the table's highest one (a freed page, or free pages the file
  // keeps below its end) lands between the first and the last leaf, where
  // the two leaves searched never offer it: without this, every further
  // item took a new page of its own until page numbers rose above the
  // table's again. Only a hint: the map of the asking session decides.
  int32_t FOpenedPageNo = -1;
};

class TVDRBTreeRecordPageIndex : public TVDRBTreePageIndex {
 public:
  using TVDRBTreePageIndex::TVDRBTreePageIndex;
  bool CanAddNewItem(int32_t PageValue, int32_t) const override { return PageValue < FMaxRecordsOnPage; }

  bool FindPageForNewRecord(int32_t SessionID, int32_t& PageNo, TVDRKeyPath* Position = nullptr) {
    return FindPageForNewItem(SessionID, 1, PageNo, Position);
  }
  void AddRecord(int32_t SessionID, int32_t PageNo, int32_t AddCount) { AddPageItem(SessionID, AddCount, PageNo); }
  void AddRecordAt(int32_t SessionID, int32_t PageNo, const TVDRKeyPath& Position) {
    AddPageItemAt(SessionID, 1, PageNo, Position);
  }
  // NewItemCount: the page's new record count, or negative to subtract one.
  void DeleteRecord(int32_t SessionID, int32_t PageNo, int32_t NewItemCount) {
    DeletePageItem(SessionID, 1, PageNo, NewItemCount);
  }
  int32_t GetPageRecordCount(int32_t SessionID, const TVDRKeyPath& Position) {
    return GetPageValue(SessionID, Position);
  }
  bool GetFirstRecordPage(int32_t SessionID, int32_t& PageNo);
  bool GetLastRecordPage(int32_t SessionID, int32_t& PageNo);
  bool GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo);
  bool GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo);
  // Record numbers count from 0.
  void GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo, int32_t& RecNoOnPage);
  void GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage, int64_t& RecNo);
  void Validate(int32_t SessionID, int64_t StoredRecordCount);

  int32_t FMaxRecordsOnPage = 0;

 private:
  bool EndPage(int32_t SessionID, bool Last, int32_t& PageNo);
  bool NeighbourPage(int32_t SessionID, int32_t CurrentPageNo, bool Forward, int32_t& PageNo);
};

class TVDRBTreeBlobPageIndex : public TVDRBTreePageIndex {
 public:
  using TVDRBTreePageIndex::TVDRBTreePageIndex;
  bool CanAddNewItem(int32_t PageValue, int32_t ItemSize) const override {
    return PageValue + ItemSize < LPageManager->GetPageDataSize() - 2;
  }
  bool FindPageForNewBlob(int32_t SessionID, int32_t BlobSize, int32_t& PageNo) {
    return FindPageForNewItem(SessionID, BlobSize, PageNo);
  }
  void AddBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo) { AddPageItem(SessionID, BlobSize, PageNo); }
  void DeleteBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo) {
    DeletePageItem(SessionID, BlobSize, PageNo, -1);
  }
  // -1 when the page is not in the map.
  int32_t GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo);
};
